"""python -m vortamel is the program: the same command line run by the
module gives the same outputs, byte for byte, the same standard output and
error and the same exit status."""

from __future__ import annotations

import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import GOLDEN

# A batch with every output (results, screen images, JSON, figures, the
# summary on standard output) and one record refused; a table read with
# options; the help; an unknown option; the dialog, its two names on
# standard input. Arguments and standard input.
CASES = {
    "batch": (["-j", "2", "--summary", "-", "--plot", "f.svg", str(GOLDEN / "two_step.txt"),
               str(GOLDEN / "short.txt"), "missing.txt"], b""),
    "table": (["--counts", "--column", "2", "--bin-width", "16ps", "--start", "peak", "--background", "tail:20",
               "--plot", "table.pdf", "table.txt"], b""),
    "help": (["-h"], b""),
    "unknown option": (["--no-such-option", "x.txt"], b""),
    "dialog": ([], f"{GOLDEN / 'short.txt'}\ndialog.results.txt\n".encode()),
}


def outputs(folder: Path) -> dict[str, bytes]:
    # A PDF states the second it was written; the two runs may fall in different ones.
    return {str(p.relative_to(folder)): re.sub(rb"/CreationDate \(D:[0-9]{14}Z\)", b"/CreationDate (D:...)",
                                               p.read_bytes()) for p in sorted(folder.rglob("*")) if p.is_file()}


def table(folder: Path) -> None:
    lines = [f"{i * 16e-12:.4e} {int(5000 * 0.97 ** i + 3)}" for i in range(200)]
    (folder / "table.txt").write_text("\n".join(lines) + "\n")


@pytest.mark.parametrize("name", CASES)
def test_python_m_vortamel_is_the_program(name, program, tmp_path):
    args, stdin = CASES[name]
    runs = {}
    for who, command in (("program", [str(program.path)]), ("module", [sys.executable, "-m", "vortamel"])):
        folder = tmp_path / who
        folder.mkdir()
        table(folder)
        # In the folder of the run, where no vortamel package lies: the installed one is run.
        done = subprocess.run([*command, *args], cwd=folder, input=stdin, capture_output=True, timeout=120,
                              env={**os.environ, "DISPLAY": "", "WAYLAND_DISPLAY": ""})
        runs[who] = (done.returncode, done.stdout, done.stderr, outputs(folder))
    assert runs["module"][0] == runs["program"][0]
    assert runs["module"][1] == runs["program"][1]
    assert runs["module"][2] == runs["program"][2]
    assert runs["module"][3].keys() == runs["program"][3].keys()
    for file, data in runs["program"][3].items():
        assert runs["module"][3][file] == data, file
    if name in ("batch", "table"):
        assert any(f.endswith((".svg", ".pdf")) for f in runs["program"][3]), "no figure drawn"
    if name == "dialog":
        assert "dialog.results.txt" in runs["program"][3], "the dialog wrote no results"
