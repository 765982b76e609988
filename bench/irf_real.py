#!/usr/bin/python3
"""Real photon-counting records analysed with their measured responses as a
user runs the program: the whole histogram from before the rise (the
program's default window), beside the same record's tail as its conversion
cut it (background taken off, start after the peak) analysed without one.
Prints a Markdown table: the refined median lifetime and χ²/bin, the
reconvolved one-exponential lifetime, and the tail's refined median and
one-exponential lifetime.

    irf_real.py PROGRAM DIR    (DIR: the real records' folder, with orig/ and converted/)

Exits 77 (a test's skip) when DIR does not hold the records: they come from
public sources and are not part of the project.
"""
import json
import os
import subprocess
import sys
import tempfile

# name, record and response under orig/, the reading options, the tail under
# converted/ (none: not converted; a converted tail is bare counts, its
# bins those of the record).
CASES = [
    ("Nile Red in ethanol, 16 ps", "fluorophore-data/nr_etoh_1MHz_16ps_631nm.txt",
     "fluorophore-data/IRF_1MHz_16ps.txt", ["--counts", "--end", "2944"], "tcspc_nilered_etoh.txt"),
    ("Atto550 DNA, 27.4 ps", "lifefit/Atto550_DNA.txt", "lifefit/irf.txt",
     ["--counts", "--column", "2", "--end", "2968"], "tcspc_atto550_dna.txt"),
    ("DAA in n-hexane, 128 ps", "fluorophore-data/daa_nhex_128ps.txt", "fluorophore-data/daa_nhex_128ps_irf.txt",
     ["--counts"], None),
]


def analysed(program, arguments, folder):
    """The JSON document and the warnings of one record's run."""
    run = subprocess.run([program, "--no-image", "-o", folder, *arguments], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"{program} {' '.join(arguments)}: exit {run.returncode}\n{run.stderr}")
    name = os.path.splitext(os.path.basename(arguments[-1]))[0]
    with open(os.path.join(folder, name + ".json"), encoding="utf-8") as f:
        return json.load(f), run.stderr


def lifetimes_ns(document, ns_per_bin):
    """The refined median lifetime and the one exponential's, in ns."""
    return (ns_per_bin / document["refined"]["summary"]["k_median"],
            document["discrete"][0]["tau_bins"][0] * ns_per_bin)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, folder = sys.argv[1], sys.argv[2]
    if not all(os.path.isfile(os.path.join(folder, "orig", c[1])) for c in CASES):
        print(f"{folder}: the real records are not there")
        sys.exit(77)
    print("| record | window | FWHM | shift | background per bin | refined median τ, χ²/bin | one exponential "
          "reconvolved | its tail's refined median τ, χ²/bin | its tail's one exponential |")
    print("|---|---|---:|---:|---:|---|---:|---|---:|")
    with tempfile.TemporaryDirectory() as scratch:
        for name, record, response, options, tail in CASES:
            whole, _ = analysed(program, [*options, "--irf", os.path.join(folder, "orig", response),
                                          os.path.join(folder, "orig", record)], scratch)
            irf, ns_per_bin = whole["irf"], whole["record"]["bin_width_s"] * 1e9
            median, one = lifetimes_ns(whole, ns_per_bin)
            row = [name, f"{whole['input']['first_bin']}–{whole['input']['last_bin']}",
                   f"{irf['fwhm_bins']:.2f} bins", f"{irf['shift_bins']:+.2f} bins", f"{irf['background']:.3g}",
                   f"{median:.3f} ns, {whole['refined']['fit']['chi2_per_bin']:.2f}", f"{one:.3f} ns"]
            if tail:
                alone, _ = analysed(program, [os.path.join(folder, "converted", tail)], scratch)
                median, one = lifetimes_ns(alone, ns_per_bin)
                row += [f"{median:.3f} ns, {alone['refined']['fit']['chi2_per_bin']:.2f}", f"{one:.3f} ns"]
            else:
                row += ["(not converted)", ""]
            print("| " + " | ".join(row) + " |")


main()
