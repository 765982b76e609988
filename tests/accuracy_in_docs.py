#!/usr/bin/python3
"""The documentation's tables are what a benchmark prints.

Usage: accuracy_in_docs.py [--results FILE] BENCHMARK PAGE [ARGUMENT ...]
Runs the benchmark with the arguments and fails, showing the first line
that differs, unless its whole standard output stands in PAGE as one
block. With --results, for a benchmark too slow to run whole: the PAGE
must hold FILE, the benchmark's committed output, as one block, and every
table row the benchmark prints (a part of its table, as the arguments ask)
must be a row of FILE, byte for byte. A benchmark that exits 77 (its
data not at hand) skips the test.
"""
import subprocess
import sys

# A benchmark's exit status when what it measures is not at hand (CTest's
# SKIP_RETURN_CODE for these tests): passed on as the test's.
SKIPPED = 77


def holds(text, block, where, what):
    """Whether `text` holds `block` whole; if not, says where they part."""
    if block in text:
        return True
    first = block.splitlines()[0]
    at = text.find(first)
    if at < 0:
        print(f"{where}: the first line {first!r} of {what} is not there")
        return False
    for line, want in zip(text[at:].splitlines(), block.splitlines()):
        if line != want:
            print(f"{where}: the tables differ from {what}:\n  {where}: {line}\n  {what}: {want}")
            break
    else:
        print(f"{where}: the tables end before {what} does")
    return False


args = sys.argv[1:]
results = None
if args[:1] == ["--results"]:
    results, args = args[1], args[2:]
benchmark, page, arguments = args[0], args[1], args[2:]
run = subprocess.run([benchmark, *arguments], capture_output=True, text=True)
if run.returncode == SKIPPED:
    print(run.stdout, end="")
    sys.exit(SKIPPED)
if run.returncode != 0:
    sys.exit(f"{benchmark} {' '.join(arguments)}: exit {run.returncode}\n{run.stderr}")
printed = run.stdout
text = open(page, encoding="utf-8").read()
if results is None:
    sys.exit(0 if holds(text, printed, page, f"what {benchmark} printed") else 1)

committed = open(results, encoding="utf-8").read()
ok = holds(text, committed, page, results)
rows = [line for line in printed.splitlines() if line.startswith("| ") and not line.startswith("| ---")]
if len(rows) < 2:
    print(f"{benchmark} {' '.join(arguments)} printed no table rows")
    ok = False
body = set(committed.splitlines())
for row in [row for row in rows if row not in body][:3]:
    print(f"{results}: no row\n  {row}\nas {benchmark} {' '.join(arguments)} printed it")
    ok = False
sys.exit(0 if ok else 1)
