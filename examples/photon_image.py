"""A photon-counting lifetime image analysed pixel by pixel.

Makes a synthetic image of 64 x 64 pixels of 1024 bins of 16 ps: a disc of
long lifetime (3 ns) in a field of short lifetime (0.8 ns), with a rising
edge, a flat background and Poisson noise, and a few empty pixels. Analyses
it with vortamel.analyse_many on every core, and again with
vortamel.dask.analyse on a local cluster of two worker processes; checks
that both give the same numbers and writes a map of the median lifetime
(photon_image.png, or the path given).

    VENV/bin/python examples/photon_image.py [OUTPUT.png]     (VENV: where vortamel is installed)
"""

from __future__ import annotations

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

SIDE, BINS = 64, 1024
BIN_WIDTH = 16e-12               # s
RISE = 40                        # bins of the rising edge, before the peak
TAU_DISC, TAU_FIELD = 3e-9, 0.8e-9
PEAK_COUNTS, BACKGROUND = 120.0, 2.0
OPTIONS = dict(counts=True, bin_width=BIN_WIDTH, start="peak", background="tail:100")


def synthetic_image(rng: np.random.Generator) -> np.ndarray:
    """Counts per bin, (SIDE, SIDE, BINS)."""
    y, x = np.mgrid[:SIDE, :SIDE]
    disc = (x - 40) ** 2 + (y - 28) ** 2 < 16 ** 2
    tau_bins = np.where(disc, TAU_DISC, TAU_FIELD)[..., None] / BIN_WIDTH
    t = np.arange(BINS) - RISE
    edge = np.clip((t + RISE) / RISE, 0, 1)
    mean = PEAK_COUNTS * edge * np.exp(-np.maximum(t, 0) / tau_bins) + BACKGROUND
    image = rng.poisson(mean).astype(np.uint16)
    image[rng.integers(0, SIDE, 5), rng.integers(0, SIDE, 5)] = 0     # dead pixels
    return image


def main(output: str) -> None:
    image = synthetic_image(np.random.default_rng(2024))
    cores = len(os.sched_getaffinity(0))

    t0 = time.perf_counter()
    many = vortamel.analyse_many(image, **OPTIONS)
    t_many = time.perf_counter() - t0
    refused = int((many["status"] == vortamel.REFUSED).sum())
    print(f"analyse_many: {image.shape[0] * image.shape[1]} pixels in {t_many:.1f} s on {cores} threads, "
          f"{refused} refused")

    # Two worker processes sharing the cores; 64 blocks of 8 x 8 pixels, enough to keep every thread busy.
    with LocalCluster(n_workers=2, processes=True, threads_per_worker=max(1, cores // 2),
                      dashboard_address=None) as cluster, Client(cluster):
        lazy = vortamel.dask.analyse(da.from_array(image, chunks=(8, 8, -1)), **OPTIONS)
        t0 = time.perf_counter()
        on_dask = dict(zip(lazy, dask.compute(*lazy.values())))
        t_dask = time.perf_counter() - t0
    print(f"vortamel.dask: {t_dask:.1f} s on 2 worker processes")
    for key, value in many.items():
        if not np.array_equal(value, on_dask[key], equal_nan=True):
            sys.exit(f"photon_image: {key} differs between analyse_many and vortamel.dask")
    print(f"the {len(many)} arrays agree bit for bit")

    tau_ns = many["tau_median_s"] * 1e9
    print(f"median lifetime: disc {np.nanmedian(tau_ns[20:36, 32:48]):.2f} ns, "
          f"field {np.nanmedian(tau_ns[50:, :16]):.2f} ns")

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(5, 4.2), layout="constrained")
    shown = ax.imshow(np.ma.masked_invalid(tau_ns), cmap="viridis")
    fig.colorbar(shown, ax=ax, label="median lifetime 1/k_median (ns)")
    ax.set_title(f"{refused} empty pixels refused (white)")
    fig.savefig(output, dpi=100)
    print(f"wrote {output}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "photon_image.png")
