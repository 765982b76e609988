"""Keyword options are their command-line counterparts: read_record on a
table and analyse on values at hand give what the program gives with the
same options, byte for byte; bad options are refused naming the argument."""

from __future__ import annotations

import json

import numpy as np
import pytest

import vortamel
from conftest import numeric_columns, same, summary_rows

BINS = 9000


def decay(rng, per_bin, top, background):
    """Counts per bin: a rising edge of 20 bins, then an exponential decay on a background."""
    n = np.arange(BINS)
    mean = top * np.exp(-np.maximum(n - 20, 0) / per_bin) * np.minimum(1, (n + 1) / 21) + background
    return rng.poisson(mean)


@pytest.fixture(scope="module")
def table(tmp_path_factory):
    """A photon-counting export: a header, a comment, time in ns, two decays and a running sum."""
    rng = np.random.default_rng(7)
    a, b = decay(rng, 1500, 400, 5), decay(rng, 300, 900, 2)
    path = tmp_path_factory.mktemp("table") / "export.txt"
    lines = ["Instrument export", "Time[ns]\tA\tB\tSum", "# decays of two samples"]
    lines += [f"{0.016 * i:.3f}\t{x}\t{y}\t{s}" for i, (x, y, s) in enumerate(zip(a, b, np.cumsum(a)))]
    path.write_text("\n".join(lines) + "\n")
    return path, a


TABLE_CASES = [
    (dict(columns=2, counts=True, time_column=1, time_unit="ns", end=7999),
     ["--column", "2", "--counts", "--time-column", "1", "--time-unit", "ns", "--end", "7999"]),
    (dict(columns="2-3", counts=True, bin_width="16ps", background=5.5, start="peak", rebin="auto"),
     ["--column", "2-3", "--counts", "--bin-width", "16ps", "--background", "5.5", "--start", "peak",
      "--rebin", "auto"]),
    (dict(columns=[3], counts=True, background="tail:100", start=12, end=8500, rebin=3),
     ["--column", "3", "--counts", "--background", "tail:100", "--start", "12", "--end", "8500", "--rebin", "3"]),
    (dict(columns=(2, 3), counts=True, bin_width=1.6e-11, background=2, rebin=2),
     ["--column", "2,3", "--counts", "--bin-width", "1.6e-11", "--background", "2", "--rebin", "2"]),
    (dict(columns=4, start=3, end=7002, background=1.5),
     ["--column", "4", "--start", "3", "--end", "7002", "--background", "1.5"]),
    (dict(columns=2, counts=True, time_column=1, time_unit="ns", background="range:8000-8999", start="peak+0.3ns",
          end=7999),
     ["--column", "2", "--counts", "--time-column", "1", "--time-unit", "ns", "--background", "range:8000-8999",
      "--start", "peak+0.3ns", "--end", "7999"]),
    (dict(columns=2, counts=True, skip_rows=2, end=7999),
     ["--column", "2", "--counts", "--skip-rows", "2", "--end", "7999"]),
    (dict(columns="A", counts=True, time_column="Time[ns]", time_unit="ns", end=7999),
     ["--column", "A", "--counts", "--time-column", "Time[ns]", "--time-unit", "ns", "--end", "7999"]),
    (dict(columns=["A", "b"], counts=True, bin_width="16ps", rebin="auto"),
     ["--column", "A,b", "--counts", "--bin-width", "16ps", "--rebin", "auto"]),
]


@pytest.mark.parametrize("options, cli", TABLE_CASES, ids=[" ".join(c) for _, c in TABLE_CASES])
def test_read_record_is_the_command_line(options, cli, table, program, tmp_path):
    path, _ = table
    run = program.run([str(path)], cli, tmp_path)
    assert run.returncode == 0, run.stderr
    read = vortamel.read_record(str(path), **options)
    records = read if isinstance(read, list) else [read]
    several = isinstance(options["columns"], (str, tuple, list)) and len(records) > 1
    assert len(records) == (2 if several else 1)
    names = [c for c in cli[cli.index("--column") + 1].split(",") if not c[0].isdigit()]
    for i, record in enumerate(records):
        suffix = f".col{names[i] if names else record.column}" if several else ""
        stem = "export" + suffix
        assert record.name == str(path) + suffix
        header = ["Time[ns]", "A", "B", "Sum"]
        read_from = (header.index(names[i].upper()) + 1 if names else record.column if several else
                     int(cli[cli.index("--column") + 1]))
        assert record.column_name == header[read_from - 1]
        r = vortamel.analyse(record)
        assert r.to_json() == (tmp_path / f"{stem}.json").read_text()
        r.write_results(tmp_path / "mine.txt")
        assert (tmp_path / "mine.txt").read_bytes() == (tmp_path / f"{stem}.results.txt").read_bytes()
        assert record.header == ["Instrument export", "Time[ns]\tA\tB\tSum", "# decays of two samples"]


