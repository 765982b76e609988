"""An instrument response in the package: read with the record as the
command line reads it, or given as counts at hand, and refused with the
program's words."""

from __future__ import annotations

import csv
import json

import numpy as np
import pytest

import vortamel
from conftest import REPO

FIXTURE = REPO / "tests" / "response"
READING = dict(counts=True, columns="counts", time_column="t_ns", time_unit="ns")


def column(path, name):
    with open(path) as f:
        return np.array([float(row[name]) for row in csv.DictReader(f)])


def test_files_as_the_command_line_reads_them(program, tmp_path):
    record = vortamel.read_record(FIXTURE / "decay.csv", irf=FIXTURE / "irf.csv", irf_column="counts", **READING)
    result = vortamel.analyse(record)
    run = program.run([str(FIXTURE / "decay.csv")],
                      ["--counts", "--column", "counts", "--time-column", "t_ns", "--time-unit", "ns", "--irf",
                       str(FIXTURE / "irf.csv"), "--irf-column", "counts"], tmp_path)
    assert run.returncode == 0, run.stderr
    document = json.loads((tmp_path / "decay.json").read_text())
    assert result.irf == document["irf"]
    assert result.to_json() == (tmp_path / "decay.json").read_text()
    assert record.first_bin == document["input"]["first_bin"] < 57


def test_counts_at_hand():
    decay, irf = column(FIXTURE / "decay.csv", "counts"), column(FIXTURE / "irf.csv", "counts")
    result = vortamel.analyse(decay, counts=True, irf=irf)
    from_files = vortamel.analyse(vortamel.read_record(FIXTURE / "decay.csv", irf=FIXTURE / "irf.csv", **READING))
    assert result.irf["file"] is None and result.irf["sha256"] is None
    assert result.irf["shift_bins"] == from_files.irf["shift_bins"]
    assert result.refined.summary["k_median"] == from_files.refined.summary["k_median"]
    assert vortamel.analyse(decay, counts=True).irf is None


@pytest.mark.parametrize("irf, error, message", [
    (np.zeros(400), vortamel.RecordError, "irf: holds no count (every bin is 0)"),
    (np.r_[np.ones(5), -3.0, np.ones(394)], vortamel.RecordError, "irf: bin 5 holds -3: a response is a histogram"),
    (np.ones(399), vortamel.RecordError, "irf: holds 399 bins, the record's file 400"),
    (np.ones((2, 200)), ValueError, "irf must be one-dimensional"),
    ("missing.csv", vortamel.RecordError, "response file 'missing.csv': "),
    (["a"], TypeError, "irf must hold real numbers"),
])
def test_bad_responses(irf, error, message):
    decay = column(FIXTURE / "decay.csv", "counts")
    with pytest.raises(error) as refused:
        vortamel.analyse(decay, counts=True, irf=irf)
    assert message in str(refused.value)


def test_a_record_brings_its_own():
    record = vortamel.read_record(FIXTURE / "decay.csv", **READING)
    with pytest.raises(TypeError, match="irf belong to read_record"):
        vortamel.analyse(record, irf=FIXTURE / "irf.csv")


def test_weight_faster_than_the_response_is_said():
    """A fifth of the events decaying in one bin, far faster than the
    response of FWHM 6 bins resolves, is said; the fixture's one slow rate
    is not."""
    irf = column(FIXTURE / "irf.csv", "counts")
    shape = np.maximum(irf - 1, 0)
    t = np.arange(400)
    kernel = 0.8 * np.exp(-t / 40) / 40 + 0.2 * np.exp(-t)
    expected = 2e5 * np.convolve(shape / shape.sum(), kernel)[:400] + 2
    decay = np.random.default_rng(24).poisson(expected).astype(float)

    def said(values):
        return [w for w in json.loads(vortamel.analyse(values, counts=True, irf=irf).to_json())["warnings"]
                if "not told apart from the response" in w]
    assert len(said(decay)) == 1
    assert said(column(FIXTURE / "decay.csv", "counts")) == []
