"""The reading options as keyword arguments.

The grammar is the command line's (readers/options.h): each keyword is
checked here for its type only, written as the command line would have been
given it, and parsed in C++, so that a value is accepted, and refused with
the same words, exactly where the command-line option of the same name
would be.
"""

from __future__ import annotations

import numbers
from typing import Any

from . import _vortamel

# Python name -> the command line's.
_CLI_NAMES = {
    "counts": "counts",
    "columns": "column",
    "time_column": "time-column",
    "time_unit": "time-unit",
    "bin_width": "bin-width",
    "background": "background",
    "start": "start",
    "end": "end",
    "rebin": "rebin",
    "skip_rows": "skip-rows",
    "decimal_comma": "decimal-comma",
    "series": "series",
    "irf": "irf",
    "irf_column": "irf-column",
}
_FLAGS = ("counts", "decimal_comma")


def _is_int(v: Any) -> bool:
    return isinstance(v, numbers.Integral) and not isinstance(v, bool)


def _is_real(v: Any) -> bool:
    return isinstance(v, numbers.Real) and not isinstance(v, bool)


def _text(name: str, v: Any) -> str:
    """The value as it would be typed on the command line; TypeError for a
    value of no type the option takes."""
    if name in _FLAGS:
        if v is not True:
            raise TypeError(f"{name} must be True or False, not {v!r}")
        return "true"
    if isinstance(v, str):
        return v
    if name == "time_unit":
        raise TypeError(f"time_unit must be a str (s, ms, us, ns, ps, fs, min, h), not {v!r}")
    if name == "irf":
        raise TypeError(f"irf must be a path or an array of counts per bin, not {v!r}")
    if name == "series":
        raise TypeError(f"series must be a str of channels A-B such as '540-595', not {v!r}")
    if name == "columns" and not _is_real(v):
        try:
            columns = list(v)
        except TypeError:
            columns = None
        if columns is not None and columns and all(isinstance(c, str) for c in columns):
            return ",".join(columns)
        if columns is None or not all(_is_int(c) for c in columns):
            raise TypeError("columns must be an int, a sequence of ints, a str like '2-65' or the header's "
                            f"names (a str or a sequence of str), not {v!r}")
        return ",".join(str(int(c)) for c in columns)
    if _is_int(v):
        return str(int(v))
    if _is_real(v):
        return repr(float(v))
    raise TypeError(f"{name} must be a number or a str, not {v!r}")


def input_options(**given: Any) -> _vortamel.ReadingOptions:
    """The core's options from the keyword arguments given (None, or False
    for counts, when not given); ValueError with the command line's reason
    for a value it refuses."""
    triples = []
    for name, v in given.items():
        if name not in _CLI_NAMES:
            raise TypeError(f"unknown option {name!r}")
        if v is None or (name in _FLAGS and v is False):
            continue
        triples.append((_CLI_NAMES[name], _text(name, v), name))
    return _vortamel.reading_options(triples)
