#!/usr/bin/python3
"""The published records of a real-data folder, read straight from their
files with the command line's options alone, against the hand conversions
made from them (DATA.md in that folder): the same bins, the same events.

Usage: check_realdata.py PROGRAM REALDATA_DIR

The folder is not part of the project (its files are not ours to ship), so
this is a developer's check, not a test. Each line says what was run and
what it gave; the exit status is 1 if any record differs.
"""
import json
import pathlib
import subprocess
import sys
import tempfile

program, realdata = sys.argv[1], pathlib.Path(sys.argv[2])
orig, converted = realdata / "orig", realdata / "converted"
spectra = [f"half-life-Al28/AluminiumData_{i}.tsv" for i in range(1, 181)]

# (hand conversion, files, options): the windows and backgrounds of DATA.md.
CASES = [
    ("tcspc_atto550_dna", ["lifefit/Atto550_DNA.txt"],
     ["--counts", "--column", "Data", "--start", "peak+9", "--end", "2968", "--background", "range:202-986"]),
    ("tcspc_atto550_dna_raw", ["lifefit/Atto550_DNA.txt"], ["--counts", "--column", "Data", "--start", "peak+9",
                                                            "--end", "3893"]),
    ("tcspc_nilered_etoh", ["fluorophore-data/nr_etoh_1MHz_16ps_631nm.txt"],
     ["--counts", "--start", "883", "--end", "2944", "--background", "range:0-809"]),
    ("tcspc_nilered_etoh_raw", ["fluorophore-data/nr_etoh_1MHz_16ps_631nm.txt"], ["--counts", "--start", "883"]),
    ("gamma_al28_roi1779_raw", spectra, ["--counts", "--column", "2", "--series", "540-595", "--bin-width", "10.274s"]),
    ("gamma_al28_roi1779", spectra, ["--counts", "--column", "2", "--series", "540-595", "--bin-width", "10.274s",
                                     "--background", "2.8556777777777773"]),
    ("gamma_al_activation_gross_raw", spectra, ["--counts", "--column", "2", "--series", "14-1023",
                                                "--bin-width", "10.274s"]),
    ("gamma_al_activation_gross", spectra, ["--counts", "--column", "2", "--series", "14-1023", "--bin-width",
                                            "10.274s", "--background", "1029.5382499999998"]),
    ("cwosl_bt607", ["luminescence-cwosl/ExampleData.CW_OSL_Curve.tsv"],
     ["--counts", "--column", "y", "--time-column", "x"]),
    ("cwosl_bt607_bgsub", ["luminescence-cwosl/ExampleData.CW_OSL_Curve.tsv"],
     ["--counts", "--column", "y", "--time-column", "x", "--background", "tail:50", "--end", "503"]),
    ("cwosl_ncl_boswallinga2012", ["luminescence-cwosl/CW_Curve.BosWallinga2012.tsv"],
     ["--counts", "--column", "cts", "--time-column", "t"]),
    ("cwosl_ncl_boswallinga2012_bgsub", ["luminescence-cwosl/CW_Curve.BosWallinga2012.tsv"],
     ["--counts", "--column", "cts", "--time-column", "t", "--background", "tail:100", "--end", "699"]),
]

failed = 0
with tempfile.TemporaryDirectory() as out:
    for name, files, options in CASES:
        want = [float(v) for v in (converted / f"{name}.txt").read_text().split()]
        run = subprocess.run([program, "-o", out, "--no-image", "--overwrite", *options,
                              *[str(orig / f) for f in files]], capture_output=True, text=True)
        stem = pathlib.Path(files[0]).stem
        shown = " ".join(options) + " " + (files[0] if len(files) == 1 else f"{files[0]} ... ({len(files)} files)")
        if run.returncode not in (0, 1):
            print(f"FAIL {name}: {shown}\n     {run.stderr.strip()}")
            failed += 1
            continue
        got = json.loads((pathlib.Path(out) / f"{stem}.json").read_text())["record"]
        bins, total = got["values_used"], got["total"]
        # The hand conversions round a net count to a whole one; the reader keeps its fraction.
        same = bins == len(want) and abs(total - int(want[-1])) <= 1
        failed += not same
        print(f"{'ok  ' if same else 'FAIL'} {name}: {bins} bins, {total} events (by hand {len(want)}, "
              f"{int(want[-1])}), bin width {got['bin_width_s']} s from {got['bin_width_source']}\n     {shown}")
sys.exit(1 if failed else 0)
