#!/usr/bin/python3
"""The accuracy tables of docs/accuracy.md are what the accuracy benchmark prints.

Usage: accuracy_in_docs.py BENCHMARK PAGE
Runs the benchmark and fails, showing the first line that differs, unless
its whole output stands in PAGE as one block.
"""
import subprocess
import sys

benchmark, page = sys.argv[1], sys.argv[2]
printed = subprocess.run([benchmark], check=True, capture_output=True, text=True).stdout
text = open(page, encoding="utf-8").read()
if printed in text:
    sys.exit(0)
first = printed.splitlines()[0]
at = text.find(first)
if at < 0:
    print(f"{page}: the benchmark's first line {first!r} is not there")
    sys.exit(1)
for line, want in zip(text[at:].splitlines(), printed.splitlines()):
    if line != want:
        print(f"{page}: the tables differ from what {benchmark} printed:\n  page:    {line}\n  printed: {want}")
        break
else:
    print(f"{page}: the tables end before the benchmark's output does")
sys.exit(1)
