"""Ctrl-C in calls over hundreds of thousands of columns, at the sizes they were reported late at
and at twice them: backwards and record.backward of the unconstrained pipeline's record of 150,000
integers and 100,000 rows (850,000 binaries, 20 samples), from_many([s]) of a solution of 10^6
columns and 2 samples, and print("row", 1000, 100, 10**9, 100, "after") of an evaluated solution
of 10^6 columns. `.run` is the time of one call at the reported size; `.ctrl_c_latency` (and
`.x2.ctrl_c_latency` at twice the size) the worst time from a real SIGINT (sent by another process
at nine points of the call) to the KeyboardInterrupt. The size column counts the points that
interrupted the call and ends with "ok" when every stop came within 0.3 s, or within the time to
free what the call built where that is longer (a copy of the input and the result), and left the
inputs as they were; else with "late" or "changed"."""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
from harness import main  # noqa: E402
from shape_rows import digest, register  # noqa: E402

from orvela import _ov  # noqa: E402

POINTS = 9
V = _ov.PyVtype


def unconstrained(scale):
    """The pipeline's manager, output and record for `scale` times 150,000 integers and 100,000
    rows (slacks of two or three binaries), and 20 samples of the binaries."""
    integers, rows = int(150_000 * scale), int(100_000 * scale)
    m = _ov.PyModel("u", _ov.PySense.Min, _ov.PyEnvironment())
    xs = m.add_variables("x", integers, V.Integer, 0, 10)
    m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)))
    m.add_constraints([xs[k] + 2 * xs[(k + rows) % integers] <= 3 + 2 * (k % 2)
                       for k in range(rows)], "c")
    manager = _ov.PyPassManager([_ov.PyToUnconstrainedBinaryPipeline(1.0)])
    output = manager.run(m)
    model = output.model
    data = np.random.default_rng(6).integers(0, 2, (20, model.num_variables))
    s = _ov.PySolution.from_arrays(data.astype(np.float64), None, model.environment, None, None,
                                   None, None, None, None)
    size = f"{integers} integers {model.num_variables} binaries"
    return size, manager, output, s


def backwards(scale):
    size, manager, output, s = unconstrained(scale)
    call = lambda: manager.backwards(s, output)  # noqa: E731
    # A mapping copies its input, then builds the integer columns from the binary ones.
    return (size, call, lambda: digest(s.encode(False), output.record.encode()),
            lambda: (s.aggregate(), call()))


def record_backward(scale):
    size, manager, output, s = unconstrained(scale)
    record = output.record
    call = lambda: record.backward(s)  # noqa: E731
    return (size, call, lambda: digest(s.encode(False), record.encode()),
            lambda: (s.aggregate(), call()))


def wide(scale, evaluated):
    """A solution of `scale` times 10^6 binary columns and 2 samples, evaluated against a model
    whose objective holds every column when asked."""
    columns = int(1_000_000 * scale)
    m = _ov.PyModel("w", _ov.PySense.Min, _ov.PyEnvironment())
    xs = m.add_variables("w", columns, V.Binary)
    data = np.random.default_rng(1).integers(0, 2, (2, columns)).astype(np.float64)
    if not evaluated:
        return f"{columns} columns", _ov.PySolution.from_arrays(data, None, m.environment, None,
                                                                None, None, None, None, None)
    m.set_objective(_ov.quicksum((i % 5 + 1) * x for i, x in enumerate(xs)))
    return f"{columns} columns", _ov.PySolution.from_arrays(data, None, None, m, None, None, None,
                                                            None, None)


def from_many(scale):
    size, s = wide(scale, False)
    return (size, lambda: _ov.PySolution.from_many([s], None, None),
            lambda: digest(s.encode(False)), s.aggregate)


def printed(scale):
    size, s = wide(scale, True)
    return (size, lambda: s.print("row", 1000, 100, 10**9, 100, "after"),
            lambda: digest(s.encode(False)), None)


CALLS = {
    "backwards": backwards,
    "record_backward": record_backward,
    "from_many": from_many,
    "print": printed,
}


register("wide_calls", CALLS, POINTS)


if __name__ == "__main__":
    main()
