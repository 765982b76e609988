"""analyse_many is a loop of analyse: the same bits for every record and
every number of threads, along any axis; refused records are marked with
their reasons, and raised only when every one was refused for one."""

from __future__ import annotations

import dask.array as da
import numpy as np
import pytest

import vortamel
import vortamel.dask
from conftest import REPO, numeric_columns, summary_rows

OPTIONS = dict(counts=True, bin_width="50ps", start="peak", background="tail:40")
RESPONSE = REPO / "tests" / "response" / "irf.csv"


@pytest.fixture(scope="module")
def stack():
    """A 3 x 4 image of 300 bins: lifetimes growing across it, Poisson noise,
    an empty pixel and one with a NaN (both refused)."""
    rng = np.random.default_rng(3)
    n = np.arange(300)
    tau = np.linspace(8, 60, 12).reshape(3, 4, 1)
    image = rng.poisson(200 * np.exp(-n / tau) * np.minimum(1, (n + 1) / 4) + 1).astype(np.float64)
    image[1, 2] = 0
    image[2, 0, 50] = np.nan
    return image


@pytest.fixture(scope="module")
def one_by_one(stack):
    """analyse() of each pixel: its summary, or None when refused."""
    out = {}
    for index in np.ndindex(stack.shape[:-1]):
        try:
            out[index] = vortamel.analyse(stack[index], **OPTIONS)
        except vortamel.RecordError:
            out[index] = None
    return out


@pytest.mark.parametrize("threads", [1, 8])
def test_many_is_a_loop_of_analyse(threads, stack, one_by_one):
    many = vortamel.analyse_many(stack, threads=threads, full=True, **OPTIONS)
    assert [k for k in many if k not in ("status", "reason", "reasons", "F")] == list(one_by_one[0, 0].summary)
    assert many["F"].shape == (3, 4, 417) and many["F"].dtype == np.float32
    refused = [index for index, r in one_by_one.items() if r is None]
    assert refused == [(1, 2), (2, 0)]
    arrays = {k: v for k, v in many.items() if k not in ("status", "reason", "reasons")}
    for index, r in one_by_one.items():
        if r is None:
            assert many["status"][index] == vortamel.REFUSED
            assert all(np.isnan(v[index]).all() for v in arrays.values())
            with pytest.raises(vortamel.RecordError) as refusal:
                vortamel.analyse(stack[index], **OPTIONS)
            assert many["reasons"][many["reason"][index]] == str(refusal.value)
            continue
        assert many["status"][index] == vortamel.ANALYSED and many["reason"][index] == -1
        for key, value in r.summary.items():
            assert many[key].dtype == np.float64
            assert np.array_equal(many[key][index], value, equal_nan=True), (index, key)
        assert np.array_equal(many["F"][index], r.cumulative)
    assert many["status"].dtype == np.int8


def test_refinement_left_out(stack, one_by_one):
    """Without refinement the refined statistics are NaN and the others the same; analyse() has no Refined."""
    many = vortamel.analyse_many(stack, threads=2, refine=False, **OPTIONS)
    r = one_by_one[0, 0]
    for key, value in r.summary.items():
        if key.startswith("refined_"):
            assert np.isnan(many[key]).all(), key
        else:
            assert np.array_equal(many[key][0, 0], value, equal_nan=True), key
    assert r.refined is not None and r.refined.method in ("chi2", "stall", "cap")
    assert vortamel.analyse(stack[0, 0], refine=False, **OPTIONS).refined is None
    with pytest.raises(TypeError, match="refine must be a bool"):
        vortamel.analyse(stack[0, 0], refine="no", **OPTIONS)


def test_any_real_dtype_and_layout(stack):
    counts = np.nan_to_num(stack[:2, :2, :200]).astype(np.int64)
    want = vortamel.analyse_many(counts.astype(np.float64), threads=2, counts=True)
    for values in (counts.astype(np.uint16), counts.astype(np.float32), counts.tolist(),
                   np.asfortranarray(counts), counts.transpose(1, 0, 2).copy().transpose(1, 0, 2)):
        got = vortamel.analyse_many(values, threads=2, counts=True)
        assert got.keys() == want.keys()
        assert all(np.array_equal(got[k], want[k], equal_nan=True) for k in want)


def test_shapes(stack):
    one = vortamel.analyse_many(stack[0, 0], counts=True)
    assert one["k_median"].shape == () and one["status"] == vortamel.ANALYSED
    assert one["k_median"] == vortamel.analyse(stack[0, 0], counts=True).summary["k_median"]
    none = vortamel.analyse_many(np.ones((0, 3, 10)), full=True)
    assert none["k_median"].shape == (0, 3) and none["F"].shape == (0, 3, 417)
    # Without a bin width, no columns in seconds.
    assert "tau_median_s" not in one and "tau_median_s" in vortamel.analyse_many(stack[0, 0], **OPTIONS)


