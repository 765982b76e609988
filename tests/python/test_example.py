"""The photon-counting example runs as the README says, on a small image:
analyse_many and Dask on two worker processes agree, and the map is written."""

from __future__ import annotations

import subprocess
import sys

import numpy as np

import vortamel

from conftest import REPO


def test_photon_image_example(tmp_path):
    out = tmp_path / "map.png"
    run = subprocess.run([sys.executable, str(REPO / "examples" / "photon_image.py"), "--side", "12", str(out)],
                         capture_output=True, text=True, timeout=300, cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    # Every array of analyse_many with a bin width but its reasons of refusal (reason, reasons).
    record = 1000 * (1 - np.exp(-0.1 * np.arange(1, 65)))
    arrays = len(vortamel.analyse_many(record[None, :], bin_width=1e-9)) - 2
    assert f"the {arrays} arrays agree bit for bit" in run.stdout
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
