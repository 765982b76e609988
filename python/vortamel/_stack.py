"""Many records at once: stacks of decays, one per pixel of an image."""

from __future__ import annotations

import numbers
import os
from typing import Any

import numpy as np
import numpy.typing as npt

from . import _vortamel
from ._options import input_options
from ._record import real_array

ANALYSED = _vortamel.ANALYSED
REFUSED = _vortamel.REFUSED


def default_threads() -> int:
    """The threads a call runs on when it names none: VORTAMEL_THREADS when
    set, else the cores this process may use (its affinity and its control
    group's CPU quota), by the program's own rule."""
    return _vortamel.default_threads(os.environ.get(_vortamel.THREADS_VARIABLE))


# The most threads a call takes: the C++ int that counts them.
MAX_THREADS = 2**31 - 1


def thread_count(threads: Any) -> int:
    """`threads` checked: a count from 1 to MAX_THREADS."""
    if not isinstance(threads, numbers.Integral) or isinstance(threads, bool) or not 1 <= threads <= MAX_THREADS:
        raise ValueError(f"threads must be a count of threads, 1 to {MAX_THREADS}, not {threads!r}")
    return int(threads)


def analyse_many(
    values: npt.ArrayLike,
    *,
    threads: int | None = None,
    full: bool = False,
    counts: bool = False,
    bin_width: float | str | None = None,
    background: float | str | None = None,
    start: int | str | None = None,
    end: int | None = None,
    rebin: int | str | None = None,
) -> dict[str, np.ndarray]:
    """Analyse every record of a stack, each row along the last axis.

    A (Y, X, T) photon-counting image is Y x X records of T bins. The loop
    runs in C++ with the GIL released, one record per thread at a time; each
    record is analysed as `analyse` analyses it, with the same bits for
    every number of threads. A refused record (no events, say) is marked in
    ``status`` and its statistics are NaN; it never stops the others. To
    learn why one was refused, call `analyse` on it.

    Parameters
    ----------
    values : array_like of real numbers, (..., T)
        The records, T > 0 bins each; converted to float64 once.
    threads : int, optional
        Threads to run on (default: ``VORTAMEL_THREADS`` when set, else
        the cores this process may use).
    full : bool
        Also return ``F``, the cumulative distribution of each record.
    counts, bin_width, background, start, end, rebin
        As for `analyse`, the same for every record.

    Returns
    -------
    dict of str to numpy.ndarray
        Of shape ``values.shape[:-1]``: one float64 array per statistic of
        the summary table (``total``, ``meanlife``, ``k_median``, ...,
        ``chi2_per_bin``, ``residual_max``, ``residual_max_bin``; with
        `bin_width` also ``bin_width_s``, ``meanlife_s``, ``k_*_per_s`` and
        ``tau_*_s``), NaN for a refused record; ``status`` (int8):
        ``ANALYSED`` (0) or ``REFUSED`` (1); with `full`, ``F`` of shape
        ``values.shape[:-1] + (417,)`` (float32, NaN when refused): F on
        the grid, F_0 = 0, as `Result.cumulative`.

    Raises
    ------
    TypeError
        `values` is not real (complex, strings, objects).
    ValueError
        `values` has no axis or no bins; `threads` is not a count of 1 or
        more, or `threads` is not given and ``VORTAMEL_THREADS`` is not a
        count from 1 to 4096; an option is out of range.
    """
    options = input_options(counts=counts, bin_width=bin_width, background=background, start=start, end=end,
                            rebin=rebin)
    a = real_array(values, "values")
    if a.ndim == 0:
        raise ValueError("values must have at least one axis, the bins of each record, not a scalar")
    if a.shape[-1] == 0:
        raise ValueError(f"values of shape {a.shape}: the last axis, the bins of each record, is empty")
    threads = default_threads() if threads is None else thread_count(threads)
    lead = a.shape[:-1]
    rows = np.ascontiguousarray(a, dtype=np.float64).reshape(-1, a.shape[-1])
    out = _vortamel.analyse_many(rows, options, threads, bool(full))
    return {key: v.reshape(lead + v.shape[1:]) for key, v in out.items()}
