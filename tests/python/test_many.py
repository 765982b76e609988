"""analyse_many is a loop of analyse: the same bits for every record and
every number of threads; refused records are marked, never raised."""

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
    assert [k for k in many if k not in ("status", "F")] == list(one_by_one[0, 0].summary)
    assert many["F"].shape == (3, 4, 417) and many["F"].dtype == np.float32
    refused = [index for index, r in one_by_one.items() if r is None]
    assert refused == [(1, 2), (2, 0)]
    for index, r in one_by_one.items():
        if r is None:
            assert many["status"][index] == vortamel.REFUSED
            assert all(np.isnan(v[index]).all() for v in many.values() if v.dtype != np.int8)
            continue
        assert many["status"][index] == vortamel.ANALYSED
        for key, value in r.summary.items():
            assert many[key].dtype == np.float64
            assert np.array_equal(many[key][index], value, equal_nan=True), (index, key)
        assert np.array_equal(many["F"][index], r.cumulative)
    assert many["status"].dtype == np.int8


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
        vortamel.analyse_many(values, threads=threads)
