"""Ctrl-C at the scales the long-call table does not reach: the readers of every byte form given
a 45 KB blob whose zstd frame holds 1.5 GB of zeros (the record's reader included), the copy
behind `PyTransformationOutput.model` of the unconstrained-binary pipeline on 3*10^5 integers and
2*10^5 rows, and the LP and MPS texts (with their strs) of 4*10^5 variables of 191-character
names, over 300 MB each. `.run` is the time of one call; `.ctrl_c_latency` the worst time from a
real SIGINT (sent by another process at nine points of the call) to the KeyboardInterrupt, the
size column counting the points that interrupted the call; every input is checked unchanged
after the stopped calls. The goal is 0.3 s, or the time to free what the call built where that is
longer; the peak memory of a reader stays near the 1.5 GB it decompresses."""

import hashlib
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from ctrl_c import worst_latency  # noqa: E402
from harness import main, report, time_best, workload  # noqa: E402
from zstd_bomb import zero_blob  # noqa: E402

from orvela import _ov  # noqa: E402

POINTS = 9
V = _ov.PyVtype


def zeros():
    """The readers of the blob of zeros, each failing on its first byte once it is decompressed;
    the environment the expression and collection readers are given."""
    env = _ov.PyEnvironment()
    _ov.PyVariable("x", V.Binary, env=env)
    blob = zero_blob(1_500_000_000, version=0)
    readers = {
        "record": lambda: _ov.PyTransformationRecord.decode(blob),
        "environment": lambda: _ov.PyEnvironment.decode(blob),
        "model": lambda: _ov.PyModel.decode(blob),
        "expression": lambda: _ov.PyExpression.decode(blob, env),
        "solution": lambda: _ov.PySolution.decode(blob),
        "collection": lambda: _ov.PyConstraintCollection.decode(blob, env),
    }

    def state():
        names = [v.name for v in env.variables()]
        return hashlib.sha256(blob).hexdigest(), env.num_variables, names

    return readers, state


def refused(reader):
    def call():
        try:
            reader()
        except _ov.PyDecodeError:
            pass

    return call


def pipeline_output():
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    xs = m.add_variables("x", 300_000, V.Integer, 0, 10)
    m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)))
    m.add_constraints([xs[k] + 2 * xs[k + 1] <= 5 + k % 3 for k in range(200_000)], "c")
    out = _ov.PyPassManager([_ov.PyToUnconstrainedBinaryPipeline(1.0)]).run(m)

    def state():
        return out.record.encode(), out.model.encode(False)

    return out, state


def long_names():
    m = _ov.PyModel("t", _ov.PySense.Min, _ov.PyEnvironment())
    n = 400_000
    xs = m.add_variables("v" * 190, n, V.Integer, 0, 9)
    m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)))
    m.add_constraints([xs[k] + 2 * xs[(k + 1) % n] <= k % 11 for k in range(0, n, 2)], "c")
    return m, lambda: hashlib.sha256(m.encode(False)).hexdigest()


def measure(name, size, call, state):
    # A result is kept until the next call: freeing it is not part of the call.
    kept = []
    whole = time_best(1, lambda: kept.append(call()))
    before = state()
    worst, hits = worst_latency(lambda: kept.append(call()), whole, POINTS, kept.clear)
    assert state() == before, name
    report(name, f"{size} {hits}/{POINTS}", worst, 1)


def reader_workloads(kind):
    def run(name):
        readers, state = zeros()
        report(name, "1.5 GB zeros", time_best(3, refused(readers[kind])), 1)

    def latency(name):
        readers, state = zeros()
        measure(name, "1.5 GB zeros", refused(readers[kind]), state)

    workload(f"bytes_text.{kind}.decode_zeros.run")(run)
    workload(f"bytes_text.{kind}.decode_zeros.ctrl_c_latency")(latency)


for _kind in ("record", "environment", "model", "expression", "solution", "collection"):
    reader_workloads(_kind)


@workload("bytes_text.output_model.run")
def output_model(name):
    out, state = pipeline_output()
    report(name, "300000 integers", time_best(3, lambda: out.model), 1)


@workload("bytes_text.output_model.ctrl_c_latency")
def output_model_latency(name):
    out, state = pipeline_output()
    measure(name, "300000 integers", lambda: out.model, state)


def text_workloads(kind, translator):
    def run(name):
        m, state = long_names()
        report(name, "400000 long names", time_best(2, lambda: translator.from_ov(m)), 1)

    def latency(name):
        m, state = long_names()
        measure(name, "400000 long names", lambda: translator.from_ov(m), state)

    workload(f"bytes_text.{kind}.from_ov_str.run")(run)
    workload(f"bytes_text.{kind}.from_ov_str.ctrl_c_latency")(latency)


text_workloads("lp", _ov.PyLpTranslator)
text_workloads("mps", _ov.PyMpsTranslator)


if __name__ == "__main__":
    main()
