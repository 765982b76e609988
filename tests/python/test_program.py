"""analyse() is the program: the same results file and JSON document, byte
for byte, and arrays and statistics that are the very numbers the program
wrote, on the project's golden records."""

from __future__ import annotations

import importlib.metadata
import json
import subprocess

import numpy as np
import pytest

import vortamel
from conftest import GOLDEN, numeric_columns, same, summary_rows

RECORDS = sorted(p.name for p in GOLDEN.glob("*.txt"))


@pytest.fixture(scope="module")
def golden_run(program, tmp_path_factory):
    """The program's outputs for every golden record, in one call."""
    out = tmp_path_factory.mktemp("golden")
    run = program.run([str(GOLDEN / r) for r in RECORDS], [], out)
    assert run.returncode == 0, run.stderr
    return out, run.stderr


@pytest.mark.parametrize("record", RECORDS)
def test_results_file_and_json_are_the_programs(record, golden_run, tmp_path):
    out, _ = golden_run
    stem = record.removesuffix(".txt")
    want_results = (out / f"{stem}.results.txt").read_bytes()
    read = vortamel.analyse(vortamel.read_record(str(GOLDEN / record)))
    read.write_results(tmp_path / "read.txt")
    assert (tmp_path / "read.txt").read_bytes() == want_results
    assert read.to_json() == (out / f"{stem}.json").read_text()
    # The same values at hand, read by numpy.
    at_hand = vortamel.analyse(np.loadtxt(GOLDEN / record, ndmin=1))
    at_hand.write_results(tmp_path / "at_hand.txt")
    assert (tmp_path / "at_hand.txt").read_bytes() == want_results


@pytest.mark.parametrize("record", ["two_step.txt", "short.txt", "sparse_counts.txt"])
def test_arrays_and_statistics_are_the_programs_numbers(record, golden_run, tmp_path):
    out, _ = golden_run
    stem = record.removesuffix(".txt")
    doc = json.loads((out / f"{stem}.json").read_text())
    r = vortamel.analyse(vortamel.read_record(str(GOLDEN / record)))
    dist = doc["distribution"]
    nan = [np.nan if v is None else v for v in dist["density"]]
    for name, dtype, want in [("k", np.float64, dist["k"]), ("F", np.float32, dist["F"]),
                              ("F_err", np.float64, dist["F_err"]), ("lnk_err", np.float64, dist["lnk_err"]),
                              ("density", np.float32, nan), ("phase_k", np.float64, doc["phase"]["k"]),
                              ("phase", np.float32, doc["phase"]["phi"])]:
        got = getattr(r, name)
        assert got.dtype == dtype, name
        assert np.array_equal(got, np.array(want, dtype=dtype), equal_nan=True), name
        assert not got.flags.writeable, name
    assert r.k_per_s is None and r.tau_s is None and r.bin_width is None and r.meanlife_s is None
    assert r.total == doc["record"]["total"]
    assert np.float32(r.meanlife) == np.float32(doc["record"]["meanlife_bins"])
    # The cumulative on the grid: F_0 = 0 and the table's F are its points 1..415.
    assert r.cumulative.shape == (417,) and r.cumulative[0] == 0
    assert np.array_equal(r.cumulative[1:416], r.F)
    fit = doc["fit"]
    assert same(r.summary["chi2_per_bin"], np.nan if fit["chi2_per_bin"] is None else fit["chi2_per_bin"])
    assert r.summary["residual_max"] == fit["residual_max"]
    assert r.residual[fit["residual_max_bin"]] == fit["residual_max"]
    # The implied decay against the record's own counts per bin.
    assert np.array_equal(r.observed, np.diff(r.record.values.astype(np.float64), prepend=0.0))
    assert r.expected.shape == r.residual.shape == r.observed.shape

    # The summary: every numeric column of the CSV summary, by its name, in its order.
    row = numeric_columns(summary_rows(out / "summary.csv")[str(GOLDEN / record)])
    # The physical columns, in seconds: named *_s, or *_s_q05 for an interval of one.
    without_bin_width = {k: v for k, v in row.items() if not (k.endswith("_s") or "_s_" in k)}
    assert list(r.summary) == list(without_bin_width)
    # meanlife is a float, and the CSV has the float's shortest text.
    without_bin_width["meanlife"] = float(np.float32(without_bin_width["meanlife"]))
    assert all(same(r.summary[k], v) for k, v in without_bin_width.items()), (r.summary, without_bin_width)

    # The refined distribution, as the JSON has it.
    refined = doc["refined"]
    for name in ("k", "F", "density"):
        want = np.array([np.nan if v is None else v for v in refined[name]])
        got = getattr(r.refined, name)
        assert got.dtype == np.float64 and not got.flags.writeable, name
        assert np.array_equal(got, want, equal_nan=True), name
    assert list(r.refined.summary) == list(doc["summary"])
    assert all(same(r.refined.summary[k], np.nan if v is None else v) for k, v in refined["summary"].items())
    assert all(same(r.summary["refined_" + k], v) for k, v in r.refined.summary.items())
    assert all(same(float(r.refined.fit[k]), np.nan if v is None else float(v)) for k, v in refined["fit"].items())
    assert (r.refined.method, r.refined.iterations) == (refined["method"], refined["iterations"])
    assert r.refined.expected.shape == r.expected.shape


def test_warnings_are_the_programs(golden_run):
    _, stderr = golden_run
    warned = [line.removeprefix("vortamel: warning: ") for line in stderr.splitlines()]
    r = vortamel.analyse(vortamel.read_record(str(GOLDEN / "jittered.txt")))
    assert r.warnings and all(w in warned for w in r.warnings)
    assert vortamel.analyse(vortamel.read_record(str(GOLDEN / "two_step.txt"))).warnings == []


def test_version_is_the_programs(program):
    run = subprocess.run([str(program.path), "--version"], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout == f"vortamel {vortamel.__version__}\n"
    assert vortamel._vortamel.VERSION == vortamel.__version__
    # The installed package's own, which setup.py takes from CMakeLists.txt too.
    try:
        installed = importlib.metadata.version("vortamel")
    except importlib.metadata.PackageNotFoundError:
        pytest.skip("the package is not installed: no version of its own")
    assert installed == vortamel.__version__


def test_files_are_written_and_failures_named(tmp_path):
    r = vortamel.analyse(np.loadtxt(GOLDEN / "two_step.txt"))
    with pytest.raises(OSError, match=r"results file '.*/none/r\.txt' could not be written: .+"):
        r.write_results(tmp_path / "none" / "r.txt")
    with pytest.raises(OSError, match=r"JSON file '.*/none/r\.json' could not be written: .+"):
        r.to_json(tmp_path / "none" / "r.json")
    assert r.to_json(tmp_path / "r.json") is None
    assert (tmp_path / "r.json").read_text() == r.to_json()
    assert list(tmp_path.iterdir()) == [tmp_path / "r.json"]
