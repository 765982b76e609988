#!/usr/bin/python3
"""Whole-process benchmark of the headless dialog run.

    bench/whole_run.py PROGRAM [BASELINE] [--runs N] [--record FILE]

Runs PROGRAM (and BASELINE, alternately, run by run) on an 8000-value record
with no display, answering the dialog on standard input, and prints the
median, minimum and maximum wall time and peak resident memory of each, and
the median of the pairwise ratios. Each run writes to a fresh folder, so no
run replaces an earlier file.
"""
import argparse
import os
import shutil
import statistics
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def spawn(argv, answers):
    env = dict(os.environ, DISPLAY="", WAYLAND_DISPLAY="")
    actions = [(os.POSIX_SPAWN_OPEN, 0, answers, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
               (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
    _, status, _ = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 1:
        raise SystemExit(f"{argv[0]}: exit status {code}, not 1")
    return wall


def answers_for(record, folder):
    os.mkdir(folder)
    answers = os.path.join(folder, "answers")
    with open(answers, "w") as f:
        f.write(f"{record}\n{folder}/results.txt\n")
    return answers


def peak_memory(program, answers, folder):
    """Megabytes of peak resident memory as GNU time reports it: the
    interpreter's own rusage of a child would count its pages too, which the
    child shares until it execs."""
    report = os.path.join(folder, "peak")
    spawn(["/usr/bin/time", "-f", "%M", "-o", report, program], answers)
    with open(report) as f:
        return int(f.read().split()[-1]) / 1024

def describe(name, walls, peaks):
    ms = [w * 1000 for w in walls]
    print(f"{name}: wall median {statistics.median(ms):.2f} ms (min {min(ms):.2f}, max {max(ms):.2f}); "
          f"peak median {statistics.median(peaks):.2f} MB (max {max(peaks):.2f})")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program")
    ap.add_argument("baseline", nargs="?")
    ap.add_argument("--runs", type=int, default=30)
    ap.add_argument("--record", default=os.path.join(HERE, "..", "examples", "single_exp.txt"))
    args = ap.parse_args()
    record = os.path.abspath(args.record)
    programs = [os.path.abspath(args.program)] + ([os.path.abspath(args.baseline)] if args.baseline else [])
    results = {p: ([], []) for p in programs}
    work = tempfile.mkdtemp(prefix="vortamel-bench-")
    try:
        # Time first, each run into a new folder (no earlier file to replace);
        # the first round warms the caches. Then the memory, in runs of its own.
        for i in range(args.runs + 1):
            for n, p in enumerate(programs):
                wall = spawn([p], answers_for(record, os.path.join(work, f"t{i}.{n}")))
                if i:
                    results[p][0].append(wall)
        for i in range(min(args.runs, 10)):
            for n, p in enumerate(programs):
                folder = os.path.join(work, f"m{i}.{n}")
                results[p][1].append(peak_memory(p, answers_for(record, folder), folder))
    finally:
        shutil.rmtree(work)
    for p in programs:
        describe(p, *results[p])
    if args.baseline:
        a, b = results[programs[0]][0], results[programs[1]][0]
        print(f"ratio program/baseline, wall: median {statistics.median(x / y for x, y in zip(a, b)):.3f}")


if __name__ == "__main__":
    main()
