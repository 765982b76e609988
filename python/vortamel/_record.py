"""Decay records: read from files as the command line reads them."""

from __future__ import annotations

import math
import os
from typing import Any, Sequence

import numpy as np
import numpy.typing as npt

from . import _vortamel
from ._options import input_options


class RecordError(ValueError):
    """A record refused: the message is the program's, naming the file (or
    the values) and what is wrong."""


def _none_if_nan(x: float) -> float | None:
    return None if math.isnan(x) else x


def real_array(values: Any, name: str) -> np.ndarray:
    """`values` as an array of real numbers (any integer or floating dtype),
    not yet converted; TypeError or ValueError naming the argument. A masked
    array is refused: its mask is per value, a record is analysed or refused
    whole, and the values under the mask would be analysed as they are."""
    if np.ma.isMaskedArray(values):
        raise TypeError(f"{name} is a masked array, whose mask would not be applied: give "
                        f"{name}.filled(...) with the records to analyse, or leave the masked ones out")
    try:
        a = np.asarray(values)
    except ValueError as e:   # ragged nested sequences
        raise ValueError(f"{name}: {e}") from None
    if a.dtype.kind not in "iuf":
        raise TypeError(f"{name} must hold real numbers, not {a.dtype} ({type(values).__name__})")
    return a


def utf8_text(text: str, name: str) -> None:
    """ValueError naming the argument for a str that UTF-8 cannot encode (a
    lone surrogate, such as os.fsdecode gives for a name's invalid bytes)."""
    try:
        text.encode("utf-8")
    except UnicodeEncodeError as e:
        raise ValueError(f"{name} {text!r}: {e.reason} at character {e.start + 1}") from None


class Record:
    """A decay record as the analysis takes it, read by `read_record`.

    Attributes
    ----------
    values : numpy.ndarray of float32
        The cumulative record analysed (read-only), after the window, the
        background, rebinning and summing.
    name : str
        The record as the summary names it: the path, with ``.colN`` when it
        is one of several columns.
    path : str
        The file, as given.
    sha256 : str or None
        Of the file's bytes as read; None for values not read from a file.
    column : int
        The table's column; 0 when the file is one column of values.
    column_name : str or None
        The name the header's line of names gives the column read, when
        it names the columns.
    total : int
        Events in the record (its last value, truncated).
    meanlife : float
        Mean lifetime, in bins.
    bin_width : float or None
        Seconds per bin after rebinning; None when unknown.
    bin_width_source : str
        ``"option"``, ``"time column"``, ``"header"`` or ``"none"``.
    header : list of str
        The lines before the first numeric line of the file.
    warnings : list of str
        What the reader said of the record (the program's warnings).
    values_read : int
        Values of this column in the file.
    first_bin, last_bin : int
        The bins analysed, from 0 in the file's order.
    first_bin_time : float or None
        Time of the first bin analysed, in seconds (a time column).
    background : float or None
        Counts per bin subtracted.
    negative_bins : int
        Bins below 0 after the background, set to 0.
    rebin : int
        Bins summed into one.
    bins_left_out : int
        The incomplete last group of the rebinning, left out.
    """

    __slots__ = ("_input", "values", "name", "path", "sha256", "column", "column_name", "total", "meanlife", "bin_width",
                 "bin_width_source", "header", "warnings", "values_read", "first_bin", "last_bin",
                 "first_bin_time", "background", "negative_bins", "rebin", "bins_left_out")

    def __init__(self, _input: _vortamel.Input):
        if _input.error:
            raise RecordError(_input.error)
        self._input = _input
        self.values = _input.values
        self.values.flags.writeable = False
        self.name = _input.name
        self.path = _input.path
        self.sha256 = _input.sha256 or None
        self.column = _input.column
        self.column_name = _input.column_name or None
        self.total = _input.total
        self.meanlife = _input.meanlife
        self.bin_width = _input.bin_width_s
        self.bin_width_source = _input.bin_width_source
        self.header = _input.header
        self.warnings = _input.warnings
        self.values_read = _input.values_read
        self.first_bin = _input.first_bin
        self.last_bin = _input.last_bin
        self.first_bin_time = _none_if_nan(_input.first_bin_time_s)
        self.background = _none_if_nan(_input.background_used)
        self.negative_bins = _input.negative_bins
        self.rebin = _input.rebin
        self.bins_left_out = _input.bins_left_out

    def __repr__(self) -> str:
        width = f", bin_width={self.bin_width!r}" if self.bin_width is not None else ""
        return f"<vortamel.Record {self.name!r}: {self.values.size} bins, {self.total} events{width}>"


def response_of(irf: Any, options: _vortamel.ReadingOptions) -> _vortamel.Response | None:
    """The instrument response: read from its file by the options (which
    name it), or counts per bin at hand; RecordError with the program's
    message when it is refused."""
    if irf is None:
        return None
    if isinstance(irf, (str, os.PathLike)):
        response = _vortamel.read_response(options)
    else:
        a = real_array(irf, "irf")
        if a.ndim != 1:
            raise ValueError(f"irf must be one-dimensional (bins,), not of shape {a.shape}")
        response = _vortamel.response_of_counts(np.ascontiguousarray(a, dtype=np.float64), "irf")
    if response.error:
        raise RecordError(response.error)
    return response


def irf_path(irf: Any) -> str | None:
    """The response's file for the reading options, None for counts at hand."""
    if not isinstance(irf, (str, os.PathLike)):
        return None
    path = os.fspath(irf)
    if not isinstance(path, str):
        raise TypeError(f"irf must be a str or a path, not {type(path).__name__}")
    utf8_text(path, "irf")
    return path


