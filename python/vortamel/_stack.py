"""Many records at once: stacks of decays, one per pixel of an image."""

from __future__ import annotations

import numbers
import os
from typing import Any

import numpy as np
import numpy.typing as npt

from . import _vortamel
from ._options import input_options
from ._record import RecordError, irf_path, real_array, response_of
from ._result import resampling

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


def bins_axis(axis: Any, ndim: int, name: str) -> int:
    """`axis` checked against an array of `ndim` axes: an integer from -ndim
    to ndim - 1; the axis from 0."""
    if not isinstance(axis, numbers.Integral) or isinstance(axis, bool):
        raise TypeError(f"axis must be an integer, not {type(axis).__name__}")
    if not -ndim <= axis < ndim:
        raise ValueError(f"axis {axis} is out of range for {name} of {ndim} axes")
    return int(axis) % ndim


def axis_named(axis: int, ndim: int) -> str:
    """The bins' axis as messages name it."""
    return "the last axis" if axis == ndim - 1 else f"axis {axis}"


def stack_response(irf: Any, options: Any, bins: int) -> _vortamel.Response | None:
    """The one response of every record of a stack, of `bins` bins each
    (`response_of`); RecordError when it spans other bins, which would
    refuse each record for it."""
    response = response_of(irf, options)
    if response is not None and response.counts.size != bins:
        raise RecordError(f"{response.name}: holds {response.counts.size} bins, each record {bins}: a response is "
                          "recorded over the same channels as the decays")
    return response


def analyse_rows(a: np.ndarray, axis: int, threads: int, full: bool, options: Any,
                 refine: bool = True, discrete: bool = True, bootstrap: int = 0,
                 seed: int = _vortamel.DEFAULT_SEED, response: _vortamel.Response | None = None) -> dict[str, Any]:
    """The records of `a` (checked, `axis` from 0; `bootstrap` and `seed`
    by `resampling`) analysed, each through `response` when one is given:
    the C++ loop's arrays in the shape of `a` without `axis`."""
    if a.shape[axis] == 0:
        raise ValueError(f"values of shape {a.shape}: {axis_named(axis, a.ndim)}, the bins of each record, "
                         "is empty")
    a = np.moveaxis(a, axis, -1)
    lead = a.shape[:-1]
    rows = np.ascontiguousarray(a, dtype=np.float64).reshape(-1, a.shape[-1])
    out = _vortamel.analyse_many(rows, options, threads, bool(full), bool(refine), bool(discrete), bootstrap, seed,
                                 response)
    return {key: v if key == "reasons" else v.reshape(lead + v.shape[1:]) for key, v in out.items()}


