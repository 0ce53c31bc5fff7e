"""Ctrl-C in the byte readers and writers, records, passes and translators at the shapes of the
bytes shape table, at its sizes and at twice them: a record mapped back through artifacts of zstd
bombs (fields no reader knows, then 1.2 * 10^9 zeros), a top-level bomb of fields read as an
environment and as a record, a record of one large artifact in a pipeline (encoded, its entries,
restored), a record of millions of entries (its entries, a search), binary-spin on a quadratic
objective of spins, integer-to-binary on long rows, the LP reader on a wide text, the LP and
MPS readers on a text of one row of millions of terms beside a sparse one, and the BQM forms of
a sparse model. `.run` is the time of one call at the table's size; `.ctrl_c_latency`
(and `.x2.ctrl_c_latency` at twice the size) the worst time from a real SIGINT (sent by another
process at ten points of the call) to the KeyboardInterrupt. The size column counts the points
that interrupted the call and ends with "ok" when every stop came within 0.3 s, or within the time
to free what the call built where that is longer, and left the inputs as they were; else with
"late" or "changed"."""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
from harness import main  # noqa: E402
from shape_rows import register  # noqa: E402
from wire_bytes import artifact, entry, message  # noqa: E402
from zstd_bomb import run_blob, zero_blob  # noqa: E402

from orvela import _ov  # noqa: E402

POINTS = 10
V = _ov.PyVtype
FIELDS = 0x28  # a field no reader knows, a billion times


def transform(name, id, tag, data):
    return entry("Transform", name, id, artifact(tag, data))


def one_binary():
    env = _ov.PyEnvironment()
    _ov.PyVariable("x", V.Binary, env=env)
    s = _ov.PySolution.from_arrays(np.zeros((1, 1)), None, env, None, None, None, None, None,
                                   None)
    return env, s


def refused(call):
    def run():
        try:
            return call()
        except _ov.PyOrvelaError as error:
            return error

    return run


def bombs(scale):
    fields = int(150_000_000 * scale)
    i2b = "orvela::integer-to-binary"
    record = _ov.PyTransformationRecord.decode(message([
        transform("zeros", i2b, i2b, zero_blob(int(1_200_000_000 * scale), version=0)),
        transform("sense", "orvela::change-sense", "orvela::change-sense",
                  run_blob(fields, FIELDS, version=0)),
        transform("fields", i2b, i2b, run_blob(fields, FIELDS, version=0))]))
    env, s = one_binary()
    return (f"{fields} and {int(1.2e9 * scale)} B", refused(lambda: record.backward(s)),
            lambda: (record.encode(False), s.encode(False)), None)


def top_bomb(read, version):
    def make(scale):
        size = int(200_000_000 * scale)
        blob = run_blob(size, FIELDS, version=version)
        return f"{size} B", refused(lambda: read(blob)), lambda: blob, None

    return make


