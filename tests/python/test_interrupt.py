"""Ctrl-C stops a long call at once: the workers stop between records, the
call raises KeyboardInterrupt and leaves no thread behind."""

from __future__ import annotations

import signal
import subprocess
import sys
import textwrap
import time

import pytest

# Each script prints "running" once the long call has begun, and on the
# KeyboardInterrupt the process's threads before and after the call.
START = """
    import os, signal, sys, threading, time
    import numpy as np
    import vortamel
    signal.signal(signal.SIGINT, signal.default_int_handler)   # as in a terminal, whatever the parent ignores
    def threads():
        return len(os.listdir("/proc/self/task"))
    n = np.arange(1, 2001)
    stack = np.tile(10000 * (1 - np.exp(-0.01 * n)), (20000, 1))
"""
CALLS = {
    "analyse_many": """
        before = threads()
        threading.Timer(0.3, lambda: print("running", flush=True)).start()
        try:
            vortamel.analyse_many(stack, threads=2)
        finally:
            time.sleep(0.1)   # the timer's thread gone
            print("threads", before, threads(), flush=True)
    """,
    # The threaded scheduler: the main thread waits in Dask; the blocks'
    # calls run on Dask's threads and must stop too, or the process's exit
    # waits for them.
    "dask threads": """
        import dask, dask.array as da, vortamel.dask
        lazy = vortamel.dask.analyse(da.from_array(stack, chunks=(5000, -1)))
        threading.Timer(0.3, lambda: print("running", flush=True)).start()
        with dask.config.set(scheduler="threads", num_workers=2):
            lazy["k_median"].compute()
    """,
}


@pytest.mark.parametrize("call", CALLS)
def test_ctrl_c_stops_a_long_call(call):
    script = textwrap.dedent(START) + textwrap.dedent(CALLS[call])
    process = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
    try:
        assert process.stdout.readline() == "running\n", process.stderr.read()
        time.sleep(1)
        process.send_signal(signal.SIGINT)
        sent = time.monotonic()
        out, err = process.communicate(timeout=30)   # the whole call would take minutes
    finally:
        process.kill()
        process.wait()
    print(f"{call}: ended {time.monotonic() - sent:.2f} s after SIGINT")
    assert process.returncode == -signal.SIGINT   # how Python ends on a KeyboardInterrupt it does not catch
    assert err.startswith("Traceback") and err.rstrip().endswith("KeyboardInterrupt"), err
    if call == "analyse_many":
        before, after = out.split()[-2:]
        assert before == after, out
