#!/usr/bin/python3
"""Command-line batch benchmark: wall time and peak memory of one call on many records.

    bench/cli_batch.py PROGRAM [--vs BASELINE] [--records N ...] [--runs R] [--jobs J]
                       [--no-image] [--from]

For each N (default 100 and 1000) writes N different records of 8000 values
once (bench/batch.py's exponential mixtures), then runs R times (default 3)

    PROGRAM -q -o OUTDIR --summary OUTDIR/summary.csv RECORD...

into a fresh OUTDIR each time, with -j J when given, and takes each run's
wall time and the peak resident memory of the program (its ru_maxrss). With
--vs, BASELINE (an earlier build, say) runs the same calls in this one run,
alternating with PROGRAM run by run. Prints per N the median, least and
largest wall time and peak memory of each program, and the median over the
runs of new/baseline. --no-image passes --no-image on; --from writes the
records' paths to a file, one a line, and passes --from FILE in place of
the paths (for programs that take it: when N paths exceed the system's
limit on a command line's length).
"""
import argparse
import errno
import multiprocessing
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from batch import record


def write_record(args):
    path, i, n = args
    with open(path, "w") as f:
        f.write(record(i, n))


def write_records(folder, n):
    """N records in FOLDER, their names relative to it."""
    os.mkdir(folder)
    names = [f"r{i:05d}.txt" for i in range(n)]
    with multiprocessing.Pool(min(6, os.cpu_count() or 1)) as pool:
        pool.map(write_record, [(os.path.join(folder, name), i, n) for i, name in enumerate(names)], chunksize=16)
    return names


def run_once(program, options, names, folder, list_file):
    """(wall seconds, peak resident bytes) of one call, run in FOLDER."""
    out = os.path.join(folder, "out")
    args = [program, "-q", "-o", "out", "--summary", "out/summary.csv"] + options
    args += ["--from", list_file] if list_file else names
    env = dict(os.environ, DISPLAY="", WAYLAND_DISPLAY="")
    with tempfile.TemporaryFile() as stderr:
        start = time.perf_counter()
        try:
            p = subprocess.Popen(args, cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=stderr)
        except OSError as e:
            if e.errno == errno.E2BIG:
                raise SystemExit(f"cli_batch.py: {len(names)} record paths exceed the system's limit on the length "
                                 "of a command line; --from passes them in a file") from None
            raise
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
        p.returncode = os.waitstatus_to_exitcode(status)
        if p.returncode != 0:
            stderr.seek(0)
            raise SystemExit(f"cli_batch.py: {program} on {len(names)} records: exit status {p.returncode}\n"
                             + stderr.read().decode(errors="replace")[-2000:])
    if not os.path.isfile(os.path.join(out, "summary.csv")):
        raise SystemExit(f"cli_batch.py: {program} wrote no summary")
    shutil.rmtree(out)
    return wall, usage.ru_maxrss * 1024


def table(n, runs, jobs, programs, times, peaks):
    print(f"\n{n} records, {runs} run{'s' if runs > 1 else ''} each, -j {jobs or 'default'}")
    print(f"{'':>10}  {'wall s: median':>14} {'min':>7} {'max':>7}  {'peak MiB: median':>15} {'min':>7} {'max':>7}  program")
    for label, program in programs:
        t, m = times[label], [b / 2**20 for b in peaks[label]]
        print(f"{label:>10}  {statistics.median(t):14.2f} {min(t):7.2f} {max(t):7.2f}  "
              f"{statistics.median(m):15.1f} {min(m):7.1f} {max(m):7.1f}  {program}", flush=True)
    if len(programs) == 2:
        ratio_t = statistics.median(a / b for a, b in zip(times["new"], times["baseline"]))
        ratio_m = statistics.median(a / b for a, b in zip(peaks["new"], peaks["baseline"]))
        print(f"{'new/base':>10}  {ratio_t:14.2f}{'':18}{ratio_m:15.2f}", flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program")
    ap.add_argument("--vs", metavar="BASELINE", help="a second program, run alternately with PROGRAM")
    ap.add_argument("--records", type=int, nargs="+", default=[100, 1000], metavar="N")
    ap.add_argument("--runs", type=int, default=3, metavar="R")
    ap.add_argument("--jobs", type=int, metavar="J", help="passed on as -j J (default: the program's own)")
    ap.add_argument("--no-image", action="store_true", help="passed on")
    ap.add_argument("--from", dest="from_file", action="store_true",
                    help="pass the records' paths in a file (--from FILE) instead of as arguments")
    args = ap.parse_args()
    if min(args.records) < 1 or args.runs < 1:
        ap.error("--records and --runs must be at least 1")
    programs = [("new", os.path.abspath(args.program))]
    if args.vs:
        programs.append(("baseline", os.path.abspath(args.vs)))
    for _, program in programs:
        if not os.access(program, os.X_OK):
            ap.error(f"'{program}' is not an executable program")
    options = (["-j", str(args.jobs)] if args.jobs else []) + (["--no-image"] if args.no_image else [])

    work = tempfile.mkdtemp(prefix="vortamel-cli-batch-")
    try:
        for n in args.records:
            folder = os.path.join(work, f"n{n}")
            start = time.perf_counter()
            names = write_records(folder, n)
            list_file = None
            if args.from_file:
                list_file = os.path.join(folder, "records.list")
                with open(list_file, "w") as f:
                    f.writelines(name + "\n" for name in names)
            print(f"{n} records written in {time.perf_counter() - start:.1f} s", file=sys.stderr)
            times = {label: [] for label, _ in programs}
            peaks = {label: [] for label, _ in programs}
            for _ in range(args.runs):
                for label, program in programs:
                    wall, peak = run_once(program, options, names, folder, list_file)
                    times[label].append(wall)
                    peaks[label].append(peak)
            table(n, args.runs, args.jobs, programs, times, peaks)
            shutil.rmtree(folder)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
