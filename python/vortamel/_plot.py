"""Result.plot: the analysis drawn with matplotlib, imported only here."""

from __future__ import annotations

from typing import Any

import numpy as np


def _pyplot() -> Any:
    try:
        import matplotlib.pyplot as plt
    except ImportError as e:
        raise ImportError("Result.plot needs matplotlib (Debian: python3-matplotlib; pip: matplotlib)") from e
    return plt


def draw_distribution(result: Any, ax: Any) -> None:
    """F(k) with its error band on `ax`, the density on a twin axis; log k,
    in s^-1 when the bin width is known."""
    if result.k_per_s is not None:
        k, unit = result.k_per_s, "s$^{-1}$"
    else:
        k, unit = result.k, "bin$^{-1}$"
    F = result.F.astype(np.float64)
    ax.fill_between(k, F - result.F_err, F + result.F_err, color="C0", alpha=0.25, linewidth=0)
    ax.plot(k, F, color="C0")
    ax.set_xscale("log")
    ax.set_xlabel(f"k ({unit})")
    ax.set_ylabel("F(k)", color="C0")
    density = ax.twinx()
    density.plot(k, result.density, color="C3")
    density.set_ylabel("dF/dln k", color="C3")
    density.set_ylim(bottom=0)


def draw_decay(result: Any, counts: Any, residuals: Any) -> None:
    """The record's counts per bin and the decay its distribution implies
    (log scale), and their residuals below."""
    n = np.arange(result.observed.size)
    counts.plot(n, result.observed, ".", color="0.45", markersize=2, label="record")
    counts.plot(n, result.expected, color="C1", label="implied by the distribution")
    counts.set_yscale("log", nonpositive="mask")
    counts.set_ylabel("counts per bin")
    chi2 = result.summary["chi2_per_bin"]
    counts.legend(title=f"$\\chi^2$/bin = {chi2:.3g}", fontsize="small")
    counts.tick_params(labelbottom=False)
    residuals.plot(n, result.residual, color="0.3", linewidth=0.5)
    residuals.axhline(0, color="C1", linewidth=0.8)
    residuals.set_ylabel("residual")
    residuals.set_xlabel("bin")


def plot(result: Any, ax: Any = None) -> Any:
    """See Result.plot."""
    if ax is not None:
        draw_distribution(result, ax)
        return ax.figure
    plt = _pyplot()
    fig = plt.figure(figsize=(7, 8), layout="constrained")
    counts, residuals, distribution = fig.subplots(3, 1, height_ratios=[3, 1, 3])
    residuals.sharex(counts)
    draw_decay(result, counts, residuals)
    draw_distribution(result, distribution)
    fig.suptitle(result.name)
    return fig
