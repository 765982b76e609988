"""Vortamel: the distribution of rate constants behind a complex decay.

The analysis of the program (the phase function method) on records at hand:

- `analyse` one record (an array, or a `Record` from `read_record`) into a
  `Result`: F(k), its density and error bars as numpy arrays, the summary's
  statistics, the results file and the JSON document byte for byte the
  program's, a matplotlib plot;
- `read_record` a file as the command line reads it (tables, columns,
  counts, bin widths, windows, backgrounds, rebinning);
- `analyse_many` a stack of records (a photon-counting image (Y, X, T), or
  (T, Y, X) with `axis=0`) on
  all cores into one array per statistic; `vortamel.dask.analyse` the same
  over a Dask array.

Refused records raise `RecordError` with the program's message.
"""

from __future__ import annotations

import importlib
from typing import Any

from ._record import Record, RecordError, read_record
from ._result import Refined, Result, analyse
from ._stack import ANALYSED, REFUSED, analyse_many
from ._vortamel import __version__  # the program's, which the extension is built with

# Shown as vortamel.Result (tracebacks, help) wherever they are defined.
for _public in (Record, RecordError, Refined, Result):
    _public.__module__ = __name__
del _public

__all__ = ["ANALYSED", "REFUSED", "Record", "RecordError", "Refined", "Result", "analyse", "analyse_many", "read_record"]


def __getattr__(name: str) -> Any:
    # vortamel.dask on first use: Dask is needed only there.
    if name == "dask":
        return importlib.import_module(".dask", __name__)
    raise AttributeError(f"module 'vortamel' has no attribute {name!r}")
