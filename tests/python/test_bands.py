"""Resampled bands from Python are the command line's, bit for bit, from
analyse, analyse_many and Dask alike, and their arguments are refused naming
them."""

from __future__ import annotations

import json

import dask
import dask.array as da
import numpy as np
import pytest

import vortamel
import vortamel.dask
from conftest import GOLDEN, numeric_columns, same, summary_rows


@pytest.mark.parametrize("seed", [None, 3])
def test_bands_are_the_command_lines(seed, program, tmp_path):
    record = str(GOLDEN / "lognormal_broad.txt")
    options = ["--bootstrap", "12"] + ([] if seed is None else ["--seed", str(seed)])
    run = program.run([record], options, tmp_path)
    assert run.returncode == 0, run.stderr
    r = vortamel.analyse(vortamel.read_record(record), bootstrap=12, seed=seed)
    assert r.to_json() == (tmp_path / "lognormal_broad.json").read_text()
    assert r.bands["resamples"] == r.refined.bands["resamples"] == 12
    summary = r.refined.bands["summary"]
    assert summary["k_median_q05"] <= r.refined.summary["k_median"] <= summary["k_median_q95"]
    assert vortamel.analyse(vortamel.read_record(record)).bands is None


STACK_OPTIONS = dict(counts=True, bin_width="0.1ns")


@pytest.fixture(scope="module")
def stack():
    """Three records of 250 bins and Poisson noise, the last the first again."""
    rng = np.random.default_rng(5)
    n = np.arange(250)
    rows = rng.poisson(400 * np.exp(-n / np.array([[20.0], [45.0]]))).astype(np.float64)
    return np.vstack([rows, rows[:1]])


def test_many_and_dask_bands_are_the_command_lines(stack, program, tmp_path):
    """Each record of a stack has the bands the command line gives it among
    several records: the seed given, the same for every record (so a record
    and its copy agree, wherever they lie), and analyse's bits."""
    names = []
    for i, row in enumerate(stack):
        names.append(str(tmp_path / f"r{i}.txt"))
        np.savetxt(names[-1], row, fmt="%d")
    run = program.run(names, ["--counts", "--bin-width", "0.1ns", "--bootstrap", "8", "--seed", "9"], tmp_path)
    assert run.returncode == 0, run.stderr
    rows = summary_rows(tmp_path / "summary.csv")
    many = vortamel.analyse_many(stack, threads=2, bootstrap=8, seed=9, **STACK_OPTIONS)
    with dask.config.set(scheduler="threads"):
        lazy = vortamel.dask.analyse(da.from_array(stack, chunks=(2, -1)), bootstrap=8, seed=9, **STACK_OPTIONS)
        lazy = dict(zip(lazy, dask.compute(*lazy.values())))
    bands = ("refined_k_median_q05", "refined_k_median_q95", "refined_tau_median_s_q05", "refined_tau_median_s_q95")
    for i, name in enumerate(names):
        cli = numeric_columns(rows[name])
        cli_json = json.loads((tmp_path / f"r{i}.json").read_text())
        one = vortamel.analyse(stack[i], bootstrap=8, seed=9, **STACK_OPTIONS)
        assert one.bands == cli_json["bands"] and one.refined.bands == cli_json["refined"]["bands"], i
        assert all(not np.isnan(many[key][i]) and cli[key] == many[key][i] for key in bands), i
        for key, value in one.summary.items():
            assert same(many[key][i], value) and same(lazy[key][i], value), (i, key)
    assert all(many[key][0] == many[key][2] and many[key][0] != many[key][1] for key in bands)
    other = vortamel.analyse_many(stack[:1], bootstrap=8, seed=10, **STACK_OPTIONS)
    assert other["refined_k_median_q05"][0] != many["refined_k_median_q05"][0]
    assert np.isnan(vortamel.analyse_many(stack[:1], **STACK_OPTIONS)["refined_k_median_q05"]).all()


@pytest.mark.parametrize("given, message", [
    (dict(bootstrap=-1), "bootstrap must be a number of resamples"),
    (dict(bootstrap=10001), "bootstrap must be a number of resamples"),
    (dict(bootstrap=2.5), "bootstrap must be a number of resamples"),
    (dict(bootstrap=5, refine=False), "it needs refine"),
    (dict(bootstrap=5, seed=-1), "seed must be a whole number"),
    (dict(bootstrap=5, seed=2**64), "seed must be a whole number"),
])
def test_bad_bootstrap_arguments(given, message):
    values = [10, 20, 30, 35, 38, 40]
    with pytest.raises(ValueError, match=message):
        vortamel.analyse(values, **given)
    with pytest.raises(ValueError, match=message):
        vortamel.analyse_many([values], **given)
    if "refine" not in given:   # Dask's analysis always refines
        with pytest.raises(ValueError, match=message):
            vortamel.dask.analyse(da.from_array(np.array([values])), **given)


def test_document_parsed_once_when_first_asked_for(monkeypatch):
    """The discrete fits, the verdict and the bands of a Result are the JSON
    document's, parsed on the first look at any of them and only then."""
    loads = json.loads
    parsed = []
    monkeypatch.setattr(vortamel._result.json, "loads", lambda text: parsed.append(text) or loads(text))
    r = vortamel.analyse(vortamel.read_record(str(GOLDEN / "lognormal_broad.txt")), bootstrap=4)
    assert parsed == []
    got = (r.refined.bands, r.discrete, r.distribution_needed, r.bands, r.refined.bands, r.discrete)
    assert len(parsed) == 1
    document = loads(r.to_json())
    assert got == (document["refined"]["bands"], document["discrete"], document["distribution_needed"],
                   document["bands"], document["refined"]["bands"], document["discrete"])
    assert r.discrete and r.distribution_needed in ("yes", "no", "undetermined")
