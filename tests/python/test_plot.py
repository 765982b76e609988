"""Result.plot draws the result's own arrays; without matplotlib it says
what is missing."""

from __future__ import annotations

import sys

import matplotlib
import numpy as np
import pytest

import vortamel
from conftest import GOLDEN

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)


@pytest.fixture(scope="module")
def result():
    """The phase function result alone: its band and error bars are drawn."""
    return vortamel.analyse(np.loadtxt(GOLDEN / "two_step.txt"), bin_width="1ns", refine=False)


def test_the_refined_distribution_takes_the_main_curves():
    r = vortamel.analyse(np.loadtxt(GOLDEN / "two_step.txt"), bin_width="1ns")
    fig = r.plot()
    counts, residuals, distribution, density = fig.axes
    assert np.array_equal(counts.lines[1].get_ydata(), r.refined.expected)
    assert np.array_equal(residuals.lines[0].get_ydata(), r.refined.residual)
    thin, main = distribution.lines
    assert np.array_equal(thin.get_ydata(), r.F) and np.array_equal(main.get_ydata(), r.refined.F)
    assert thin.get_linewidth() < main.get_linewidth()
    assert not distribution.collections   # no band of the phase function's F
    assert np.array_equal(density.lines[1].get_ydata(), r.refined.density)
    assert density.get_ylim()[1] >= np.nanmax(r.refined.density)
    plt.close(fig)


def test_on_given_axes_the_distribution(result):
    fig, ax = plt.subplots()
    assert result.plot(ax) is fig
    assert ax.get_xscale() == "log"
    (F,) = ax.lines
    assert np.array_equal(F.get_xdata(), result.k_per_s) and np.array_equal(F.get_ydata(), result.F)
    band = ax.collections[0].get_paths()[0].vertices[:, 1]
    assert np.isclose(band.max(), (result.F + result.F_err).max())
    twin = [a for a in fig.axes if a is not ax]
    assert len(twin) == 1 and np.array_equal(twin[0].lines[0].get_ydata(), result.density)
    plt.close(fig)


def test_a_figure_of_the_decay_and_the_distribution(result, tmp_path):
    fig = result.plot()
    counts, residuals, distribution, density = fig.axes
    observed, expected = counts.lines
    assert np.array_equal(observed.get_ydata(), result.observed)
    assert np.array_equal(expected.get_ydata(), result.expected)
    assert counts.get_yscale() == "log"
    assert np.array_equal(residuals.lines[0].get_ydata(), result.residual)
    assert np.array_equal(distribution.lines[0].get_ydata(), result.F)
    assert np.array_equal(density.lines[0].get_ydata(), result.density)
    # The rates where the distribution is, as the command line's figure shows them.
    lo, hi = distribution.get_xlim()
    assert lo < result.summary["k_q10_per_s"] < result.summary["k_q90_per_s"] < hi
    assert result.k_per_s[0] <= lo and hi <= result.k_per_s[-1] and hi / lo < 1e4
    # The density's error bars are F_err / (2 window) tall, and the axis holds them.
    bars = density.collections[-1].get_segments()
    heights = sorted(round(float(s[1][1] - s[0][1]), 12) for s in bars if s[0][0] == s[1][0])
    assert set(heights) <= {round(float(h), 12) for h in result.F_err / result.window}
    assert density.get_ylim()[1] >= max(s[1][1] for s in bars)
    assert residuals.get_xlabel() == "time (\u00b5s)"   # 4000 bins of 1 ns
    fig.savefig(tmp_path / "r.png")
    assert (tmp_path / "r.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    plt.close(fig)


def test_without_matplotlib(result, monkeypatch):
    for name in [m for m in sys.modules if m == "matplotlib" or m.startswith("matplotlib.")]:
        monkeypatch.delitem(sys.modules, name)
    monkeypatch.setitem(sys.modules, "matplotlib", None)   # import matplotlib now fails
    with pytest.raises(ImportError, match="Result.plot needs matplotlib"):
        result.plot()
