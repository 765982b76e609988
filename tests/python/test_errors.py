"""Refused records raise RecordError with the program's own message; wrong
arguments raise TypeError or ValueError naming them."""

from __future__ import annotations

import numpy as np
import pytest

import vortamel

# A file, the keyword options and the command line's.
REFUSED_FILES = [
    ("broken", "1000\n2000\nfoo\n", {}, []),
    ("empty", "", {}, []),
    ("no events", "0\n0\n0.5\n", {}, []),
    ("too long", "".join(f"{i}\n" for i in range(1, 8002)), {}, []),
    ("too long, counts", "".join("3\n" for _ in range(8001)), dict(counts=True), ["--counts"]),
    ("window past the end", "5\n9\n4\n", dict(counts=True, start=3), ["--counts", "--start", "3"]),
    ("background too high", "5\n9\n4\n", dict(counts=True, background=9), ["--counts", "--background", "9"]),
    ("column beyond a line", "1 2\n3\n", dict(columns=2), ["--column", "2"]),
    ("times out of step", "0 5\n1 9\n4 4\n", dict(time_column=1, counts=True), ["--time-column", "1", "--counts"]),
]


@pytest.mark.parametrize("what, text, options, cli", REFUSED_FILES, ids=[c[0] for c in REFUSED_FILES])
def test_refused_files_say_what_the_program_says(what, text, options, cli, program, tmp_path):
    path = tmp_path / "r.txt"
    path.write_text(text)
    want = program.refusal(str(path), cli, tmp_path)
    with pytest.raises(vortamel.RecordError) as refused:
        vortamel.read_record(str(path), **options)
    assert str(refused.value) == want
    assert isinstance(refused.value, ValueError)


@pytest.mark.parametrize("path, why", [("none.txt", "cannot be opened"), (".", "is a directory")])
def test_files_that_cannot_be_read(path, why, program, tmp_path):
    target = str(tmp_path / path)
    want = program.refusal(target, [], tmp_path / "out")
    assert why in want
    with pytest.raises(vortamel.RecordError, match=why) as refused:
        vortamel.read_record(target)
    assert str(refused.value) == want


def test_one_column_refused_refuses_the_read(tmp_path):
    path = tmp_path / "t.txt"
    path.write_text("1 100 200\n2 90\n")
    with pytest.raises(vortamel.RecordError, match="column 3: line 2: column 3 is beyond the line's 2 numbers"):
        vortamel.read_record(path, columns=[2, 3], counts=True)


@pytest.mark.parametrize("values, options, message", [
    ([], {}, "values: holds no value"),
    ([0, 0, 0], {}, r"values: the last value \(the total count\) is 0"),
    ([1, np.nan, 3], {}, "values: value 2 is not a finite number"),
    ([1, np.inf], dict(counts=True), "values: value 2 is not a finite number"),
    (np.ones(8001), {}, r"values: the window holds 8001 values; at most 8000 can be analysed: narrow the window"),
    ([5, 9, 4], dict(counts=True, end=3), "values: the window ends at bin 3, past the file's 3 bins"),
])
def test_refused_values(values, options, message):
    with pytest.raises(vortamel.RecordError, match=message):
        vortamel.analyse(values, **options)


def test_refused_values_are_named_as_asked():
    with pytest.raises(vortamel.RecordError, match="^pixel 3: holds no value$"):
        vortamel.analyse([], name="pixel 3")
    with pytest.raises(TypeError, match="name must be a str"):
        vortamel.analyse([1, 2], name=3)


@pytest.mark.parametrize("values, error, message", [
    (np.ones((2, 100)), ValueError, r"values must be one-dimensional \(bins,\), not of shape \(2, 100\)"),
    (5.0, ValueError, "values must be one-dimensional"),
    (["1", "2"], TypeError, "values must hold real numbers, not <U1"),
    (np.ones(10, dtype=complex), TypeError, "values must hold real numbers, not complex128"),
    (np.ones(10, dtype=bool), TypeError, "values must hold real numbers, not bool"),
    ([1, None], TypeError, "values must hold real numbers, not object"),
    ([[1, 2], [3]], ValueError, "values: .*inhomogeneous"),
])
def test_wrong_values_are_named(values, error, message):
    with pytest.raises(error, match=message):
        vortamel.analyse(values)


GOOD = 10000 * (1 - np.exp(-0.01 * np.arange(1, 501)))
MASKED = np.ma.masked_array(np.tile(GOOD, (2, 1)), mask=False)


def grammar_refuses(option, text):
    try:
        vortamel._vortamel.reading_options([(option, text, option)])
    except ValueError:
        return True
    return False


# Each refusal names its argument, never pybind11's list of signatures.
NAMED = [
    ("threads beyond an int", lambda: vortamel.analyse_many(GOOD, threads=2**40), ValueError, "threads must be"),
    ("name not UTF-8", lambda: vortamel.analyse(GOOD, name="a\udcff"), ValueError, r"^name 'a\\udcff': "),
    ("path not UTF-8", lambda: vortamel.read_record("/tmp/\udcff.txt"), ValueError, r"^path '/tmp/\\udcff.txt': "),
    ("output not UTF-8", lambda: vortamel.analyse(GOOD).to_json("/tmp/\udcff.json"), ValueError, "^path '/tmp/"),
    ("masked, analyse", lambda: vortamel.analyse(MASKED[0]), TypeError, "^values is a masked array"),
    ("masked, analyse_many", lambda: vortamel.analyse_many(MASKED), TypeError, "^values is a masked array"),
    pytest.param("rebin beyond an int", lambda: vortamel.analyse(GOOD, rebin=2**32 + 1), ValueError,
                 "^rebin '4294967297': ", marks=pytest.mark.xfail(
                     not grammar_refuses("rebin", "4294967297"), strict=True,
                     reason="the options' grammar takes a count beyond an int")),
]


@pytest.mark.parametrize("what, call, error, message", NAMED, ids=[getattr(c, "values", c)[0] for c in NAMED])
def test_refusals_name_their_argument(what, call, error, message):
    with pytest.raises(error, match=message):
        call()
