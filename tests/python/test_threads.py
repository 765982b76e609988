"""The default number of threads of analyse_many: VORTAMEL_THREADS when set,
else the cores the process may run on; a bad setting is refused by name."""

from __future__ import annotations

import os

import numpy as np
import pytest

import vortamel
from vortamel._stack import default_threads


@pytest.mark.parametrize("setting, threads", [("1", 1), ("3", 3), ("4096", 4096)])
def test_the_variable_sets_the_default(monkeypatch, setting, threads):
    monkeypatch.setenv("VORTAMEL_THREADS", setting)
    assert default_threads() == threads


def test_the_default_follows_the_affinity(monkeypatch):
    monkeypatch.delenv("VORTAMEL_THREADS", raising=False)
    cpus = os.sched_getaffinity(0)
    try:
        os.sched_setaffinity(0, {min(cpus)})
        assert default_threads() == 1
    finally:
        os.sched_setaffinity(0, cpus)
    assert default_threads() == len(cpus)


@pytest.mark.parametrize("setting", ["0", "-1", "many", "1.5", "4097"])
def test_a_bad_setting_is_refused_by_name(monkeypatch, setting):
    monkeypatch.setenv("VORTAMEL_THREADS", setting)
    message = f"VORTAMEL_THREADS '{setting}': not a number of threads"
    with pytest.raises(ValueError, match=message):
        vortamel.analyse_many(np.ones((2, 5)))
    # A count given goes before the variable.
    assert vortamel.analyse_many(np.ones((2, 5)), threads=1)["status"].shape == (2,)
