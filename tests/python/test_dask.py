"""vortamel.dask.analyse: analyse_many block by block, lazily, on any
scheduler; here on a cluster of two worker processes."""

from __future__ import annotations

import dask
import dask.array as da
import numpy as np
import pytest
from distributed import Client, LocalCluster, get_task_stream

import vortamel
import vortamel.dask
from conftest import REPO

OPTIONS = dict(counts=True, bin_width="0.1ns", start="peak")
FIXTURE = REPO / "tests" / "response"


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, processes=True, threads_per_worker=1, dashboard_address=None) as cluster, \
            Client(cluster) as c:
        yield c


@pytest.fixture(scope="module")
def image():
    rng = np.random.default_rng(11)
    n = np.arange(250)
    tau = np.linspace(10, 50, 20).reshape(4, 5, 1)
    counts = rng.poisson(150 * np.exp(-n / tau)).astype(np.int32)
    counts[3, 4] = 0   # refused: no events
    return counts


def test_dask_on_worker_processes_is_analyse_many(client, image):
    lazy = vortamel.dask.analyse(da.from_array(image, chunks=(2, 3, -1)), full=True, **OPTIONS)
    assert all(isinstance(v, da.Array) for v in lazy.values())
    assert lazy["k_median"].chunks == ((2, 2), (3, 2)) and lazy["F"].chunks[-1] == (417,)
    with get_task_stream(client) as tasks:
        got = dict(zip(lazy, dask.compute(*lazy.values())))
    # The blocks were analysed once each, shared between the two worker processes.
    blocks = [t for t in tasks.data if "_block-" in str(t["key"])]   # keys as tuples or their text
    assert len(blocks) == 4
    assert len({t["worker"] for t in blocks}) == 2
    want = vortamel.analyse_many(image, full=True, **OPTIONS)
    del want["reason"], want["reasons"]
    assert got.keys() == want.keys()
    for key in want:
        assert got[key].dtype == want[key].dtype and got[key].shape == want[key].shape, key
        assert np.array_equal(got[key], want[key], equal_nan=True), key
    assert got["status"][3, 4] == vortamel.REFUSED and (got["status"] == vortamel.REFUSED).sum() == 1


def test_a_response_read_once_goes_to_the_worker_processes(client):
    """The response's file is read where the graph is made; each worker
    process measures its counts again, and gets analyse_many's bits."""
    decay = np.loadtxt(FIXTURE / "decay.csv", delimiter=",", skiprows=1, usecols=1)
    stack = np.stack([decay, np.roll(decay, 3), np.roll(decay, -2), np.zeros(400)]).reshape(2, 2, 400)
    irf = dict(irf=FIXTURE / "irf.csv", irf_column="counts")
    lazy = vortamel.dask.analyse(da.from_array(stack, chunks=(1, 2, -1)), counts=True, bin_width="50ps", **irf)
    got = dict(zip(lazy, dask.compute(*lazy.values())))
    want = vortamel.analyse_many(stack, counts=True, bin_width="50ps", **irf)
    del want["reason"], want["reasons"]
    assert got.keys() == want.keys() and "irf_shift_bins" in got
    assert all(np.array_equal(got[k], want[k], equal_nan=True) for k in want)
    assert list(got["status"].flat) == [vortamel.ANALYSED] * 3 + [vortamel.REFUSED]


def test_the_threaded_scheduler_and_numpy_input(image):
    with dask.config.set(scheduler="threads"):
        got = vortamel.dask.analyse(image[:2, :2], threads=2)
        want = vortamel.analyse_many(image[:2, :2])
        assert all(np.array_equal(got[k].compute(), want[k], equal_nan=True) for k in got)


def test_time_first_stack_and_blocks_all_refused(image):
    """Pages first (T, Y, X) with axis=0 are the (Y, X, T) records; a block
    whose every record is refused is marked, not raised: an empty corner of
    an image says nothing of the options."""
    pages = np.moveaxis(image, -1, 0).copy()
    pages[:, :2, :2] = 0
    want = vortamel.analyse_many(np.moveaxis(pages, 0, -1), **OPTIONS)
    with dask.config.set(scheduler="threads"):
        got = vortamel.dask.analyse(da.from_array(pages, chunks=(-1, 2, 2)), axis=0, **OPTIONS)
        assert got["k_median"].chunks == ((2, 2), (2, 2, 1))
        got = dict(zip(got, dask.compute(*got.values())))
    assert (got["status"][:2, :2] == vortamel.REFUSED).all() and got["status"].sum() == 5
    assert all(np.array_equal(got[k], want[k], equal_nan=True) for k in got)


@pytest.mark.parametrize("array, options, error, message", [
    (da.ones((4, 100), chunks=(2, 50)), {}, ValueError, r"is in 2 chunks; .*array\.rechunk\(\{-1: -1\}\)"),
    (da.ones((4, 0)), {}, ValueError, "the last axis, the bins of each record, is empty"),
    (da.ones((100, 4), chunks=(50, 2)), dict(axis=0), ValueError,
     r"axis 0, the bins of each record, is in 2 chunks; .*array\.rechunk\(\{0: -1\}\)"),
    (da.ones((4, 10)), dict(axis=-3), ValueError, "axis -3 is out of range for array of 2 axes"),
    (da.ones((), dtype=float), {}, ValueError, "at least one axis"),
    (da.ones((4, 10), dtype=complex), {}, TypeError, "array must hold real numbers, not complex128"),
    (da.ones((4, 10)), dict(rebin=0), ValueError, r"rebin '0': not a number of bins \(1 to 2147483647\) nor 'auto'"),
    (da.ones((4, 10)), dict(threads=0), ValueError, "threads must be"),
    (da.from_array(np.ma.masked_array(np.ones((4, 10)), mask=False)), {}, TypeError, "^array is a masked array"),
])
def test_refused_before_anything_is_computed(array, options, error, message):
    with pytest.raises(error, match=message):
        vortamel.dask.analyse(array, **options)
