#!/usr/bin/python3
"""The README's tables are what a benchmark prints.

Usage: accuracy_in_readme.py BENCHMARK README [ARGUMENT ...]
Runs the benchmark with the arguments and fails, showing the first line
that differs, unless its whole standard output stands in the README as one
block.
"""
import subprocess
import sys

benchmark, readme = sys.argv[1], sys.argv[2]
printed = subprocess.run([benchmark, *sys.argv[3:]], check=True, capture_output=True, text=True).stdout
text = open(readme, encoding="utf-8").read()
if printed in text:
    sys.exit(0)
first = printed.splitlines()[0]
at = text.find(first)
if at < 0:
    print(f"{readme}: the benchmark's first line {first!r} is not there")
    sys.exit(1)
for line, want in zip(text[at:].splitlines(), printed.splitlines()):
    if line != want:
        print(f"{readme}: the tables differ from what {benchmark} printed:\n  README:  {line}\n  printed: {want}")
        break
else:
    print(f"{readme}: the tables end before the benchmark's output does")
sys.exit(1)