VALUE_CASES = [
    (dict(counts=True, bin_width="16ps", background="tail:200", start="peak", rebin="auto"),
     ["--counts", "--bin-width", "16ps", "--background", "tail:200", "--start", "peak", "--rebin", "auto"]),
    (dict(counts=True, bin_width=2.5e-11, background=5, start=10, end=7000, rebin=2),
     ["--counts", "--bin-width", "2.5e-11", "--background", "5", "--start", "10", "--end", "7000", "--rebin", "2"]),
    (dict(start=5, end=8004, background=3.25, bin_width="0.02ns"),
     ["--start", "5", "--end", "8004", "--background", "3.25", "--bin-width", "0.02ns"]),
    (dict(counts=True, bin_width="16ps", background="range:8500-8999", start="peak+20", end=7999),
     ["--counts", "--bin-width", "16ps", "--background", "range:8500-8999", "--start", "peak+20", "--end", "7999"]),
]


@pytest.mark.parametrize("options, cli", VALUE_CASES, ids=[" ".join(c) for _, c in VALUE_CASES])
def test_values_at_hand_are_the_command_line(options, cli, table, program, tmp_path):
    _, a = table
    values = a if options.get("counts") else np.cumsum(a).astype(np.float64)
    (tmp_path / "one.txt").write_text("".join(f"{v}\n" for v in values))
    run = program.run([str(tmp_path / "one.txt")], cli, tmp_path)
    assert run.returncode == 0, run.stderr
    r = vortamel.analyse(values, **options)
    r.write_results(tmp_path / "mine.txt")
    assert (tmp_path / "mine.txt").read_bytes() == (tmp_path / "one.results.txt").read_bytes()
    # The document, but for where the values came from.
    mine, want = json.loads(r.to_json()), json.loads((tmp_path / "one.json").read_text())
    assert (mine["record"].pop("path"), mine["record"].pop("sha256")) == ("values", None)
    del want["record"]["path"], want["record"]["sha256"]
    # Warnings name their record: the values, the file.
    file = f"data file '{tmp_path / 'one.txt'}': "
    assert [w.removeprefix("values: ") for w in mine.pop("warnings")] == [
        w.removeprefix(file) for w in want.pop("warnings")]
    assert mine == want
    row = numeric_columns(summary_rows(tmp_path / "summary.csv")[str(tmp_path / "one.txt")])
    row["meanlife"] = float(np.float32(row["meanlife"]))   # the CSV has the float's shortest text
    assert list(r.summary) == list(row)
    assert all(same(r.summary[k], v) for k, v in row.items())
    assert r.bin_width == row["bin_width_s"] and r.meanlife_s == row["meanlife_s"]
    assert np.array_equal(r.k_per_s, r.k / r.bin_width) and np.array_equal(r.tau_s, r.bin_width / r.k)


