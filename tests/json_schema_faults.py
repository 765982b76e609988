"""The schema of the JSON document refuses documents that break it: the
program's own documents (every stage, with a bin width and without) pass
tests/json_schema_check.py, and each of a table of faults put into them
fails it, naming the file and the place in the document.

    json_schema_faults.py PROGRAM SCHEMA
"""

from __future__ import annotations

import copy
import json
import math
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import json_schema_check  # noqa: E402


def record(path: Path) -> None:
    """A table of counts per bin: a time column, two decays, a header."""
    lines = ["time cts slow"]
    for n in range(300):
        lines.append(f"{n * 0.05:.2f} {round(3000 * math.exp(-n / 40)) + 2} {round(2000 * math.exp(-n / 90)) + 3}")
    path.write_text("\n".join(lines) + "\n")


def remove(*keys):
    def change(d):
        for k in keys[:-1]:
            d = d[k]
        del d[keys[-1]]
    return change


def put(value, *keys):
    def change(d):
        for k in keys[:-1]:
            d = d[k]
        d[keys[-1]] = value
    return change


# (what, the document it is put in, the change, the place the check must name)
FAULTS = [
    ("a field the schema does not know", "timed", put(1, "extra"), "/"),
    ("a field of the record the schema does not know", "timed", put(1, "record", "extra"), "/record"),
    ("no schema_version", "timed", remove("schema_version"), "/"),
    ("another schema_version", "timed", put(2, "schema_version"), "/schema_version"),
    ("a flag as text", "timed", put("true", "options", "counts"), "/options/counts"),
    ("a count as text", "plain", put("2", "options", "rebin"), "/options/rebin"),
    ("a number of counts as text", "timed", put("3.5", "options", "background"), "/options/background"),
    ("an option the readers do not have", "timed", put(True, "options", "colour"), "/options"),
    ("a verdict of no fixed word", "timed", put("maybe", "distribution_needed"), "/distribution_needed"),
    ("a refinement stopped by no known rule", "timed", put("tired", "refined", "method"), "/refined/method"),
    ("a refinement of none without its error", "timed", put("none", "refined", "method"), "/refined"),
    ("NaN written as text", "timed", put("NaN", "summary", "k_median"), "/summary/k_median"),
    ("a table row's rate null", "timed", put(None, "distribution", "k", 3), "/distribution/k/3"),
    ("a table row short", "timed", remove("distribution", "F", 0), "/distribution/F"),
    ("a rate in s^-1 missing with a bin width", "timed", remove("distribution", "k_per_s"), "/distribution"),
    ("a summary lifetime missing with a bin width", "timed", remove("summary", "tau_q25_s"), "/summary"),
    ("a band's spread missing with a bin width", "timed", remove("refined", "bands", "summary", "k_q90_per_s_sd"),
     "/refined/bands/summary"),
    ("a band's spread not of a summary number", "timed", put(0.5, "bands", "summary", "k_q50_sd"), "/bands/summary"),
    ("a discrete model of two rates with three lifetimes", "timed", put([1.0, 2.0, 3.0], "discrete", 1, "tau_bins"),
     "/discrete/1/tau_bins"),
    ("a discrete flag as a number", "timed", put(0, "discrete", 0, "converged"), "/discrete/0/converged"),
    ("a bin width of no source", "timed", put("guess", "record", "bin_width_source"), "/record/bin_width_source"),
    ("a negative bin width", "timed", put(-1e-9, "record", "bin_width_s"), "/record/bin_width_s"),
    ("an instrument response of unknown fields", "timed", put({"file": "irf.txt", "colour": 1}, "irf"), "/irf"),
    ("a field in seconds without a bin width", "plain", put(1.0, "record", "meanlife_s"), "/record/meanlife_s"),
    ("a summary rate in s^-1 without a bin width", "plain", put(1.0, "summary", "k_median_per_s"), "/summary"),
    ("a discrete lifetime in seconds without a bin width", "plain", put([1.0], "discrete", 0, "tau_s"),
     "/discrete/0/tau_s"),
    ("a residual's time without a bin width", "plain", put(0.0, "fit", "residual_max_time_s"),
     "/fit/residual_max_time_s"),
    ("no warnings", "plain", remove("warnings"), "/"),
    ("a warning not text", "plain", put([3], "warnings"), "/warnings/0"),
]


def main(program: str, schema: str) -> int:
    check = json_schema_check.validator(Path(schema))
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        d = Path(tmp)
        record(d / "t.txt")
        base = [program, "-q", "-o", str(d), "--no-image", "--bootstrap", "3", "--counts", "--column", "2"]
        for name, more in (("timed", ["--time-column", "1", "--time-unit", "ns"]), ("plain", ["--rebin", "2"])):
            subprocess.run(base + more + [str(d / "t.txt")], check=True)
            (d / "t.json").rename(d / f"{name}.json")
        documents = {name: json.loads((d / f"{name}.json").read_text()) for name in ("timed", "plain")}
        for name in documents:
            said = json_schema_check.faults(check, d / f"{name}.json")
            if said:
                print(f"the program's own document ({name}) fails the schema:", *said, sep="\n  ")
                failed += 1
        for what, base_name, change, place in FAULTS:
            doc = copy.deepcopy(documents[base_name])
            change(doc)
            path = d / "broken.json"
            path.write_text(json.dumps(doc))
            said = json_schema_check.faults(check, path)
            if not any(line.startswith(f"{path}: {place}: ") for line in said):
                print(f"{what}: not refused at {place}:", *(said or ["(passes)"]), sep="\n  ")
                failed += 1
        # The check of a folder, as the test command runs it, fails on one such document among good ones.
        (d / "broken.json").write_text(json.dumps({**documents["plain"], "schema_version": "1"}))
        run = subprocess.run([sys.executable, json_schema_check.__file__, schema, str(d)], capture_output=True,
                             text=True)
        if run.returncode != 1 or f"{d / 'broken.json'}: /schema_version: " not in run.stdout:
            print("the check of a folder with a broken document:", run.returncode, run.stdout, run.stderr)
            failed += 1
    print(f"{len(FAULTS)} faults, {failed} not refused as they should be")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