@pytest.mark.parametrize("values, threads, error, message", [
    (np.float64(3), None, ValueError, "values must have at least one axis"),
    (np.ones((2, 5)), None, ValueError, "axis 2 is out of range for values of 2 axes"),
    (np.ones((4, 0)), None, ValueError, r"values of shape \(4, 0\): the last axis, the bins of each record, is empty"),
    (np.ones((2, 5), dtype=complex), None, TypeError, "values must hold real numbers, not complex128"),
    (np.array([["a", "b"]]), None, TypeError, "values must hold real numbers"),
    (np.ones((2, 5)), 0, ValueError, "threads must be a count of threads, 1 to 2147483647, not 0"),
    (np.ones((2, 5)), -3, ValueError, "threads must be"),
    (np.ones((2, 5)), 2.0, ValueError, "threads must be"),
    (np.ones((2, 5)), True, ValueError, "threads must be"),
    (np.ones((2, 5)), 2**31, ValueError, "threads must be a count of threads, 1 to 2147483647, not 2147483648"),
])
def test_wrong_arguments_are_named(values, threads, error, message):
    with pytest.raises(error, match=message):
        vortamel.analyse_many(values, threads=threads, axis=2 if "axis 2" in message else -1)
    with pytest.raises(TypeError, match="axis must be an integer, not float"):
        vortamel.analyse_many(np.ones((2, 5)), axis=1.0)


def test_the_bins_along_any_axis(stack):
    """A time-first stack (T, Y, X), as TIFF pages come, with axis=0 is the
    (Y, X, T) stack; the reading's columns are numbers among the others."""
    want = vortamel.analyse_many(stack, threads=2, **OPTIONS)
    for axis in (0, -3):
        got = vortamel.analyse_many(np.moveaxis(stack, -1, 0), axis=axis, threads=2, **OPTIONS)
        assert got.keys() == want.keys() and got["k_median"].shape == (3, 4)
        assert got.pop("reasons") == want["reasons"]
        assert all(np.array_equal(got[k], want[k], equal_nan=True) for k in got)
    middle = vortamel.analyse_many(np.moveaxis(stack, -1, 1), axis=1, threads=2, **OPTIONS)
    assert np.array_equal(middle["tau_median_s"], want["tau_median_s"], equal_nan=True)
    # start="peak" and tail:40: each record's own window and background.
    analysed = want["status"] == vortamel.ANALYSED
    assert want["first_bin"].dtype == np.float64 and want["background_per_bin"].dtype == np.float64
    assert np.array_equal(want["first_bin"][analysed], np.argmax(stack, axis=-1)[analysed])
    assert (want["last_bin"][analysed] == 299).all() and (want["background_per_bin"][analysed] > 0).all()
    # Along the wrong axis the records are other ones, 4 x 300 of 3 bins.
    assert vortamel.analyse_many(stack, axis=0, counts=True)["k_median"].shape == (4, 300)


def test_an_option_wrong_for_every_record_raises_once(stack):
    # Each record of its own reason: kept, one index each.
    mixed = vortamel.analyse_many(stack, counts=True, end=100)
    assert mixed["reasons"] == ["values: the last value (the total count) is 0",
                                "values: value 51 is not a finite number"]
    assert mixed["reason"].dtype == np.int32 and mixed["reason"][1, 2] == 0 and mixed["reason"][2, 0] == 1
    assert (mixed["reason"] == -1).sum() == 10 and (mixed["status"] == vortamel.ANALYSED).sum() == 10
    for options in (dict(start=10**6), dict(start=100, end=50)):
        with pytest.raises(vortamel.RecordError) as many:
            vortamel.analyse_many(stack[:2], counts=True, **options)
        with pytest.raises(vortamel.RecordError) as one:
            vortamel.analyse(stack[0, 0], counts=True, **options)
        assert str(many.value) == f"{one.value} (each of the 8 records)"
    # One record refused is its message; none at all is no refusal.
    with pytest.raises(vortamel.RecordError, match=r"^values: the last value \(the total count\) is 0$"):
        vortamel.analyse_many(np.zeros(50), counts=True)
    empty = vortamel.analyse_many(np.ones((0, 10)))
    assert empty["reasons"] == [] and empty["reason"].shape == (0,)


def response_counts():
    return np.loadtxt(RESPONSE, delimiter=",", skiprows=1, usecols=1)


@pytest.fixture(scope="module")
def through_response():
    """A 2 x 3 image of 400 bins recorded through the fixture's response
    from before its rise: lifetimes of 4 to 60 bins over 2 counts of
    background, Poisson noise; one pixel empty (refused)."""
    shape = np.maximum(response_counts() - 1, 0)   # less its baseline of 1
    t = np.arange(400)
    image = np.zeros((2, 3, 400))
    rng = np.random.default_rng(24)
    for index, tau in zip(np.ndindex(2, 3), (4, 10, 20, 40, 60)):
        decay = np.convolve(shape / shape.sum(), np.exp(-t / tau) / tau)[:400]
        image[index] = rng.poisson(3e4 * decay + 2)
    return image