def _series_paths(paths: Any) -> list[str]:
    """The files of a series: a path, or a sequence of paths; TypeError or
    ValueError naming the argument."""
    if isinstance(paths, (str, os.PathLike)):
        paths = [paths]
    try:
        paths = [os.fspath(p) for p in paths]
    except TypeError:
        raise TypeError(f"a series is a path or a sequence of paths, not {paths!r}") from None
    for p in paths:
        if not isinstance(p, str):
            raise TypeError(f"path must be a str or a path, not {type(p).__name__}")
        utf8_text(p, "path")
    return paths


def read_record(
    path: str | os.PathLike | Sequence[str | os.PathLike],
    *,
    columns: int | Sequence[int] | str | Sequence[str] | None = None,
    time_column: int | str | None = None,
    time_unit: str | None = None,
    counts: bool = False,
    bin_width: float | str | None = None,
    background: float | str | None = None,
    start: int | str | None = None,
    end: int | None = None,
    rebin: int | str | None = None,
    skip_rows: int | None = None,
    decimal_comma: bool = False,
    series: str | None = None,
    irf: str | os.PathLike | npt.ArrayLike | None = None,
    irf_column: int | str | None = None,
) -> Record | list[Record]:
    """Read a decay record from a file, as the command line reads it.

    Without any option the file is read as the dialog reads it: numbers
    separated by white space, the cumulative record. With options it is read
    as a table (a header, ``#`` comments, columns separated by blanks,
    commas or semicolons) and prepared in this order: the window, the
    background, rebinning, the sum into the cumulative record. Each option
    means what the command-line option of the same name means (docs/input.md,
    "Records as instruments write them").

    Parameters
    ----------
    path : str, os.PathLike, or a sequence of them with `series`
        The file; with `series`, the files of the series in their order.
    columns : int, sequence of int, str or sequence of str, optional
        The column(s) of the table, from 1, or by the names the header's
        line of names gives them (``"cts"``, ``["a", "b"]``); a str takes
        the command line's form (``"2,5"``, ``"2-65"``, ``"a,b"``). Several
        columns give one record each.
    time_column : int or str, optional
        The column of the bins' times, which give the bin width, by its
        number or its name in the header.
    time_unit : str, optional
        Unit of the time column: s, ms, us, ns, ps, fs, min, h (default s).
    counts : bool
        The values are counts per bin (a histogram), not cumulative.
    bin_width : float or str, optional
        Seconds per bin, or a duration such as ``"16ps"``.
    background : float or str, optional
        Counts per bin to subtract, or ``"tail:N"``: the mean of the last N bins,
        or ``"range:A-B"``: the mean of bins A to B (from 0, inclusive).
    start : int or str, optional
        The first bin analysed, from 0; ``"peak"``: the highest bin;
        ``"peak+20"``: 20 bins after it; ``"peak+0.5ns"``: that long after
        it, to the nearest bin (needs a bin width or a time column).
    end : int, optional
        The last bin analysed.
    rebin : int or "auto", optional
        Sum this many adjacent bins; ``"auto"``: the fewest that fit 8000 bins.
    skip_rows : int, optional
        Lines at the start of the file taken as header whatever they hold
        (numbers of a header the reader cannot tell from the data).
    decimal_comma : bool
        Numbers are written with a decimal comma (``0,0160``); fields are
        then apart by blanks, tabs or semicolons.
    series : str, optional
        Channels ``"A-B"`` (rows of each file's data, from 0, both included):
        the files are one record of counts, a bin per file, the sum of those
        channels of its column; named after the first file. `bin_width` is
        then the time per file.
    irf : str, os.PathLike or array_like of counts per bin, optional
        The instrument's response, a histogram over the same channels as
        the record: a file read with the options above where they belong to
        its layout, or its counts at hand. The record's window then starts
        before the response's rise unless `start` is given, and `analyse`
        fits the whole decay through the response (``Result.irf``).
    irf_column : int or str, optional
        The response file's column, by number or name (default: `columns`,
        when that is one column).

    Returns
    -------
    Record or list of Record
        One record, or a list in the order asked when several columns are.

    Raises
    ------
    RecordError
        The file, or one of its records, or the response is refused: the
        program's message.
    TypeError, ValueError
        An option of the wrong type or out of its range, naming it.
    """
    options = input_options(columns=columns, time_column=time_column, time_unit=time_unit, counts=counts,
                            bin_width=bin_width, background=background, start=start, end=end, rebin=rebin,
                            skip_rows=skip_rows, decimal_comma=decimal_comma, series=series, irf=irf_path(irf),
                            irf_column=irf_column)
    if series is not None and irf is not None:
        raise ValueError("irf: a series' bins are its files, which no response spans")
    response = response_of(irf, options)
    if series is not None:
        return Record(_vortamel.read_series(_series_paths(path), options))
    if not isinstance(path, (str, os.PathLike)) and isinstance(path, Sequence):
        raise TypeError("several paths are read as one series: give series='A-B', the channels summed")
    path = os.fspath(path)
    if not isinstance(path, str):
        raise TypeError(f"path must be a str or a path, not {type(path).__name__}")
    utf8_text(path, "path")
    inputs = _vortamel.read_records(path, options, response)
    refusals = list(dict.fromkeys(i.error for i in inputs if i.error))
    if refusals:
        raise RecordError("\n".join(refusals))
    records = [Record(i) for i in inputs]
    return records if len(options.columns) > 1 else records[0]
