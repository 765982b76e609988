#!/usr/bin/python3
"""The documentation's tables are what a benchmark prints.

Usage: accuracy_in_docs.py [--results FILE [--part N] [--rows-beginning TEXT]]
                           BENCHMARK PAGE [ARGUMENT ...]
Runs the benchmark with the arguments and fails, showing the first line
that differs, unless its whole standard output stands in PAGE as one
block. With --results, for a benchmark too slow to run whole: the PAGE
must hold FILE, the benchmark's committed output, as one block, and every
table row the benchmark prints (a part of its table, as the arguments ask)
must be a row of FILE, byte for byte. With --part N the PAGE holds only
FILE's Nth part (parts start at the lines "#### "), the rest left to FILE.
With --rows-beginning, FILE must hold rows that begin with TEXT: rows the
run cannot make (they need a file that is not committed). A benchmark
that exits 77 (its data not at hand) skips the test.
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


def part(text, n):
    """The nth part of `text`, each from a line "#### " to the next."""
    lines = text.splitlines(keepends=True)
    starts = [at for at, line in enumerate(lines) if line.startswith("#### ")] + [len(lines)]
    if not 1 <= n < len(starts):
        sys.exit(f"there is no part {n}: the file has {len(starts) - 1}")
    return "".join(lines[starts[n - 1] : starts[n]]).rstrip("\n") + "\n"


def main():
    args = sys.argv[1:]
    results, quoted, beginnings = None, None, []
    while args[:1] in (["--results"], ["--part"], ["--rows-beginning"]):
        if args[0] == "--results":
            results = args[1]
        elif args[0] == "--part":
            quoted = int(args[1])
        else:
            beginnings.append(args[1])
        args = args[2:]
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
        return holds(text, printed, page, f"what {benchmark} printed")

    committed = open(results, encoding="utf-8").read()
    if quoted is None:
        ok = holds(text, committed, page, results)
    else:
        ok = holds(text, part(committed, quoted), page, f"part {quoted} of {results}")
    rows = [line for line in printed.splitlines() if line.startswith("| ") and not line.startswith("| ---")]
    if len(rows) < 2:
        print(f"{benchmark} {' '.join(arguments)} printed no table rows")
        ok = False
    body = set(committed.splitlines())
    for beginning in beginnings:
        if not any(line.startswith(beginning) for line in body):
            print(f"{results}: no row begins with {beginning!r}")
            ok = False
    for row in [row for row in rows if row not in body][:3]:
        print(f"{results}: no row\n  {row}\nas {benchmark} {' '.join(arguments)} printed it")
        ok = False
    return ok


if __name__ == "__main__":
    sys.exit(0 if main() else 1)
