"""Runs the Python tests while every core is kept busy by other work, and says whether they
passed each time: a busy machine must not fail a test.

    python under_load.py [--runs N] [--load-per-core K] [pytest options and files...]

Run from this folder with the environment of the test command (ORVELA_TEST_MODULE_DIR set, the
package importable). The load is K processes per core at normal priority, each alternating
arithmetic in the interpreter with copies of arrays larger than the caches, so that the tests'
processes share both the cores and the memory bus; the tests run as the test command runs them,
in parallel workers (all of them, unless files are named). Exits non-zero when a run fails."""

import argparse
import os
import subprocess
import sys
import time

_LOAD = r"""
import numpy as np
a = np.ones(1 << 23)
b = np.empty_like(a)
while True:
    total = 0
    for i in range(2_000_000):
        total += i * i % 7
    for _ in range(8):
        np.copyto(b, a)
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--load-per-core", type=int, default=1)
    args, pytest_args = parser.parse_known_args()
    cores = len(os.sched_getaffinity(0))
    env = {**os.environ, "OPENBLAS_NUM_THREADS": "1"}
    load = [subprocess.Popen([sys.executable, "-c", _LOAD], env=env)
            for _ in range(cores * args.load_per_core)]
    failed = 0
    try:
        for run in range(1, args.runs + 1):
            start = time.monotonic()
            status = subprocess.call([sys.executable, "-m", "pytest", "-n", "auto", "--dist",
                                      "loadgroup", *pytest_args])
            print(f"under_load: run {run} of {args.runs}: "
                  f"{'passed' if status == 0 else 'FAILED'} in {time.monotonic() - start:.0f} s "
                  f"beside {len(load)} busy processes on {cores} cores", flush=True)
            failed += status != 0
    finally:
        for p in load:
            p.kill()
        for p in load:
            p.wait()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
