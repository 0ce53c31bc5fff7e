"""Ctrl-C in the solution calls at the shapes of solution_shapes.py (one sample of millions of
columns, millions of samples of few columns, result lists per constraint and per bound, one huge
dict, millions of small dicts), at each shape's size and at twice it. `.run` is the time of one
call at the shape's size; `.ctrl_c_latency` (and `.x2.ctrl_c_latency` at twice the size) the worst
time from a real SIGINT (sent by another process at ten points of the call) to the
KeyboardInterrupt. The size column counts the points that interrupted the call and ends with "ok"
when every stop came within 0.3 s, or within twice the time to free the call's result where that
is longer, and left the inputs as they were; else with "late" or "changed"."""

import gc
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from ctrl_c import freeing, worst_latency  # noqa: E402
from harness import main, report, time_best, workload  # noqa: E402
from solution_shapes import ROWS, SHAPES  # noqa: E402

POINTS = 10
BOUND = 0.3

# The shape last built, kept for the rows that follow it.
_built = {}


def shape(name, scale):
    if (name, scale) not in _built:
        _built.clear()
        gc.collect()
        _built[name, scale] = SHAPES[name](scale)
    return _built[name, scale]


def key(row):
    return f"shapes_sol.{row.shape}.{row.name.replace(' ', '_')}"


def timed(row):
    def run(name):
        value = shape(row.shape, 1.0)
        report(name, row.shape, time_best(1, lambda: row.call(value)), 1)

    return run


def latency(row, scale):
    def run(name):
        value = shape(row.shape, scale)
        gc.disable()
        try:
            before = value.state()
            whole = time_best(1, lambda: row.call(value))
            bound = max(BOUND, 2 * freeing(lambda: row.call(value)))
            worst, hits = worst_latency(lambda: row.call(value), whole, POINTS)
            verdict = "changed" if value.state() != before else "ok" if worst <= bound else "late"
        finally:
            gc.enable()
        report(name, f"x{scale:g} {hits}/{POINTS} {verdict}", worst, 1)

    return run


# Grouped by scale, then by shape, so that each shape is built once per scale.
for _row in ROWS:
    workload(f"{key(_row)}.run")(timed(_row))
    workload(f"{key(_row)}.ctrl_c_latency")(latency(_row, 1.0))
for _row in ROWS:
    workload(f"{key(_row)}.x2.ctrl_c_latency")(latency(_row, 2.0))


if __name__ == "__main__":
    main()
