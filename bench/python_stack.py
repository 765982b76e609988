"""Records per second of the Python package on a photon-counting image.

    VENV/bin/python bench/python_stack.py [--repeat N] [--loop-records N] [--no-dask]

On one 64 x 64 x 1024 stack of counts, side by side in one run, N times each
(medians): vortamel.analyse_many on all usable cores and on one thread, with
and without the refined distribution (refine=False), and the share of the
throughput that refinement keeps; on all cores, an image of the same
lifetimes recorded through an instrument response from before its rise,
analysed through it (irf=); a
Python loop of vortamel.analyse over the first --loop-records pixels (the
loop's rate does not depend on how many); vortamel.dask.analyse on a
distributed.LocalCluster of 1, 2 and 4 worker processes, each of one thread
and each of an equal share of the cores (blocks of 8 x 8 pixels, one thread
per block; --no-dask leaves them out). Every Dask result is checked against
analyse_many's.
"""

from __future__ import annotations

import argparse
import os
import statistics
import time

import dask
import dask.array as da
import numpy as np
from distributed import Client, LocalCluster

import vortamel
import vortamel.dask

SIDE, BINS = 64, 1024
OPTIONS = dict(counts=True, bin_width="16ps", start="peak", background="tail:100")


def stack() -> np.ndarray:
    rng = np.random.default_rng(1)
    tau = rng.uniform(50, 250, (SIDE, SIDE, 1))
    t = np.arange(BINS) - 20
    mean = 150 * np.clip((t + 20) / 20, 0, 1) * np.exp(-np.maximum(t, 0) / tau) + 2
    return rng.poisson(mean).astype(np.uint16)


# The response: a Gaussian of FWHM 6 bins at bin 60 over 1 count of baseline.
RESPONSE_PEAK, RESPONSE_FWHM = 60, 6.0


def response() -> np.ndarray:
    sigma = RESPONSE_FWHM / (2 * np.sqrt(2 * np.log(2)))
    return 1e4 * np.exp(-0.5 * ((np.arange(BINS) - RESPONSE_PEAK) / sigma) ** 2) + 1


def stack_through(irf: np.ndarray) -> np.ndarray:
    """The stack's lifetimes, each decay convolved with the response (less its baseline)."""
    rng = np.random.default_rng(1)
    tau = rng.uniform(50, 250, (SIDE * SIDE, 1))
    shape = (irf - 1) / (irf - 1).sum()
    t = np.arange(BINS)
    decays = np.fft.irfft(np.fft.rfft(shape, 2 * BINS) * np.fft.rfft(np.exp(-t / tau) / tau, 2 * BINS), 2 * BINS)
    mean = 3e4 * np.maximum(decays[:, :BINS], 0) + 2
    return rng.poisson(mean).astype(np.uint16).reshape(SIDE, SIDE, BINS)


def median_seconds(run, repeat: int) -> float:
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        run()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def report(what: str, records: int, seconds: float, base: float | None = None) -> float:
    rate = records / seconds
    versus = f"  {rate / base:6.1f} x the loop" if base else ""
    print(f"{what:<46} {seconds:8.3f} s  {rate:9.1f} records/s{versus}", flush=True)
    return rate


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--loop-records", type=int, default=512)
    parser.add_argument("--no-dask", action="store_true")
    args = parser.parse_args()
    image = stack()
    records = SIDE * SIDE
    cores = len(os.sched_getaffinity(0))
    print(f"{SIDE} x {SIDE} x {BINS} stack, {cores} usable cores, medians of {args.repeat} runs")

    pixels = image.reshape(-1, BINS)[: args.loop_records]
    loop = report(f"loop of analyse, {len(pixels)} pixels, 1 thread", len(pixels),
                  median_seconds(lambda: [vortamel.analyse(p, **OPTIONS) for p in pixels], args.repeat))
    kept = []
    for threads in (1, cores):
        rates = [report(f"analyse_many, {threads} thread(s){'' if refine else ', refine=False'}", records,
                        median_seconds(lambda: vortamel.analyse_many(image, threads=threads, refine=refine,
                                                                     **OPTIONS), args.repeat), loop)
                 for refine in (True, False)]
        kept.append(f"{rates[0] / rates[1]:.2f} on {threads} thread(s)")
    print(f"refinement keeps {' and '.join(kept)} of the throughput without it")
    irf, through = response(), stack_through(response())
    first_row = vortamel.analyse_many(through[0], threads=cores, counts=True, bin_width="16ps", irf=irf)
    assert (first_row["status"] == vortamel.ANALYSED).all() and not np.isnan(first_row["irf_shift_bins"]).any()
    report(f"analyse_many, {cores} thread(s), irf=", records,
           median_seconds(lambda: vortamel.analyse_many(through, threads=cores, counts=True, bin_width="16ps",
                                                        irf=irf), args.repeat), loop)
    want = vortamel.analyse_many(image, **OPTIONS)
    if args.no_dask:
        return

    for workers in (1, 2, 4):
        for threads in sorted({1, max(1, cores // workers)}):
            with LocalCluster(n_workers=workers, processes=True, threads_per_worker=threads,
                              dashboard_address=None) as cluster, Client(cluster):
                lazy = vortamel.dask.analyse(da.from_array(image, chunks=(8, 8, -1)), **OPTIONS)
                got = dict(zip(lazy, dask.compute(*lazy.values())))   # the workers warmed up
                assert all(np.array_equal(got[k], want[k], equal_nan=True) for k in want)
                seconds = median_seconds(lambda: dask.compute(*lazy.values()), args.repeat)
            report(f"dask, {workers} worker process(es) x {threads} thread(s)", records, seconds, loop)


if __name__ == "__main__":
    main()