@pytest.mark.parametrize("irf, options", [
    ("counts", dict(counts=True, threads=1)),
    (RESPONSE, dict(counts=True, irf_column="counts", threads=4)),
    # A background given is taken off by the reader: the model's is then 0, not fitted.
    ("counts", dict(counts=True, background="tail:40", threads=3)),
    # A start given, not the response's; the response's width in seconds too.
    ("counts", dict(counts=True, start=30, bin_width="50ps", threads=2)),
])
def test_one_response_for_a_stack_is_analyse_of_each(irf, options, through_response):
    """Each record has the bits analyse gives it through the same response's counts (a file's too)."""
    counts = response_counts()
    many = vortamel.analyse_many(through_response, irf=counts if irf == "counts" else irf, **options)
    options = {k: v for k, v in options.items() if k not in ("threads", "irf_column")}
    for index in np.ndindex(through_response.shape[:-1]):
        try:
            one = vortamel.analyse(through_response[index], irf=counts, **options)
        except vortamel.RecordError as refusal:
            assert many["status"][index] == vortamel.REFUSED and index == (1, 2)
            assert many["reasons"][many["reason"][index]] == str(refusal)
            assert all(np.isnan(many[key][index]) for key in many if key.startswith("irf_"))
            continue
        assert many["status"][index] == vortamel.ANALYSED
        assert [k for k in many if k not in ("status", "reason", "reasons")] == list(one.summary)
        for key, value in one.summary.items():
            assert np.array_equal(many[key][index], value, equal_nan=True), (index, key)
        # The irf_ arrays are what the JSON's irf says of the record.
        for key in ("fwhm_bins", "shift_bins", "background", "tail_start"):
            assert many["irf_" + key][index] == one.irf[key], (index, key)
    if "background" in options:
        assert (many["irf_background"][many["status"] == vortamel.ANALYSED] == 0).all()
    assert ("irf_fwhm_s" in many) == ("bin_width" in options)


def test_a_stack_through_a_response_is_the_command_lines_columns(through_response, program, tmp_path):
    """The command line's stack: the columns of one table, each a record, through one response."""
    analysed = through_response.reshape(-1, 400)[:5]
    np.savetxt(tmp_path / "image.txt", analysed.T, fmt="%d")
    np.savetxt(tmp_path / "irf.txt", response_counts(), fmt="%d")
    run = program.run([str(tmp_path / "image.txt")], ["--counts", "--bin-width", "50ps", "--column", "1-5",
                                                       "--irf", str(tmp_path / "irf.txt")], tmp_path)
    assert run.returncode == 0, run.stderr
    rows = summary_rows(tmp_path / "summary.csv")
    many = vortamel.analyse_many(analysed, threads=2, counts=True, bin_width="50ps", irf=tmp_path / "irf.txt")
    for i in range(5):
        row = rows[f"{tmp_path / 'image.txt'}.col{i + 1}"]
        irf = {k: float(v) for k, v in row.items() if k.startswith("irf_") and k != "irf_sha256"}
        cli = numeric_columns(row) | irf
        cli["meanlife"] = float(np.float32(cli["meanlife"]))   # the CSV has the float's shortest text
        assert cli.keys() <= many.keys()
        for key, value in cli.items():
            assert np.array_equal(many[key][i], value, equal_nan=True), (i, key)


@pytest.mark.parametrize("irf, options, error, message", [
    (np.ones(399), {}, vortamel.RecordError, "^irf: holds 399 bins, each record 400: "),
    (np.ones((2, 400)), {}, ValueError, r"irf must be one-dimensional \(bins,\), not of shape \(2, 400\)"),
    (np.zeros(400), {}, vortamel.RecordError, r"^irf: holds no count \(every bin is 0\)"),
    ("missing.csv", {}, vortamel.RecordError, "^response file 'missing.csv': "),
    (np.ones(400), dict(irf_column=2), ValueError, "irf_column '2': the response's column needs irf, its file"),
    ({"a": 1}, {}, TypeError, "irf must hold real numbers"),
])
@pytest.mark.parametrize("stack", ["analyse_many", "dask"])
def test_responses_refused_for_a_stack(stack, irf, options, error, message):
    values = np.ones((2, 400))
    with pytest.raises(error, match=message):
        if stack == "dask":
            vortamel.dask.analyse(da.from_array(values), irf=irf, **options)   # before anything is computed
        else:
            vortamel.analyse_many(values, irf=irf, **options)


def test_a_window_the_response_misses_refuses_each_record(through_response):
    counts = response_counts()
    with pytest.raises(vortamel.RecordError) as many:
        vortamel.analyse_many(through_response[0], counts=True, start=390, irf=counts)
    with pytest.raises(vortamel.RecordError, match="^irf: no count above its baseline") as one:
        vortamel.analyse(through_response[0, 0], counts=True, start=390, irf=counts)
    assert str(many.value) == f"{one.value} (each of the 3 records)"
