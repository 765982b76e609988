"""The analysis of one record and its outputs."""

from __future__ import annotations

import json
import os
from typing import Any, Sequence

import numpy as np
import numpy.typing as npt

from . import _vortamel

MAX_RESAMPLES = _vortamel.MAX_RESAMPLES
from ._options import input_options
from ._record import Record, irf_path, read_record, real_array, response_of, utf8_text


def _read_only(a: np.ndarray) -> np.ndarray:
    a.flags.writeable = False
    return a


class _Document:
    """The analysis's JSON document, parsed when first asked for: the one
    writer of the fields of the discrete fits, the verdict and the bands,
    which a loop over many records may never ask for."""

    __slots__ = ("_analysed", "_parsed")

    def __init__(self, analysed: _vortamel.Analysed):
        self._analysed = analysed
        self._parsed: dict[str, Any] | None = None

    def get(self) -> dict[str, Any]:
        if self._parsed is None:
            self._parsed = json.loads(self._analysed.json_text())
        return self._parsed


class Refined:
    """The refined distribution of one record (`Result.refined`).

    The phase function result made consistent with the record under its
    Poisson noise: maximum-likelihood updates of the weights of the table's
    rate classes, stopped where the decay they imply explains the record as
    well as its noise allows (docs/accuracy.md, "The refined distribution").

    Attributes
    ----------
    k : numpy.ndarray of float64, (415,)
        The table's rates, as `Result.k`.
    F, density : numpy.ndarray of float64, (415,)
        F(k) at each rate (the weight of the classes at or below it) and
        dF/dln k there.
    expected, residual : numpy.ndarray of float64, (bins,)
        The counts per bin the refined distribution implies and the
        residuals, as `Result.expected` and `Result.residual`.
    summary : dict of str to float
        The statistics of `Result.summary` (``k_median``, ..., the ``*_s``
        forms with a bin width) for this distribution.
    fit : dict
        ``chi2_per_bin``, ``chi2_terms``, ``residual_max``, ``residual_max_bin``.
    method : str
        How the updates stopped: ``"chi2"`` (the rule), ``"stall"``,
        ``"cap"``; ``"none"`` when there was nothing to refine (`error`).
    iterations : int
        The updates made.
    chi2 : float
        The chi-squared over its terms where they stopped.
    error : str
        Why there is no refined distribution (its numbers are then NaN);
        empty when there is.
    bands : dict or None
        Its resampled bands, as the JSON's ``refined.bands`` gives them
        (``F_q05``, ``F_q50``, ``F_q95``, ``density_q05``, ``density_q95``,
        ``summary`` with ``NAME_sd``, ``NAME_q05``, ``NAME_q95``,
        ``bias_dominates``, ...); None unless `analyse` was given `bootstrap`.
    """

    __slots__ = ("k", "F", "density", "expected", "residual", "summary", "fit", "method", "iterations", "chi2",
                 "error", "_document")

    def __init__(self, fields: dict[str, Any], document: _Document):
        for name in self.__slots__[:-1]:
            value = fields[name]
            setattr(self, name, _read_only(value) if isinstance(value, np.ndarray) else value)
        self._document = document

    @property
    def bands(self) -> dict[str, Any] | None:
        return self._document.get()["refined"].get("bands")

    def __repr__(self) -> str:
        return (f"<vortamel.Refined: k_median={self.summary['k_median']!r}, {self.method} after "
                f"{self.iterations} updates>")


