"""Ctrl-C in the calls of the Ctrl-C shape tables (bench/ctrl_c_tables: the byte readers and
writers, records, passes and translators; expressions, constraints and models; solutions), at
the tables' size and at twice it: how a call's time and its stops grow. `.run` is the time of
one call at the table's size; `.ctrl_c_latency` (and `.x2.ctrl_c_latency` at twice the size) the
worst time from a real SIGINT (sent by another process at ten points of the call) to the
KeyboardInterrupt. The size column counts the points that interrupted the call and ends with
"ok" when every stop came within 0.3 s, or within the time to free what the call built where
that is longer, and left the inputs as they were; else with "late" or "changed". The full check
of every row, at ten points with the tables' bounds, is the Ctrl-C benchmark (bench/ctrl_c)."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from ctrl_c_tables import shapes_bytes, shapes_expr, shapes_sol  # noqa: E402
from ctrl_c_tables.table import grouped, held  # noqa: E402
from harness import main, report, time_best, workload  # noqa: E402
from shape_rows import latency_row  # noqa: E402

POINTS = 10


def key(table, row):
    name = "".join(c if c.isalnum() else "_" for c in row.name).strip("_")
    while "__" in name:
        name = name.replace("__", "_")
    return f"{table.name}.{row.input}.{name}"


def timed(table, row):
    def run(name):
        value = held(table, row.input, 1.0)
        report(name, row.input, time_best(1, lambda: row.call(value)), 1)

    return run


def latency(table, row, scale):
    def run(name):
        value = held(table, row.input, scale)
        call = lambda: row.call(value)  # noqa: E731
        latency_row(name, f"x{scale:g}", call, lambda: row.state(value), POINTS, call,
                    None if row.prepare is None else lambda: row.prepare(value))

    return run


# Grouped by scale, then by input, so that each input is built once per scale.
_tables = (shapes_bytes.TABLE, shapes_expr.TABLE, shapes_sol.TABLE)
for _table in _tables:
    for _row in grouped(_table.rows):
        workload(f"{key(_table, _row)}.run")(timed(_table, _row))
        workload(f"{key(_table, _row)}.ctrl_c_latency")(latency(_table, _row, 1.0))
for _table in _tables:
    for _row in grouped(_table.rows):
        workload(f"{key(_table, _row)}.x2.ctrl_c_latency")(latency(_table, _row, 2.0))


if __name__ == "__main__":
    main()
