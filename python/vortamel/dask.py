"""`analyse_many` over Dask arrays: each block of records analysed where it
lies, on any scheduler (threads, processes, a `distributed` cluster)."""

from __future__ import annotations

import os
from typing import Any

import dask.array as da
import numpy as np
import numpy.typing as npt

from . import _vortamel
from ._options import input_options
from ._record import irf_path
from ._result import resampling
from ._stack import analyse_rows, axis_named, bins_axis, stack_response, thread_count


def _block(block: np.ndarray, *, keys: list[str], threads: int, full: bool, options: dict, bootstrap: int,
           seed: int, response: tuple[np.ndarray, str] | None) -> np.ndarray:
    """One block analysed, its bins along the last axis, through the
    response (its counts and name, measured again here as they were when
    read) when one is given: its statistics, the status and F side by side
    along a last axis (float64 holds each of them exactly). Its refusals
    never raise: a block of empty pixels is no fault of the options."""
    measured = None if response is None else _vortamel.response_of_counts(*response)
    out = analyse_rows(block, block.ndim - 1, threads, full, input_options(**options), bootstrap=bootstrap, seed=seed,
                       response=measured)
    parts = [out[k][..., None] for k in keys] + [out["status"][..., None]]
    if full:
        parts.append(out["F"])
    return np.concatenate(parts, axis=-1, dtype=np.float64)


def analyse(
    array: Any,
    *,
    axis: int = -1,
    threads: int = 1,
    full: bool = False,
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
) -> dict[str, da.Array]:
    """`vortamel.analyse_many` over a Dask array, lazily.

    Each block is analysed by one task (``map_blocks``); the outputs are
    slices of one array of the blocks' results, so computing several of them
    together (``dask.compute(*out.values())``) analyses each block once.

    Parameters
    ----------
    array : dask.array.Array or array_like
        The records along `axis`, which must be one chunk: a record is never
        split between blocks. Rechunk first when it is not
        (``array.rechunk({axis: -1})``); this function does not, because
        merging chunks can multiply a block's memory without notice.
    axis : int
        The axis of the bins (default -1, the last; 0 for a stack of pages
        (T, Y, X)).
    threads : int
        Threads of each task (default 1: the scheduler's workers share out
        the blocks; more suits a scheduler with one task per machine).
    full, bootstrap, seed, counts, bin_width, background, start, end, rebin, irf, irf_column
        As for `vortamel.analyse_many`: a record's bands are the same
        whichever block holds it. A response's file is read now, once; its
        counts go with each task.

    Returns
    -------
    dict of str to dask.array.Array
        The keys, shapes and dtypes of `vortamel.analyse_many` but
        ``reason`` and ``reasons``, each chunked as ``array`` without
        `axis` (``F``: with one chunk of 417). Refused records are marked
        in ``status`` and never raise, whatever their number: call
        `vortamel.analyse_many` on a block to learn why.

    Raises
    ------
    RecordError
        The response is refused, or spans other bins than the records.
    TypeError
        `array` is not real.
    ValueError
        `array` has no axis, `axis` is not one of them, or has no bins or
        several chunks; an option, `threads`, `bootstrap` or `seed` is out
        of range.
    """
    options = dict(counts=counts, bin_width=bin_width, background=background, start=start, end=end, rebin=rebin)
    # A bad option is told now, not when computed; the response is read now.
    core_options = input_options(**options, irf=irf_path(irf), irf_column=irf_column)
    threads = thread_count(threads)
    bootstrap, seed = resampling(bootstrap, seed, True)
    array = da.asarray(array)
    if np.ma.isMaskedArray(array._meta):
        raise TypeError("array is a masked array, whose mask would not be applied: give array.map_blocks("
                        "np.ma.filled) with the records to analyse, or leave the masked ones out")
    if array.dtype.kind not in "iuf":
        raise TypeError(f"array must hold real numbers, not {array.dtype}")
    if array.ndim == 0:
        raise ValueError("array must have at least one axis, the bins of each record, not a scalar")
    bins = bins_axis(axis, array.ndim, "array")
    named = axis_named(bins, array.ndim)
    if array.shape[bins] == 0:
        raise ValueError(f"array of shape {array.shape}: {named}, the bins of each record, is empty")
    if array.numblocks[bins] != 1:
        raise ValueError(f"array: {named}, the bins of each record, is in {array.numblocks[bins]} chunks; "
                         f"a record must lie in one: array.rechunk({{{axis}: -1}})")
    response = stack_response(irf, core_options, array.shape[bins])
    array = da.moveaxis(array, bins, -1)
    keys = _vortamel.statistics(core_options, response is not None)
    width = len(keys) + 1 + (_vortamel.CUMUL if full else 0)
    stacked = da.map_blocks(_block, array, keys=keys, threads=threads, full=full, options=options,
                            bootstrap=bootstrap, seed=seed,
                            response=None if response is None else (response.counts, response.name),
                            dtype=np.float64, chunks=array.chunks[:-1] + ((width,),),
                            meta=np.empty((0,) * array.ndim))
    out = {k: stacked[(Ellipsis, i)] for i, k in enumerate(keys)}
    out["status"] = stacked[(Ellipsis, len(keys))].astype(np.int8)
    if full:
        out["F"] = stacked[(Ellipsis, slice(len(keys) + 1, None))].astype(np.float32)
    return out