class Result:
    """The distribution of rate constants of one record, from `analyse`.

    Rates are in reciprocal bins; with a bin width also in s^-1 (``k_per_s``)
    and as lifetimes in s (``tau_s``). The arrays are read-only.

    Attributes
    ----------
    record : Record
        The record analysed.
    name : str
        The record's name.
    bin_width : float or None
        Seconds per bin, None when unknown.
    k : numpy.ndarray of float64, (415,)
        The distribution table's rates (twice the grid rates).
    F, F_err : numpy.ndarray, (415,)
        The cumulative probability F(k) (float32) and its error bar.
    lnk_err : numpy.ndarray of float64, (415,)
        The error bar of ln k.
    density : numpy.ndarray of float32, (415,)
        dF/dln k.
    window : numpy.ndarray of int, (415,)
        The half-width, in grid steps, of the window the density is taken
        over; its error bar is ``F_err / (2 window)``.
    k_per_s, tau_s : numpy.ndarray of float64, (415,), or None
        ``k / bin_width`` and ``bin_width / k``, with a bin width.
    phase_k, phase : numpy.ndarray, (416,)
        The final phase function (float32, in units of pi) at its rates.
    cumulative : numpy.ndarray of float32, (417,)
        F on the grid, F_0 = 0.
    observed, expected, residual : numpy.ndarray of float64, (bins,)
        Counts per bin of the record, those the distribution implies, and
        ``(observed - expected) / sqrt(max(expected, 1))``.
    total : int
        Events in the record.
    meanlife, meanlife_s : float
        Mean lifetime in bins, and in s (None without a bin width).
    summary : dict of str to float
        The summary table's statistics by column name (``k_median``,
        ``lnk_sd``, ``chi2_per_bin``, ...; the ``*_s`` columns with a bin
        width), NaN where the table's field is empty.
    warnings : list of str
        What the reader said of the record.
    refined : Refined or None
        The refined distribution; None when `analyse` was told ``refine=False``.
    discrete : list of dict or None
        The fits of one to three exponentials and a background, each as the
        JSON's ``discrete`` gives it (``n``, ``best``, ``tau_bins``,
        ``fraction``, ``amplitude`` with their ``_err``, ``background``,
        ``deviance``, ``chi2_per_dof``, ``aic``, ``bic``, ...); None when
        `analyse` was told ``discrete=False``.
    distribution_needed : str or None
        ``"yes"``, ``"no"`` or ``"undetermined"``: whether the refined
        distribution explains the record better than one to three
        exponentials, by their likelihood ratio (docs/accuracy.md); None
        without the refined distribution or the discrete fits.
    bands : dict or None
        The phase function result's resampled bands, as the JSON's ``bands``
        (``refined.bands`` holds the refined distribution's); None unless
        `analyse` was given `bootstrap`.
    irf : dict or None
        The instrument response and what fitting the decay through it found,
        as the JSON's ``irf`` (``file``, ``sha256``, ``fwhm_bins``,
        ``shift_bins``, ``background``, ``background_fitted``,
        ``tail_start``, ...); None without a response.
    """

    __slots__ = ("_analysed", "record", "name", "bin_width", "k", "F", "F_err", "lnk_err", "density", "window",
                 "k_per_s", "tau_s", "phase_k", "phase", "cumulative", "observed", "expected", "residual", "total",
                 "meanlife", "meanlife_s", "summary", "warnings", "refined", "_document")

    def __init__(self, _analysed: _vortamel.Analysed, record: Record):
        a = _analysed
        self._analysed = a
        self.record = record
        self.name = record.name
        self.bin_width = record.bin_width
        for array in ("k", "F", "F_err", "lnk_err", "density", "window", "phase_k", "phase", "cumulative",
                      "observed", "expected", "residual"):
            setattr(self, array, _read_only(getattr(a, array)))
        self.k_per_s = None if a.k_per_s is None else _read_only(a.k_per_s)
        self.tau_s = None if a.tau_s is None else _read_only(a.tau_s)
        self.total = a.total
        self.meanlife = a.meanlife
        self.summary = a.summary()
        self.meanlife_s = self.summary.get("meanlife_s")
        self.warnings = record.warnings
        # As the JSON document gives them, when first asked for: one writer of their fields.
        self._document = _Document(a)
        refined = a.refined
        self.refined = None if refined is None else Refined(refined, self._document)

    @property
    def discrete(self) -> list[dict[str, Any]] | None:
        return self._document.get().get("discrete")

    @property
    def distribution_needed(self) -> str | None:
        return self._document.get().get("distribution_needed")

    @property
    def bands(self) -> dict[str, Any] | None:
        return self._document.get().get("bands")

    @property
    def irf(self) -> dict[str, Any] | None:
        return self._document.get().get("irf")

    def write_results(self, path: str | os.PathLike) -> None:
        """Write the results file, byte for byte the program's (848 lines).

        The file is written beside its name and takes it only when complete:
        a failed write keeps an earlier file of that name.

        Raises
        ------
        OSError
            The file could not be written, with the reason.
        """
        _write(path, self._analysed.results_text(), "results file")

    def to_json(self, path: str | os.PathLike | None = None) -> str | None:
        """The JSON document of the command line (docs/outputs.md, ``NAME.json``).

        Parameters
        ----------
        path : str or os.PathLike, optional
            Where to write it (as `write_results` writes); None: return it.

        Returns
        -------
        str or None
            The document when no path is given.
        """
        text = self._analysed.json_text()
        if path is None:
            return text
        _write(path, text, "JSON file")
        return None

    def plot(self, ax: Any = None) -> Any:
        """Draw the analysis with matplotlib.

        Parameters
        ----------
        ax : matplotlib.axes.Axes, optional
            Draw F(k) with its error band, and the density with its error
            bars on a twin axis, on these axes (log k over the rates where F
            rises, the lifetime on the top axis); with a refined
            distribution its F and density, and the phase function's thin
            beneath them. None: a new figure of the panels of the command
            line's ``--plot``, the record's counts per bin with the decay the
            distribution implies and their residuals above, the distribution
            below.

        Returns
        -------
        matplotlib.figure.Figure
        """
        from ._plot import plot

        return plot(self, ax)

    def __repr__(self) -> str:
        return f"<vortamel.Result {self.name!r}: {self.total} events, k_median={self.summary['k_median']!r}>"


