#!/usr/bin/python3
"""Batch benchmark: the command line on many records against the dialog.

    bench/batch.py PROGRAM [--records N] [--dialog OTHER_PROGRAM]

Writes N different records of 8000 values (exponential mixtures with rates
spread over the grid and totals from 1e3 to 1e6), then times, side by side
in this one run: one command-line call that analyses them all with every
output (results file, screen image, JSON, summary), and N dialog runs of the
same records one after another (of PROGRAM, or of OTHER_PROGRAM: an earlier
build, say). Prints both wall times and their ratio.
"""
import argparse
import math
import os
import shutil
import subprocess
import tempfile
import time


def record(i, n):
    rate1 = 1e-4 * (5000 ** (i / max(n - 1, 1)))
    rate2 = rate1 * 7
    w = (i % 10) / 10
    total = 10 ** (3 + 3 * ((i * 7919) % n) / n)
    return "".join(f"{total * (1 - w * math.exp(-rate1 * (t + 1)) - (1 - w) * math.exp(-rate2 * (t + 1))):.4f}\n"
                   for t in range(8000))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program")
    ap.add_argument("--records", type=int, default=1000)
    ap.add_argument("--dialog", help="the program whose dialog runs are timed (default: PROGRAM)")
    args = ap.parse_args()
    program = os.path.abspath(args.program)
    dialog_program = os.path.abspath(args.dialog or args.program)
    work = tempfile.mkdtemp(prefix="vortamel-batch-")
    env = dict(os.environ, DISPLAY="", WAYLAND_DISPLAY="")
    try:
        names = []
        for i in range(args.records):
            name = os.path.join(work, f"r{i:04d}.txt")
            with open(name, "w") as f:
                f.write(record(i, args.records))
            names.append(name)

        os.mkdir(os.path.join(work, "cli"))
        start = time.perf_counter()
        subprocess.run([program, "-q", "-o", os.path.join(work, "cli"), "--summary",
                        os.path.join(work, "summary.csv")] + names, check=True, env=env)
        cli = time.perf_counter() - start

        os.mkdir(os.path.join(work, "dialog"))
        start = time.perf_counter()
        for i, name in enumerate(names):
            answers = f"{name}\n{work}/dialog/r{i:04d}.results.txt\n".encode()
            p = subprocess.run([dialog_program], input=answers, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=env)
            if p.returncode != 1:
                raise SystemExit(f"dialog run on {name}: exit status {p.returncode}")
        dialog = time.perf_counter() - start

        same = all(open(os.path.join(work, "cli", f"r{i:04d}.results.txt"), "rb").read() ==
                   open(os.path.join(work, "dialog", f"r{i:04d}.results.txt"), "rb").read()
                   for i in range(args.records))
    finally:
        shutil.rmtree(work)
    print(f"{args.records} records: command line {cli:.2f} s with every output; "
          f"{args.records} dialog runs {dialog:.2f} s; dialog/command line {dialog / cli:.1f}; "
          f"results files {'identical' if same else 'DIFFER'}")


if __name__ == "__main__":
    main()
