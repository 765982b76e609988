"""The program's command line, run on the same records, is what the package
is checked against: VORTAMEL_PROGRAM (default build/vortamel). Every JSON
document the tests are given by Result.to_json or leave in their temporary
folders is checked against the schema (docs/vortamel.schema.json)."""

from __future__ import annotations

import csv
import io
import math
import os
import subprocess
import sys
from pathlib import Path

import pytest
import vortamel

REPO = Path(__file__).resolve().parents[2]
GOLDEN = REPO / "tests" / "golden" / "records"
sys.path.insert(0, str(REPO / "tests"))
import json_schema_check  # noqa: E402

SCHEMA = REPO / "docs" / "vortamel.schema.json"


@pytest.fixture(scope="session")
def schema_check():
    return json_schema_check.validator(SCHEMA)


@pytest.fixture(autouse=True)
def returned_documents_match_the_schema(monkeypatch, schema_check, request):
    """Each document Result.to_json returns, against the schema, after the test."""
    returned = []
    to_json = vortamel.Result.to_json

    def kept(self, path=None):
        text = to_json(self, path)
        if text is not None:
            returned.append(text)
        return text

    monkeypatch.setattr(vortamel.Result, "to_json", kept)
    yield
    faults = [line for n, text in enumerate(returned)
              for line in json_schema_check.text_faults(schema_check, text, f"{request.node.nodeid} to_json #{n}")]
    assert not faults, "documents that do not match the schema:\n" + "\n".join(faults)


@pytest.fixture(scope="session", autouse=True)
def documents_match_the_schema(tmp_path_factory, schema_check):
    """After all the tests: every *.json under the session's temporary
    folders (each test's tmp_path and the shared ones) against the schema."""
    yield
    found = json_schema_check.documents([tmp_path_factory.getbasetemp()])
    faults = [line for d in found for line in json_schema_check.faults(schema_check, d)]
    assert not faults, "documents that do not match the schema:\n" + "\n".join(faults)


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