def _write(path: str | os.PathLike, text: str, what: str) -> None:
    path = os.fspath(path)
    if isinstance(path, str):
        utf8_text(path, "path")
    why = _vortamel.write_file(path, text)
    if why:
        raise OSError(f"{what} '{path}' could not be written: {why}")


def analyse(
    values: npt.ArrayLike | Record | Sequence[str | os.PathLike],
    *,
    counts: bool = False,
    bin_width: float | str | None = None,
    background: float | str | None = None,
    start: int | str | None = None,
    end: int | None = None,
    rebin: int | str | None = None,
    name: str | None = None,
    series: str | None = None,
    columns: int | str | None = None,
    skip_rows: int | None = None,
    decimal_comma: bool = False,
    refine: bool = True,
    discrete: bool = True,
    bootstrap: int = 0,
    seed: int | None = None,
    irf: str | os.PathLike | npt.ArrayLike | None = None,
) -> Result:
    """The distribution of rate constants behind one decay record.

    The analysis of the program (the phase function method) on the calling
    thread, the GIL released; the result is bit for bit the program's for
    the same record.

    Parameters
    ----------
    values : array_like of real numbers, (bins,), or Record
        The cumulative record (value n: events up to the end of bin n; stored
        as float32, as the program reads it), or counts per bin with
        `counts`. A `Record` from `read_record` is analysed as it was
        prepared, and takes no options. With `series`, the files of a series
        of spectra (see `read_record`).
    counts : bool
        The values are counts per bin, summed (in double, each sum stored as
        a float) into the cumulative record.
    bin_width : float or str, optional
        Seconds per bin, or a duration such as ``"16ps"``: rates in s^-1 too.
    background : float or str, optional
        Counts per bin to subtract from every bin (bins below 0 are set to
        0), or ``"tail:N"``: the mean of the last N bins, or ``"range:A-B"``:
        the mean of bins A to B (from 0, inclusive).
    start : int or str, optional
        The first bin analysed, from 0; ``"peak"``: the highest bin;
        ``"peak+20"``: 20 bins after it; ``"peak+0.5ns"``: that long after
        it, to the nearest bin (needs ``bin_width``).
    end : int, optional
        The last bin analysed (inclusive).
    rebin : int or "auto", optional
        Sum this many adjacent bins; ``"auto"``: the fewest that fit 8000.
    name : str, optional
        The record's name in messages and in the JSON (default ``"values"``).
    series : str, optional
        Channels ``"A-B"``: `values` are files of spectra, read by
        ``read_record(values, series=series, columns=columns, ...)``.
    columns : int or str, optional
        The column of each spectrum's table that holds its counts (a series).
    skip_rows, decimal_comma : optional
        How each spectrum's table is read (a series), as in `read_record`.
    refine : bool
        Also make the refined distribution (`Result.refined`, the JSON's
        ``refined``, the ``refined_*`` statistics); False leaves it out.
    bootstrap : int
        Resamples for bands (0: none): that many records redrawn under
        Poisson noise from the refined implied decay, each analysed and
        refined; `Result.bands`, `Refined.bands`. On the calling thread.
    seed : int, optional
        The resamples' seed (default: a fixed one: the same bits every run).
    discrete : bool
        Also fit one to three exponentials and a background
        (`Result.discrete`, the JSON's ``discrete``, the ``discrete_*``
        statistics) and, with the refined distribution, judge whether the
        record needs a distribution (`Result.distribution_needed`).
    irf : str, os.PathLike or array_like of counts per bin, optional
        The instrument's response over the same bins as `values` (a file is
        read as `read_record` reads one, with the options given here): the
        window starts before its rise unless `start` is given, and the whole
        decay is fitted through it (`Result.irf`). A `Record` brings its own
        (``read_record(..., irf=...)``).

    Returns
    -------
    Result

    Raises
    ------
    RecordError
        The record is refused (no events, a window past its end, more than
        8000 bins without `rebin`, ...): the program's message.
    TypeError, ValueError
        `values` not real or not one-dimensional, an option of the wrong type
        or out of range, options given with a Record. A refused response is a
        RecordError.

    Examples
    --------
    >>> import numpy as np, vortamel
    >>> n = np.arange(1, 8001)
    >>> r = vortamel.analyse(10000 * (1 - np.exp(-0.01 * n)))
    >>> round(r.summary["k_median"], 4)
    0.0105
    """
    given = dict(counts=counts, bin_width=bin_width, background=background, start=start, end=end, rebin=rebin,
                 skip_rows=skip_rows, decimal_comma=decimal_comma)
    if series is not None:
        if name is not None:
            raise TypeError("analyse: a series is named after its first file; name is for values at hand")
        record = read_record(values, series=series, columns=columns, irf=irf, **given)
    elif isinstance(values, Record):
        asked = [k for k, v in given.items() if v not in (None, False)] + (["name"] if name is not None else [])
        asked += ["columns"] if columns is not None else []
        asked += ["irf"] if irf is not None else []
        if asked:
            raise TypeError(f"analyse: a Record is analysed as read_record prepared it; {', '.join(asked)} "
                            "belong to read_record")
        record = values
    else:
        options = input_options(columns=columns, irf=irf_path(irf), **given)
        response = response_of(irf, options)
        a = real_array(values, "values")
        if a.ndim != 1:
            raise ValueError(f"values must be one-dimensional (bins,), not of shape {a.shape}: "
                             "analyse_many takes many records")
        name = "values" if name is None else name
        if not isinstance(name, str):
            raise TypeError(f"name must be a str, not {type(name).__name__}")
        utf8_text(name, "name")
        record = Record(_vortamel.prepare_values(np.ascontiguousarray(a, dtype=np.float64), options, name, response))
    if not isinstance(refine, bool):
        raise TypeError(f"refine must be a bool, not {type(refine).__name__}")
    if not isinstance(discrete, bool):
        raise TypeError(f"discrete must be a bool, not {type(discrete).__name__}")
    bootstrap, seed = resampling(bootstrap, seed, refine)
    return Result(_vortamel.analyse(record._input, refine, discrete, bootstrap, seed), record)


def resampling(bootstrap: Any, seed: Any, refine: bool) -> tuple[int, int]:
    """`bootstrap` and `seed` checked (ValueError naming them): the count of
    resamples and the seed, the fixed default for None."""
    if not isinstance(bootstrap, int) or isinstance(bootstrap, bool) or not 0 <= bootstrap <= MAX_RESAMPLES:
        raise ValueError(f"bootstrap must be a number of resamples, 0 to {MAX_RESAMPLES}, not {bootstrap!r}")
    if bootstrap and not refine:
        raise ValueError("bootstrap redraws records from the refined distribution's implied decay: it needs refine")
    if seed is not None and (not isinstance(seed, int) or isinstance(seed, bool) or not 0 <= seed < 2**64):
        raise ValueError(f"seed must be a whole number, 0 to 2**64 - 1, not {seed!r}")
    return bootstrap, _vortamel.DEFAULT_SEED if seed is None else seed