def analyse_many(
    values: npt.ArrayLike,
    *,
    axis: int = -1,
    threads: int | None = None,
    full: bool = False,
    refine: bool = True,
    discrete: bool = True,
    bootstrap: int = 0,
    seed: int | None = None,
    counts: bool = False,
    bin_width: float | str | None = None,
    background: float | str | None = None,
    start: int | str | None = None,
    end: int | None = None,
    rebin: int | str | None = None,
    irf: str | os.PathLike | npt.ArrayLike | None = None,
    irf_column: int | str | None = None,
) -> dict[str, Any]:
    """Analyse every record of a stack, each row along the bins' axis.

    A (Y, X, T) photon-counting image is Y x X records of T bins; a stack
    of TIFF pages (T, Y, X) is the same with ``axis=0``. The loop runs in
    C++ with the GIL released, one record per thread at a time; each record
    is analysed as `analyse` analyses it, with the same bits for every
    number of threads. A refused record (no events, say) is marked in
    ``status``, its statistics are NaN and its message is kept; it never
    stops the others. When no record is analysed and every one was refused
    with the same message (an option wrong for all of them: a `start` past
    every record's end), the call raises that message once instead.

    Parameters
    ----------
    values : array_like of real numbers
        The records, T > 0 bins each along `axis`; converted to float64
        once.
    axis : int
        The axis of the bins (default -1, the last); negative counts from
        the end.
    threads : int, optional
        Threads to run on (default: ``VORTAMEL_THREADS`` when set, else
        the cores this process may use).
    full : bool
        Also return ``F``, the cumulative distribution of each record.
    refine : bool
        Also make each record's refined distribution (as `analyse` does):
        its statistics are the ``refined_*`` arrays; without it they are NaN
        and the call is several times faster.
    discrete : bool
        Also fit one to three exponentials to each record (as `analyse`
        does): the best model's ``discrete_*`` arrays; without it they are
        NaN and the call is faster still.
    bootstrap : int
        Resamples for each record's bands (0: none), as for `analyse`: the
        ``refined_k_median_q05``, ``refined_k_median_q95`` arrays (with
        `bin_width` also ``refined_tau_median_s_q05`` and ``_q95``), NaN
        without. Each record's resamples run on its own thread.
    seed : int, optional
        The resamples' seed (default: `analyse`'s fixed one), the same for
        every record, as the command line takes ``--seed`` for each record
        it is given: a record gives the bits `analyse` gives it with this
        seed, wherever it lies in the stack.
    counts, bin_width, background, start, end, rebin
        As for `analyse`, the same for every record.
    irf : str, os.PathLike or array_like of counts per bin, optional
        One instrument response for every record, over the same T bins (a
        file is read as `read_record` reads one): each record is analysed
        as ``analyse(record, irf=irf, ...)`` analyses it.
    irf_column : int or str, optional
        The response file's column, by number or name (default: as the
        reader finds one).

    Returns
    -------
    dict of str to numpy.ndarray (``reasons``: list of str)
        Of the shape of `values` without `axis`: one float64 array per
        statistic of the summary table (``total``, ``meanlife``,
        ``k_median``, ..., ``chi2_per_bin``, ``residual_max``,
        ``residual_max_bin``, ``first_bin``, ``last_bin`` (the bins
        analysed, as the record's own), ``background_per_bin`` (NaN
        without a background), then the refined distribution's
        ``refined_k_median``, ..., ``refined_chi2_per_bin``,
        ``refined_iterations``; with `bin_width` also ``bin_width_s``,
        ``meanlife_s``, ``k_*_per_s`` and ``tau_*_s``; with `irf` then
        ``irf_fwhm_bins``, ``irf_shift_bins``, ``irf_background``,
        ``irf_tail_start``, and with `bin_width` ``irf_fwhm_s``, NaN where
        the decay was not fitted through the response), NaN for a refused
        record; ``status`` (int8): ``ANALYSED`` (0) or ``REFUSED`` (1);
        ``reason`` (int32): a refused record's message as an index into
        ``reasons``, -1 for an analysed one; ``reasons``: the distinct
        messages, in the order of the records that first gave them (so
        ``reasons[reason[i, j]]`` is why pixel (i, j) was refused); with
        `full`, ``F`` of that shape + ``(417,)`` (float32, NaN when
        refused): F on the grid, F_0 = 0, as `Result.cumulative`.

    Raises
    ------
    RecordError
        Every record was refused, all with one message (records of another
        shape are kept: the message of each is in ``reasons``); the response
        is refused, or spans other bins than the records.
    TypeError
        `values` is not real (complex, strings, objects); `axis` is not an
        integer.
    ValueError
        `values` has no axis, `axis` is not one of its axes, or has no
        bins; `threads` is not a count of 1 or more, or `threads` is not
        given and ``VORTAMEL_THREADS`` is not a count from 1 to 4096; an
        option, `bootstrap` or `seed` is out of range, or `bootstrap` is
        given with ``refine=False``.
    """
    options = input_options(counts=counts, bin_width=bin_width, background=background, start=start, end=end,
                            rebin=rebin, irf=irf_path(irf), irf_column=irf_column)
    a = real_array(values, "values")
    if a.ndim == 0:
        raise ValueError("values must have at least one axis, the bins of each record, not a scalar")
    axis = bins_axis(axis, a.ndim, "values")
    threads = default_threads() if threads is None else thread_count(threads)
    bootstrap, seed = resampling(bootstrap, seed, refine)
    response = stack_response(irf, options, a.shape[axis])
    out = analyse_rows(a, axis, threads, full, options, refine, discrete, bootstrap, seed, response)
    if out["status"].size > 0 and (out["status"] == REFUSED).all() and len(out["reasons"]) == 1:
        many = out["status"].size
        raise RecordError(out["reasons"][0] + (f" (each of the {many} records)" if many > 1 else ""))
    return out
