"""The program's command line, run on the same records, is what the package
is checked against: VORTAMEL_PROGRAM (default build/vortamel)."""

from __future__ import annotations

import csv
import io
import math
import os
import subprocess
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
GOLDEN = REPO / "tests" / "golden" / "records"


class Program:
    """The program's command line, `vortamel -o DIR --no-image ... RECORD...`."""

    def __init__(self, path: Path):
        self.path = path

    def run(self, records: list[str], options: list[str], out: Path) -> subprocess.CompletedProcess:
        return subprocess.run([str(self.path), "-o", str(out), "--no-image", "--summary", str(out / "summary.csv"),
                               *options, *records], capture_output=True, text=True, timeout=120)

    def refusal(self, record: str, options: list[str], out: Path) -> str:
        """The program's message for a record it refuses."""
        run = self.run([record], options, out)
        assert run.returncode == 2, run.stderr
        lines = [line for line in run.stderr.splitlines() if not line.startswith("vortamel: warning: ")]
        assert len(lines) == 1 and lines[0].startswith("vortamel: "), run.stderr
        return lines[0][len("vortamel: "):]


@pytest.fixture(scope="session")
def program() -> Program:
    path = Path(os.environ.get("VORTAMEL_PROGRAM", REPO / "build" / "vortamel")).resolve()
    if not os.access(path, os.X_OK):
        pytest.fail(f"the program {path} is not there: build it, or set VORTAMEL_PROGRAM")
    return Program(path)


def summary_rows(path: Path) -> dict[str, dict[str, str]]:
    """The CSV summary by record."""
    return {row["record"]: row for row in csv.DictReader(io.StringIO(path.read_text()))}


def numeric_columns(row: dict[str, str]) -> dict[str, float]:
    """The summary's numeric fields, NaN where empty: the statistics, not the
    response's irf_ columns (Result.irf holds those)."""
    text = ("record", "status", "message", "bin_width_source", "column", "distribution_needed")
    return {k: float(v) if v else math.nan for k, v in row.items() if k not in text and not k.startswith("irf_")}


def same(a: float, b: float) -> bool:
    """Equal, NaN equal to NaN."""
    return a == b or (math.isnan(a) and math.isnan(b))