# One grammar: each value, typed on the command line and given as a keyword,
# is accepted by both or refused by both with the same reason. A keyword's
# value is given as Python holds it; its text is what the command line gets.
OPTION_VALUES = [
    ("background", 5), ("background", "5"), ("background", 2.5), ("background", "tail:20"), ("background", 0),
    ("background", "tail:0"), ("background", "tail:x"), ("background", -1.0), ("background", float("nan")),
    ("background", "5x"), ("background", "range:8000-8999"), ("background", "range:9-3"), ("background", "range:5"),
    ("background", "range:8000-9000"), ("background", "range:0-4294967297"),
    ("bin_width", "16ps"), ("bin_width", 1.6e-11), ("bin_width", "0.5 ns"), ("bin_width", "16qs"), ("bin_width", -1),
    ("bin_width", "inf"), ("bin_width", 0),
    ("start", 3), ("start", "3"), ("start", "peak"), ("start", -1), ("start", 1.5), ("start", "top"),
    ("start", "peak+20"), ("start", "peak+0.5ns"), ("start", "peak+1.5"), ("start", "peak+2qs"), ("start", "peak+"),
    ("start", "peak+9000"),
    ("end", 7000), ("end", -1), ("end", "last"),
    ("rebin", 2), ("rebin", "auto"), ("rebin", 0), ("rebin", "all"),
    ("columns", 2), ("columns", "2"), ("columns", [2]), ("columns", 0), ("columns", "3-2"), ("columns", []),
    ("columns", "2,x"),
    ("skip_rows", 3), ("skip_rows", 0), ("skip_rows", -1), ("skip_rows", "x"),
    ("time_column", 1), ("time_column", 0), ("time_column", "first"),
    ("time_unit", "ns"), ("time_unit", " us "), ("time_unit", "parsec"), ("time_unit", "5"),
    ("time_unit", "0"), ("time_unit", "2"), ("time_unit", "5ms"),
    # Each number within the range of what it sets, not cut to fit.
    ("rebin", 2**32 + 1), ("rebin", "4294967297"), ("time_column", 2**32 + 2), ("columns", 2**32 + 2),
    ("columns", [2, 2**32 + 2]), ("background", "tail:4294967297"), ("start", 10**20), ("end", 10**20),
    ("bin_width", "1e-320"), ("bin_width", 1e-19), ("bin_width", "2e9"), ("bin_width", "1e-18"),
    ("bin_width", "1e9 s"),
    ("columns", "1-1000000"), ("columns", "1-2147483647"), ("columns", "2,"),
    # Columns by the header's names, and decimal commas (none in this table).
    ("columns", "A"), ("columns", "sum"), ("columns", ["A", "B"]), ("columns", "A,2"), ("columns", "nope"),
    ("time_column", "Time[ns]"), ("decimal_comma", True),
    ("series", "540"), ("series", "5-3"), ("series", "0-33554432"),
]
CLI_NAMES = {"columns": "column", "time_column": "time-column", "time_unit": "time-unit", "bin_width": "bin-width",
             "skip_rows": "skip-rows", "decimal_comma": "decimal-comma"}


def cli_text(value):
    if isinstance(value, list):
        return ",".join(str(c) for c in value)
    return value if isinstance(value, str) else repr(value) if isinstance(value, float) else str(value)


@pytest.mark.parametrize("name, value", OPTION_VALUES, ids=[f"{n}={v!r}" for n, v in OPTION_VALUES])
def test_one_grammar_for_both(name, value, table, program, tmp_path):
    path, _ = table
    flag = "--" + CLI_NAMES.get(name, name)
    # The table's counts, and a time column for a time unit to apply to.
    context = dict(columns=2, counts=True, end=8999) | (dict(time_column=1) if name == "time_unit" else {})
    context.pop(name, None)
    cli = [w for k, v in context.items() for w in (["--counts"] if k == "counts" else
                                                   ["--" + CLI_NAMES.get(k, k), cli_text(v)])]
    run = program.run([str(path)], cli + ([flag] if value is True else [flag, cli_text(value)]), tmp_path)
    refused = run.returncode == 2 and run.stderr.startswith(f"vortamel: {flag} '")
    try:
        read = vortamel.read_record(str(path), **{**context, name: value})
    except vortamel.RecordError:
        # The record refused after the options were taken: by both.
        assert not refused and run.returncode == 2, run.stderr
        return
    except ValueError as e:
        assert refused, run.stderr
        cli_why = run.stderr.splitlines()[0].split("': ", 1)[1]
        assert str(e) == f"{name} '{cli_text(value)}': {cli_why}"
        return
    assert not refused and run.returncode == 0, run.stderr
    record = read if not isinstance(read, list) else read[0]
    assert vortamel.analyse(record).to_json() == (tmp_path / "export.json").read_text()


BAD_TYPES = [
    (dict(bin_width=[1e-9]), "bin_width must be a number or a str"),
    (dict(start=True), "start must be a number or a str, not True"),
    (dict(rebin=None, end=object()), "end must be a number or a str"),
    (dict(counts=1), "counts must be True or False, not 1"),
    (dict(time_unit=1e-9), "time_unit must be a str"),
    (dict(columns=[2, "x"]), "columns must be an int, a sequence of ints"),
]


