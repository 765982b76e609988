"""analyse_many is a loop of analyse: the same bits for every record and
every number of threads, along any axis; refused records are marked with
their reasons, and raised only when every one was refused for one."""

from __future__ import annotations

import numpy as np
import pytest

import vortamel

OPTIONS = dict(counts=True, bin_width="50ps", start="peak", background="tail:40")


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
