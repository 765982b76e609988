#!/usr/bin/python3
"""Every output of two builds of the program, compared byte for byte.

    scripts/compare_outputs.py BASELINE PROGRAM [DATA_DIR ...]

Runs both programs on the golden records and on every text record found in
the DATA_DIRs (the real records a developer keeps outside the repository),
through the dialog and through the command line with several sets of
reading options, with the figure, and prints each output that differs. For
a change meant to keep every output as it was: exits 1 when any differs.
"""
import filecmp
import os
import subprocess
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
GOLDEN = sorted((REPO / "tests" / "golden" / "records").glob("*.txt"))

# Reading options, each on every record that takes it; the records and the
# options' sense need not fit (a refusal is an output too).
OPTION_SETS = [
    [],
    ["--counts", "--rebin", "auto", "--start", "peak"],
    ["--counts", "--column", "2", "--time-column", "1", "--time-unit", "ns", "--background", "tail:100",
     "--start", "peak", "--rebin", "auto"],
    ["--counts", "--column", "2", "--bin-width", "27.43484ps", "--start", "peak", "--rebin", "auto"],
    ["--column", "1-2", "--counts", "--rebin", "auto"],
    ["--bin-width", "16ps", "--background", "0.5"],
]


def run(program, args, cwd, stdin=None):
    p = subprocess.run([program, *args], cwd=cwd, input=stdin, capture_output=True, timeout=600,
                       env={**os.environ, "DISPLAY": "", "WAYLAND_DISPLAY": ""})
    return p.returncode, p.stdout, p.stderr


def tree(folder):
    return sorted(str(p.relative_to(folder)) for p in Path(folder).rglob("*") if p.is_file())


def compare(a, b, what, differ):
    for name in sorted(set(tree(a)) | set(tree(b))):
        fa, fb = Path(a) / name, Path(b) / name
        if not (fa.exists() and fb.exists() and filecmp.cmp(fa, fb, shallow=False)):
            differ.append(f"{what}: {name}")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    base, new = (os.path.abspath(p) for p in sys.argv[1:3])
    records = list(GOLDEN)
    for d in sys.argv[3:]:
        records += sorted(p for p in Path(d).resolve().rglob("*") if p.suffix in (".txt", ".tsv") and p.stat().st_size < 5e6)
    differ = []
    with tempfile.TemporaryDirectory() as tmp:
        for i, options in enumerate(OPTION_SETS):
            for j in (1, 4):
                outs = []
                for k, program in enumerate((base, new)):
                    out = Path(tmp) / f"cli{i}-j{j}-{k}"
                    out.mkdir()
                    rc, so, se = run(program, ["-q", "-j", str(j), "-o", str(out), "--summary", str(out / "summary.csv"),
                                               *options, *map(str, records)], tmp)
                    (out / "~status").write_bytes(b"%d\n" % rc + so + se.replace(str(out).encode(), b"OUT"))
                    outs.append(out)
                compare(*outs, f"command line {' '.join(options) or '(no option)'} -j{j}", differ)
        # A figure of one record, of several; the dialog on each golden record.
        for k, program in enumerate((base, new)):
            out = Path(tmp) / f"plot-{k}"
            out.mkdir()
            run(program, ["-q", "-o", str(out), "--plot", str(out / "one.svg"), str(GOLDEN[0])], tmp)
            run(program, ["-q", "-o", str(out / "many"), "--plot", "x.png", *map(str, GOLDEN[:3])], tmp)
            for r in GOLDEN:
                d = Path(tmp) / f"dialog-{k}" / r.stem
                d.mkdir(parents=True)
                rc, so, se = run(program, [], d, stdin=f"{r}\nresults.txt\n".encode())
                (d / "~status").write_bytes(b"%d\n" % rc + so + se)
        compare(Path(tmp) / "plot-0", Path(tmp) / "plot-1", "figure", differ)
        compare(Path(tmp) / "dialog-0", Path(tmp) / "dialog-1", "dialog", differ)
    print(f"{len(records)} records, {len(OPTION_SETS)} option sets at -j1 and -j4, figures, dialog runs")
    for d in differ:
        print("differs:", d)
    print("all outputs identical" if not differ else f"{len(differ)} outputs differ")
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
