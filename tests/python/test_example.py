"""The photon-counting example runs as the README says, on a small image:
analyse_many and Dask on two worker processes agree, and the map is written."""

from __future__ import annotations

import subprocess
import sys

from conftest import REPO


def test_photon_image_example(tmp_path):
    out = tmp_path / "map.png"
    run = subprocess.run([sys.executable, str(REPO / "examples" / "photon_image.py"), "--side", "12", str(out)],
                         capture_output=True, text=True, timeout=300, cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    assert "the 59 arrays agree bit for bit" in run.stdout
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