def large_artifact(scale):
    size = int(400_000_000 * scale)
    data = bytes(range(256)) * (size // 256)
    record = _ov.PyTransformationRecord.decode(message([entry("Pipeline", "pipe", content=message(
        [transform("big", "orvela::PyTransformationPassAdapter",
                   "orvela::PyTransformationPassAdapterArtifact", data)]))]))
    del data
    return f"{size} B", record, lambda: str(record.entries[0])


def record_encode(scale):
    size, record, state = large_artifact(scale)
    call = lambda: record.encode(False)  # noqa: E731
    return size, call, state, call


def record_entries(scale):
    size, record, state = large_artifact(scale)
    call = lambda: record.entries  # noqa: E731
    return size, call, state, call


def artifact_restore(scale):
    size, record, state = large_artifact(scale)
    artifact = record.entries[0].record.entries[0].artifact
    return size, refused(artifact.restore), state, None


def many_entries(scale):
    n = int(2_000_000 * scale)
    pair = message([entry("Analysis", "analysis"),
                    transform("t", "orvela::ge-to-le-constraints", "orvela::ge-to-le-constraints",
                              b"")])
    record = _ov.PyTransformationRecord.decode(pair * n)
    return f"{2 * n} entries", record, lambda: len(pair)


def many_entries_list(scale):
    size, record, state = many_entries(scale)
    call = lambda: record.entries  # noqa: E731
    return size, call, state, call


def many_entries_find(scale):
    size, record, state = many_entries(scale)
    return size, refused(lambda: record.find("missing", False)), state, None


def binary_spin(scale):
    n = int(2000 * scale ** 0.5)
    m = _ov.PyModel("q", _ov.PySense.Min, _ov.PyEnvironment())
    xs = m.add_variables("x", 2 * n, V.Spin)
    m.set_objective(_ov.quicksum((i % 7 + 1) * xs[i] for i in range(n)) *
                    _ov.quicksum((i % 5 + 1) * xs[n + i] for i in range(n)))
    ctx = _ov.PyPassContext()
    call = lambda: _ov.PyBinarySpinPass(V.Binary, None).forward(m, ctx)  # noqa: E731
    return f"{n * n} quadratic", call, lambda: m.encode(False), call


def integer_to_binary(scale):
    n = int(100_000 * scale)
    m = _ov.PyModel("r", _ov.PySense.Min, _ov.PyEnvironment())
    xs = m.add_variables("x", n, V.Integer, 0, 10)
    m.set_objective(xs[0] + xs[1])
    for r in range(20):
        m.add_constraint(_ov.quicksum(((i + r) % 7 + 1) * x for i, x in enumerate(xs)) >= 3,
                         f"r{r}")
    ctx = _ov.PyPassContext()
    call = lambda: _ov.PyIntegerToBinaryPass().forward(m, ctx)  # noqa: E731
    return f"20 rows of {n}", call, lambda: m.encode(False), call


def lp_wide(scale):
    n = int(600_000 * scale)
    m = _ov.PyModel("w", _ov.PySense.Min, _ov.PyEnvironment())
    xs = m.add_variables("x", n, V.Integer, 0, 9)
    m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)) +
                    _ov.quicksum(xs[i] * xs[i + 1] for i in range(100_000)))
    m.add_constraint(_ov.quicksum((i % 3 + 1) * x for i, x in enumerate(xs)) <= n, "a")
    text = _ov.PyLpTranslator.from_ov(m)
    call = lambda: _ov.PyLpTranslator.to_ov(text)  # noqa: E731
    return f"{n} columns", call, lambda: text, call


def long_row_text(mps):
    """A text of one row over all columns and one over every third (too sparse for a counting
    sort), read back."""

    def make(scale):
        n = int(2_000_000 * scale)
        if mps:
            lines = ["NAME t", "ROWS", " N obj", " G c", "COLUMNS"]
            lines += [f" x{i} obj {i % 7 + 1} c {i % 5 + 1}" if i % 3 == 0
                      else f" x{i} obj {i % 7 + 1}" for i in range(n)]
            text = "\n".join(lines + ["RHS", " rhs c 3", "ENDATA", ""])
            read = _ov.PyMpsTranslator.to_ov
        else:
            objective = " + ".join(f"{i % 7 + 1} x{i}" for i in range(n))
            row = " + ".join(f"{i % 5 + 1} x{i}" for i in range(0, n, 3))
            text = f"Minimize\n obj: {objective}\nSubject To\n c: {row} >= 3\nEnd\n"
            read = _ov.PyLpTranslator.to_ov
        call = lambda: read(text)  # noqa: E731
        return f"{n} columns", call, lambda: len(text), call

    return make


def sparse(scale):
    n = int(3_000_000 * scale)
    m = _ov.PyModel("s", _ov.PySense.Min, _ov.PyEnvironment())
    xs = m.add_variables("x", n, V.Binary)
    m.set_objective(_ov.quicksum((i % 5 + 1) * x for i, x in enumerate(xs)) +
                    _ov.quicksum(xs[i] * xs[i + 1] for i in range(n - 1)))
    return f"{n} binaries", m


def bqm_from(scale):
    size, m = sparse(scale)
    call = lambda: _ov.PyBqmTranslator.from_ov(m)  # noqa: E731
    return size, call, lambda: m.num_variables, call


CALLS = {
    "record_backward_bombs": bombs,
    "environment_decode_fields": top_bomb(_ov.PyEnvironment.decode, 1),
    "record_decode_fields": top_bomb(_ov.PyTransformationRecord.decode, 0),
    "record_encode_large_artifact": record_encode,
    "record_entries_large_artifact": record_entries,
    "artifact_restore_large": artifact_restore,
    "record_entries_many": many_entries_list,
    "record_find_many": many_entries_find,
    "binary_spin_quadratic": binary_spin,
    "integer_to_binary_long_rows": integer_to_binary,
    "lp_to_ov_wide": lp_wide,
    "lp_to_ov_long_row": long_row_text(False),
    "mps_to_ov_long_row": long_row_text(True),
    "bqm_from_ov_sparse": bqm_from,
}


register("shapes_bytes", CALLS, POINTS)


if __name__ == "__main__":
    main()
