"""A photon-counting lifetime image analysed pixel by pixel.

Makes a synthetic image of 64 x 64 pixels (or --side N) of 1024 bins of 16 ps: a disc of
long lifetime (3 ns) in a field of short lifetime (0.8 ns), with a rising
edge, a flat background and Poisson noise, and a few empty pixels. Analyses
it with vortamel.analyse_many on every core, and again with
vortamel.dask.analyse on a local cluster of two worker processes; checks
that both give the same numbers and writes a map of the median lifetime
(photon_image.png, or the path given).

    VENV/bin/python examples/photon_image.py [--side N] [OUTPUT.png]     (VENV: where vortamel is installed)
"""

from __future__ import annotations

import argparse
import os
import sys
import time

import dask
import dask.array as da
import matplotlib
import numpy as np
from distributed import Client, LocalCluster

import vortamel
import vortamel.dask

BINS = 1024
BIN_WIDTH = 16e-12               # s
RISE = 40                        # bins of the rising edge, before the peak
TAU_DISC, TAU_FIELD = 3e-9, 0.8e-9
PEAK_COUNTS, BACKGROUND = 120.0, 2.0
OPTIONS = dict(counts=True, bin_width=BIN_WIDTH, start="peak", background="tail:100")


# The disc's centre (x, y) and radius, in shares of the side.
DISC = (0.625, 0.44, 0.25)


def synthetic_image(rng: np.random.Generator, side: int) -> np.ndarray:
    """Counts per bin, (side, side, BINS)."""
    y, x = np.mgrid[:side, :side]
    cx, cy, r = (share * side for share in DISC)
    disc = (x - cx) ** 2 + (y - cy) ** 2 < r ** 2
    tau_bins = np.where(disc, TAU_DISC, TAU_FIELD)[..., None] / BIN_WIDTH
    t = np.arange(BINS) - RISE
    edge = np.clip((t + RISE) / RISE, 0, 1)
    mean = PEAK_COUNTS * edge * np.exp(-np.maximum(t, 0) / tau_bins) + BACKGROUND
    image = rng.poisson(mean).astype(np.uint16)
    image[rng.integers(0, side, 5), rng.integers(0, side, 5)] = 0     # dead pixels
    return image, disc


def main(output: str, side: int) -> None:
    image, disc = synthetic_image(np.random.default_rng(2024), side)
    cores = len(os.sched_getaffinity(0))

    t0 = time.perf_counter()
    many = vortamel.analyse_many(image, **OPTIONS)
    t_many = time.perf_counter() - t0
    refused = int((many["status"] == vortamel.REFUSED).sum())
    print(f"analyse_many: {image.shape[0] * image.shape[1]} pixels in {t_many:.1f} s on {cores} threads, "
          f"{refused} refused")

    # Two worker processes sharing the cores; blocks of 8 x 8 pixels (64 of the whole image), enough to keep
    # every thread busy.
    with LocalCluster(n_workers=2, processes=True, threads_per_worker=max(1, cores // 2),
                      dashboard_address=None) as cluster, Client(cluster):
        lazy = vortamel.dask.analyse(da.from_array(image, chunks=(8, 8, -1)), **OPTIONS)
        t0 = time.perf_counter()
        on_dask = dict(zip(lazy, dask.compute(*lazy.values())))
        t_dask = time.perf_counter() - t0
    print(f"vortamel.dask: {t_dask:.1f} s on 2 worker processes")
    for key, value in on_dask.items():   # every array but analyse_many's reasons of refusal
        if not np.array_equal(value, many[key], equal_nan=True):
            sys.exit(f"photon_image: {key} differs between analyse_many and vortamel.dask")
    print(f"the {len(on_dask)} arrays agree bit for bit")

    tau_ns = many["tau_median_s"] * 1e9
    print(f"median lifetime: disc {np.nanmedian(tau_ns[disc]):.2f} ns, field {np.nanmedian(tau_ns[~disc]):.2f} ns")

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(5, 4.2), layout="constrained")
    shown = ax.imshow(np.ma.masked_invalid(tau_ns), cmap="viridis")
    fig.colorbar(shown, ax=ax, label="median lifetime 1/k_median (ns)")
    ax.set_title(f"{refused} empty pixels refused (white)")
    fig.savefig(output, dpi=100)
    print(f"wrote {output}")


if __name__ == "__main__":
    arguments = argparse.ArgumentParser(description="A photon-counting lifetime image analysed pixel by pixel.")
    arguments.add_argument("output", nargs="?", default="photon_image.png", help="the map's PNG file")
    arguments.add_argument("--side", type=int, default=64, help="pixels a side (default 64)")
    given = arguments.parse_args()
    main(given.output, given.side)