@pytest.mark.parametrize("options, message", BAD_TYPES)
def test_values_of_no_type_an_option_takes(options, message, table):
    path, a = table
    with pytest.raises(TypeError, match=message):
        vortamel.read_record(path, **options)
    if "columns" not in options and "time_unit" not in options:
        with pytest.raises(TypeError, match=message):
            vortamel.analyse(a, **options)
        with pytest.raises(TypeError, match=message):
            vortamel.analyse_many(a[None, :], **options)


def test_a_bad_value_is_refused_before_any_record_is_analysed(table):
    _, a = table
    for call in (vortamel.analyse, vortamel.analyse_many):
        with pytest.raises(ValueError, match="background '-1.0': a background of counts per bin is 0 or more"):
            call(a if call is vortamel.analyse else a[None, :], background=-1.0)


def test_options_with_a_record_are_refused(table):
    record = vortamel.read_record(table[0], columns=2, counts=True, rebin="auto")
    for options in (dict(counts=True), dict(rebin=2), dict(start="peak"), dict(name="again")):
        with pytest.raises(TypeError, match="belong to read_record"):
            vortamel.analyse(record, **options)


def spectrum(counts):
    """A gamma spectrum as a multichannel analyser exports it: a header, then channel, empty energy, counts."""
    rows = "".join(f"{i}\t\t{c}\r\n" for i, c in enumerate(counts))
    return "Spectrum Name:\r\nElapsed Live Time:\t9.91\r\nChannel Data:\r\nChannel\tEnergy\tCounts\r\n" + rows


def test_a_series_is_the_command_line(program, tmp_path):
    rng = np.random.default_rng(3)
    paths = []
    for f in range(40):
        path = tmp_path / f"run{f + 1}.tsv"
        path.write_text(spectrum(rng.poisson(5 + 300 * np.exp(-f / 8) * np.exp(-((np.arange(64) - 30) / 4) ** 2))))
        paths.append(path)
    cli = ["--series", "24-36", "--column", "2", "--bin-width", "10s", "--background", "tail:10"]
    run = program.run([str(p) for p in paths], cli, tmp_path)
    assert run.returncode == 0, run.stderr
    options = dict(series="24-36", columns=2, bin_width="10s", background="tail:10")
    record = vortamel.read_record(paths, **options)
    assert (record.name, record.values_read, record.bin_width) == (str(paths[0]), 40, 10.0)
    for r in (vortamel.analyse(record), vortamel.analyse(paths, **options)):
        assert r.to_json() == (tmp_path / "run1.json").read_text()
        r.write_results(tmp_path / "mine.txt")
        assert (tmp_path / "mine.txt").read_bytes() == (tmp_path / "run1.results.txt").read_bytes()
    # A file short of the channels refuses the series, naming it, as the program does.
    (tmp_path / "short.tsv").write_text(spectrum([1] * 30))
    with pytest.raises(vortamel.RecordError) as refused:
        vortamel.read_record([paths[0], tmp_path / "short.tsv"], **options)
    assert str(refused.value) == program.refusal(str(tmp_path / "short.tsv"), cli, tmp_path)


SERIES_MISUSE = [
    (lambda paths: vortamel.read_record(paths, columns=2), TypeError, "several paths are read as one series"),
    (lambda paths: vortamel.read_record(paths, series=540), TypeError, "series must be a str"),
    (lambda paths: vortamel.read_record(42, series="0-3"), TypeError, "a series is a path or a sequence of paths"),
    (lambda paths: vortamel.analyse(paths, series="0-3", name="x"), TypeError, "named after its first file"),
    (lambda paths: vortamel.analyse(np.ones(8), columns=2), vortamel.RecordError, "belong to a table"),
    (lambda paths: vortamel.analyse(np.ones(8), skip_rows=2), vortamel.RecordError, "belong to a table"),
    (lambda paths: vortamel.analyse(np.ones(8), decimal_comma=True), vortamel.RecordError, "belongs to a table"),
    (lambda paths: vortamel.analyse(paths, series="0-3", decimal_comma=1), TypeError,
     "decimal_comma must be True or False"),
]


@pytest.mark.parametrize("call, error, message", SERIES_MISUSE)
def test_series_misused(call, error, message, tmp_path):
    (tmp_path / "a.tsv").write_text(spectrum([1, 2, 3, 4]))
    with pytest.raises(error, match=message):
        call([tmp_path / "a.tsv", tmp_path / "a.tsv"])
