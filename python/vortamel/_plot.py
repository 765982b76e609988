"""Result.plot: the analysis drawn with matplotlib, imported only here.

The panels are those of the command line's figure (``--plot``): the record's
counts per bin with the decay its distribution implies and the residuals
beneath; F(k) with its error band and the density with its error bars
against k, the lifetime 1/k on the top axis; in physical units when the bin
width is known. The range of rates, the density's error bars and the units
of time are the figure's own (report/plot_ranges.h, through the module).
With a refined distribution, as in the figure, its F, density and implied
decay are the main curves and the phase function's F and density are thin
lines beneath, without their band and bars.
"""

from __future__ import annotations

import os
from typing import Any

import numpy as np

from . import _vortamel

# Error bars on every BAR_EVERY-th row, counted from the row of the largest
# density, so that they stay apart (the rows lie 0.0245 apart in ln k).
BAR_EVERY = 8
# The residual strip's lines, in Poisson errors.
RESIDUAL_LINES = 2
# The phase function's curves beside a refined distribution.
THIN_LINE = 0.6


def _pyplot() -> Any:
    try:
        import matplotlib.pyplot as plt
    except ImportError as e:
        raise ImportError("Result.plot needs matplotlib (Debian: python3-matplotlib; pip: matplotlib)") from e
    return plt


def draw_distribution(result: Any, ax: Any) -> None:
    """F(k) with its error band on `ax`, the density with its error bars on
    a twin axis, the lifetime on the top axis; log k, in s^-1 when the bin
    width is known."""
    physical = result.k_per_s is not None
    k = result.k_per_s if physical else result.k
    lo, hi = result._analysed.shown_rates()
    F = result.F.astype(np.float64)
    refined = result.refined
    if refined is None:
        ax.fill_between(k, F - result.F_err, F + result.F_err, color="C0", alpha=0.25, linewidth=0,
                        label="\u00b1 error of F")
        ax.plot(k, F, color="C0", label="F(k)")
    else:
        ax.plot(k, F, color="C0", linewidth=THIN_LINE, label="F(k), phase function")
        ax.plot(k, refined.F, color="C0", label="F(k), refined")
    ax.set_xscale("log")
    ax.set_xlim(lo, hi)
    ax.set_ylim(0, 1)
    ax.set_xlabel("rate constant k (s$^{-1}$)" if physical else "rate constant k (bin$^{-1}$)")
    ax.set_ylabel("F(k)", color="C0")

    density = ax.twinx()
    shown = (k >= lo) & (k <= hi)
    rows = np.flatnonzero(shown)
    if refined is not None:
        density.plot(k, result.density, color="C2", linewidth=THIN_LINE, label="dF/d ln k, phase function")
        density.plot(k, refined.density, color="C2", label="dF/d ln k, refined")
        if rows.size:
            top = max(np.nanmax(result.density[rows]), np.nanmax(refined.density[rows]))
            density.set_ylim(0, top * 1.05 if top > 0 else 0.01)
    else:
        density.plot(k, result.density, color="C2", label="dF/d ln k")
    error = result._analysed.density_error
    if rows.size and refined is None:
        mode = rows[np.argmax(result.density[rows])]
        bars = rows[(rows - mode) % BAR_EVERY == 0]
        x = k[bars]
        density.errorbar(x, result.density[bars], yerr=error[bars],
                         xerr=[x - x * np.exp(-result.lnk_err[bars]), x * np.exp(result.lnk_err[bars]) - x],
                         fmt=".", color="C2", markersize=3, linewidth=0.6)
        top = np.nanmax((result.density + error)[rows])
        density.set_ylim(0, top * 1.05 if top > 0 else 0.01)
    density.set_ylabel("dF/d ln k", color="C2")

    name, size = _vortamel.time_unit_around(1 / np.sqrt(lo * hi)) if physical else ("bins", 1.0)

    def lifetime(x: np.ndarray) -> np.ndarray:   # its own inverse; 0 and inf at the log axis's edges
        with np.errstate(divide="ignore"):
            return 1 / (x * size)

    top_axis = ax.secondary_xaxis("top", functions=(lifetime, lifetime))
    top_axis.set_xlabel(f"lifetime \u03c4 = 1/k ({name})")
    lines, labels = ax.get_legend_handles_labels()
    more, more_labels = density.get_legend_handles_labels()
    ax.legend(lines + more, labels + more_labels, loc="upper left", fontsize="small")


def draw_decay(result: Any, counts: Any, residuals: Any) -> None:
    """The record's counts per bin and the decay its distribution implies
    (log scale), and their residuals below; time in physical units when the
    bin width is known."""
    n = np.arange(result.observed.size)
    if result.bin_width is not None:
        name, size = _vortamel.time_unit_for(n.size * result.bin_width)
        t, label = n * (result.bin_width / size), f"time ({name})"
    else:
        t, label = n, "time (bins)"
    refined = result.refined
    expected = result.expected if refined is None else refined.expected
    counts.plot(t, result.observed, ".", color="0.2", markersize=2, label="counts")
    counts.plot(t, expected, color="C1", label="implied decay" if refined is None else "implied decay, refined")
    counts.set_yscale("log", nonpositive="mask")
    counts.set_ylabel("counts per bin")
    chi2 = result.summary["chi2_per_bin"] if refined is None else refined.fit["chi2_per_bin"]
    counts.legend(title=f"$\\chi^2$/bin = {chi2:.3g}", fontsize="small")
    counts.tick_params(labelbottom=False)
    residuals.plot(t, result.residual if refined is None else refined.residual, color="0.3", linewidth=0.5)
    residuals.axhline(0, color="C1", linewidth=0.8)
    for y in (-RESIDUAL_LINES, RESIDUAL_LINES):
        residuals.axhline(y, color="0.6", linewidth=0.6, linestyle="--")
    residuals.set_ylabel("(O\u2212E)/\u03c3")
    residuals.set_xlabel(label)


def plot(result: Any, ax: Any = None) -> Any:
    """See Result.plot."""
    if ax is not None:
        draw_distribution(result, ax)
        return ax.figure
    plt = _pyplot()
    fig = plt.figure(figsize=(7, 8.5), layout="constrained")
    counts, residuals, distribution = fig.subplots(3, 1, height_ratios=[3, 1, 3])
    residuals.sharex(counts)
    draw_decay(result, counts, residuals)
    draw_distribution(result, distribution)
    fig.suptitle(os.path.basename(result.name))
    return fig
