"""The reading options as keyword arguments.

Each is checked and set in the core's ``InputOptions``, as the command-line
option of the same name sets it (driver/cli.cpp), and written as the command
line would have been given it, for the JSON document's ``"options"``.
"""

from __future__ import annotations

import numbers
import re
from typing import Any

from . import _vortamel

# Python name -> the command line's, in the JSON document.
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
}


def _is_int(v: Any) -> bool:
    return isinstance(v, numbers.Integral) and not isinstance(v, bool)


def _is_real(v: Any) -> bool:
    return isinstance(v, numbers.Real) and not isinstance(v, bool)


def _text(v: Any) -> str:
    """The value as it would be typed on the command line."""
    if isinstance(v, str):
        return v
    if _is_int(v):
        return str(int(v))
    return repr(float(v))


def _bin(name: str, v: Any, least: int, word: str | None = None) -> int:
    """A count of bins, at least `least`; `word` the one string allowed besides."""
    alternative = f" or '{word}'" if word else ""
    if not _is_int(v):
        raise TypeError(f"{name} must be an int{alternative}, not {v!r}")
    if v < least:
        raise ValueError(f"{name} must be {least} or more{alternative}, not {v}")
    return int(v)


def _columns(v: Any) -> list[int]:
    """An int, a sequence of ints, or the command line's list and ranges ('2,5', '2-65')."""
    if _is_int(v):
        v = [v]
    elif isinstance(v, str):
        cols = []
        for part in v.split(","):
            m = re.fullmatch(r"\s*(\d+)\s*(?:-\s*(\d+)\s*)?", part)
            if not m or (m[2] and int(m[2]) < int(m[1])):
                raise ValueError(f"columns {v!r}: not a column, a list or a range of columns ('2', '2,5', '2-65')")
            cols += range(int(m[1]), int(m[2] or m[1]) + 1)
        v = cols
    try:
        cols = list(v)
    except TypeError:
        raise TypeError(f"columns must be an int, a sequence of ints or a str like '2-65', not {v!r}") from None
    if not cols or not all(_is_int(c) for c in cols):
        raise TypeError(f"columns must be an int, a sequence of ints or a str like '2-65', not {v!r}")
    if min(cols) < 1:
        raise ValueError(f"columns are numbered from 1, not {min(cols)}")
    return [int(c) for c in cols]


def _duration(name: str, v: Any) -> float:
    if isinstance(v, str):
        try:
            return _vortamel.parse_duration(v)
        except ValueError as e:
            raise ValueError(f"{name}: {e}") from None
    if not _is_real(v):
        raise TypeError(f"{name} must be a number of seconds or a str like '16ps', not {v!r}")
    if not (float(v) > 0 and float(v) < float("inf")):
        raise ValueError(f"{name} must be a positive number of seconds, not {v!r}")
    return float(v)


def input_options(**given: Any) -> tuple[_vortamel.InputOptions, list[tuple[str, str]]]:
    """The core's options from the keyword arguments given (None, or False
    for counts, when not given), and the options as the JSON shows them:
    (command-line name, value as typed) in the command line's order."""
    o = _vortamel.InputOptions()
    shown = {}
    for name, v in given.items():
        if v is None or (name == "counts" and v is False):
            continue
        if name == "counts":
            if v is not True:
                raise TypeError(f"counts must be True or False, not {v!r}")
            o.counts = True
            shown[_CLI_NAMES[name]] = "true"
            continue
        if name == "columns":
            o.columns = _columns(v)
        elif name == "time_column":
            o.time_column = _bin(name, v, 1)
        elif name == "time_unit":
            if not isinstance(v, str):
                raise TypeError(f"time_unit must be a str (s, ms, us, ns, ps, fs, min, h), not {v!r}")
            o.time_unit_s = _duration(name, "1" + v)
        elif name == "bin_width":
            o.bin_width_s = _duration(name, v)
        elif name == "background":
            if isinstance(v, str):
                m = re.fullmatch(r"tail:(\d+)", v)
                if not m or int(m[1]) < 1:
                    raise ValueError(f"background {v!r}: a number of counts per bin or 'tail:N', N bins")
                o.background_tail = int(m[1])
            elif not _is_real(v):
                raise TypeError(f"background must be a number of counts per bin or 'tail:N', not {v!r}")
            elif not (0 <= float(v) < float("inf")):
                raise ValueError(f"background must be a number of counts per bin, 0 or more, not {v!r}")
            else:
                o.background = float(v)
        elif name == "start":
            if v == "peak":
                o.start_at_peak = True
            else:
                o.start = _bin(name, v, 0, "peak")
        elif name == "end":
            o.end = _bin(name, v, 0)
        elif name == "rebin":
            if v == "auto":
                o.rebin_auto = True
            else:
                o.rebin = _bin(name, v, 1, "auto")
        else:
            raise TypeError(f"unknown option {name!r}")
        if name == "columns" and not isinstance(v, str):
            shown["column"] = ",".join(str(c) for c in o.columns)
        else:
            shown[_CLI_NAMES[name]] = _text(v)
    # The command line keeps its options by name, and so in this order.
    return o, sorted(shown.items())
