"""Resampled bands from Python are the command line's, bit for bit, and their
arguments are refused naming them."""

from __future__ import annotations

import pytest

import vortamel
from conftest import GOLDEN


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


@pytest.mark.parametrize("given, message", [
    (dict(bootstrap=-1), "bootstrap must be a number of resamples"),
    (dict(bootstrap=10001), "bootstrap must be a number of resamples"),
    (dict(bootstrap=2.5), "bootstrap must be a number of resamples"),
    (dict(bootstrap=5, refine=False), "it needs refine"),
    (dict(bootstrap=5, seed=-1), "seed must be a whole number"),
    (dict(bootstrap=5, seed=2**64), "seed must be a whole number"),
])
def test_bad_bootstrap_arguments(given, message):
    with pytest.raises(ValueError, match=message):
        vortamel.analyse([10, 20, 30, 35, 38, 40], **given)
