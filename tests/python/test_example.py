"""The examples run as the pages say: the README's Python example writes the
program's results file; the photon-counting example (docs/stacks.md), on a
small image, finds analyse_many and Dask on two worker processes agreeing and
writes its map."""

from __future__ import annotations

import re
import shutil
import subprocess
import sys

import numpy as np

import vortamel

from conftest import REPO


def test_readme_python_example(tmp_path, program):
    readme = (REPO / "README.md").read_text(encoding="utf-8").split("\n### Python\n", 1)[1]
    code = re.search(r"\n```python\n(.*?\n)```\n", readme, re.S).group(1)
    shutil.copy(REPO / "examples" / "single_exp.txt", tmp_path)
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120, cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    assert program.run([str(tmp_path / "single_exp.txt")], [], tmp_path / "program").returncode == 0
    assert (tmp_path / "single_exp.results.txt").read_bytes() == \
        (tmp_path / "program" / "single_exp.results.txt").read_bytes()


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
