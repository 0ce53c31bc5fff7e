"""The byte readers and writers, records, passes and translators at shapes of their inputs other
than the long-call table's: zstd bombs in the artifacts inside a record (the frame of zeros that
ends a reader at once, and a frame that reads as a billion fields no reader knows) and at the top
of each reader; a record whose one artifact, nested in a pipeline, holds hundreds of megabytes,
and one of millions of entries; models whose size lies in a quadratic objective, in a few long
rows, or in higher-order terms (also written and read as bytes); texts of a few wide rows, and of
one row of millions of terms beside one over every third column; QUBO and BQM forms of a sparse
model of millions of variables."""

import numpy as np

from ctrl_c_tables.table import Row, Table, scaled
from wire_bytes import artifact, entry, message
from zstd_bomb import run_blob, zero_blob

from orvela import _ov

V = _ov.PyVtype
FIELDS = 0x28  # the key of field 5 as a varint, and its value: a field no reader knows
MODEL_FIELDS = 0x30  # the same of field 6: the model's field 5 is its sense
I2B = "orvela::integer-to-binary"
CHANGE_SENSE = "orvela::change-sense"
ADAPTER = "orvela::PyTransformationPassAdapter"
ADAPTER_TAG = "orvela::PyTransformationPassAdapterArtifact"


def failing(call):
    """`call` of a row whose input it refuses: the refusal ends the run, and is its result."""

    def run(value):
        try:
            call(value)
        except _ov.PyOrvelaError as error:
            return str(error)

    return run


class Qubo:
    """A QUBO given by a row's call, kept so that freeing it is not the call's, standing for
    itself by its name, offset, type and names: the matrix of millions of rows cannot be made."""

    def __init__(self, qubo):
        self.qubo = qubo

    def __str__(self):
        q = self.qubo
        return repr((q.name, q.offset, q.vtype, q.variable_names))


# ---- zstd bombs ----


class Bombs:
    """A record mapped back through three artifacts, last first: integer-to-binary's and
    change-sense's as frames of 1.5 * 10**8 bytes that read as fields no reader knows (empty
    artifacts, mapped), then integer-to-binary's as a frame of 1.2 * 10**9 zeros (refused);
    a solution to map; and top-level blobs of 2 * 10**8 bytes of unknown fields for the
    readers of records, models, environments, expressions and collections."""

    def __init__(self, scale):
        fields = scaled(150_000_000, scale)
        self.record = _ov.PyTransformationRecord.decode(message([
            transform("zeros", I2B, I2B, zero_blob(scaled(1_200_000_000, scale), version=0)),
            transform("sense", CHANGE_SENSE, CHANGE_SENSE, run_blob(fields, FIELDS, version=0)),
            transform("fields", I2B, I2B, run_blob(fields, FIELDS, version=0))]))
        self.fields_artifact = self.record.entries[2].artifact
        self.env = _ov.PyEnvironment()
        _ov.PyVariable("x", V.Binary, env=self.env)
        self.s = _ov.PySolution.from_arrays(np.zeros((1, 1)), None, self.env, None, None, None,
                                            None, None, None)
        top = scaled(200_000_000, scale)
        self.record_blob = run_blob(top, FIELDS, version=0)
        self.model_blob = run_blob(top, MODEL_FIELDS, version=0)
        self.blob = run_blob(top, FIELDS)

    def state(self):
        return (self.record.encode(False), self.s.encode(False), self.record_blob,
                self.model_blob, self.blob, self.env.num_variables)


def bombs(scale):
    return Bombs(scale)


# ---- records ----


class HeldArtifact:
    """The artifact of `HeldPass`: the bytes it was stored as."""

    def __init__(self, data):
        self.data = data

    def serialize(self):
        return self.data

    @classmethod
    def deserialize(cls, data):
        return cls(data)


class HeldPass(_ov.PyTransformationPass):
    """A Python-defined pass whose artifacts are `HeldArtifact`s; a solution maps back as it is."""

    @staticmethod
    def _backward(artifact, solution):
        return solution


def adapter_data(size):
    """The stored artifact of `HeldPass`, a `HeldArtifact` of `size` bytes."""

    def field(data):
        return len(data).to_bytes(4, "big") + data

    module = __name__.encode()
    pass_envelope = b"PTB1\x01" + field(module) + field(b"HeldPass")
    return (b"PTA1\x01" + field(module) + field(b"HeldArtifact") +
            field(bytes(range(256)) * (size // 256)) + field(pass_envelope))


class LargeArtifact:
    """A record whose pipeline holds a Python-defined pass's artifact of 4 * 10**8 bytes, its
    message, the pipeline's entry, the artifact, and a solution to map. Copies of the artifact
    take a few tenths of a second: longer runs would take gigabytes more. Restoring the artifact
    and mapping back through it rebuild it, its bytes copied into a Python `bytes`."""

    def __init__(self, scale):
        data = adapter_data(scaled(400_000_000, scale))
        inner = transform("adapter", ADAPTER, ADAPTER_TAG, data)
        self.message = message([entry("Analysis", "first"),
                                entry("Pipeline", "pipe", content=message([inner]))])
        del data, inner
        self.record = _ov.PyTransformationRecord.decode(self.message)
        self.pipeline = self.record.entries[1]
        self.artifact = self.pipeline.record.entries[0].artifact
        env = _ov.PyEnvironment()
        _ov.PyVariable("x", V.Binary, env=env)
        self.s = _ov.PySolution.from_arrays(np.zeros((1, 1)), None, env, None, None, None, None,
                                            None, None)

    def state(self):
        # Records and entries offer no call that changes them: their texts stand for them, as
        # reading them whole would take longer than the runs.
        return len(self.message), str(self.pipeline), self.artifact.type_tag, self.s.encode(False)


def large_artifact(scale):
    return LargeArtifact(scale)


class ManyEntries:
    """A record of 4 * 10**6 entries, analyses and transforms with small artifacts by turns, and
    its message."""

    def __init__(self, scale):
        ge_to_le = "orvela::ge-to-le-constraints"
        pair = message([entry("Analysis", "analysis"),
                        transform("ge-to-le", ge_to_le, ge_to_le, b"")])
        self.message = pair * scaled(2_000_000, scale)
        self.record = _ov.PyTransformationRecord.decode(self.message)
        env = _ov.PyEnvironment()
        _ov.PyVariable("x", V.Binary, env=env)
        self.s = _ov.PySolution.from_arrays(np.zeros((1, 1)), None, env, None, None, None, None,
                                            None, None)

    def state(self):
        # Records offer no call that changes them; reading this one whole takes a second.
        return len(self.message), self.s.encode(False)


def many_entries(scale):
    return ManyEntries(scale)


def missing(record):
    try:
        record.find("missing", False)
    except _ov.PyTransformError as error:
        return str(error)
    raise AssertionError("an entry was found")


# ---- passes and analyses ----


def model_state(m):
    return m.encode(False)


class QuadraticObjective:
    """A spin model whose size lies in its objective, the product of two sums of 2000 spins
    (4 * 10**6 quadratic terms), with one constraint, and a pass context."""

    def __init__(self, scale):
        n = scaled(2000, scale ** (1 / 2))
        self.m = _ov.PyModel("q", _ov.PySense.Min, _ov.PyEnvironment())
        xs = self.m.add_variables("x", 2 * n, V.Spin)
        a = _ov.quicksum((i % 7 + 1) * xs[i] for i in range(n))
        b = _ov.quicksum((i % 5 + 1) * xs[n + i] for i in range(n))
        self.m.set_objective(a * b)
        self.m.add_constraint(xs[0] + xs[1] <= 1, "c")
        self.ctx = _ov.PyPassContext()


class LongRows:
    """An integer model whose size lies in 20 rows of 10**5 terms each, of every comparison, with
    a small objective, and a pass context."""

    def __init__(self, scale):
        n, rows = scaled(100_000, scale), 20
        self.m = _ov.PyModel("r", _ov.PySense.Min, _ov.PyEnvironment())
        xs = self.m.add_variables("x", n, V.Integer, 0, 10)
        self.m.set_objective(xs[0] + xs[1])
        comparisons = [lambda e: e >= 3, lambda e: e <= 5 * n, lambda e: e == 2 * n]
        for r in range(rows):
            row = _ov.quicksum(((i + r) % 7 + 1) * x for i, x in enumerate(xs))
            self.m.add_constraint(comparisons[r % 3](row), f"r{r}")
        self.ctx = _ov.PyPassContext()


class HigherOrder:
    """A binary model whose size lies in higher-order terms: an objective of 160^3 (4 * 10**6)
    cubic terms and a row of 60^3 more, and a pass context."""

    def __init__(self, scale):
        n, k = scaled(160, scale ** (1 / 3)), scaled(60, scale ** (1 / 3))
        self.m = _ov.PyModel("h", _ov.PySense.Min, _ov.PyEnvironment())
        xs = self.m.add_variables("x", 3 * n, V.Binary)
        sums = [_ov.quicksum(xs[j * n + i] for i in range(n)) for j in range(3)]
        self.m.set_objective(sums[0] * sums[1] * sums[2])
        row = [_ov.quicksum(xs[j * n + i] for i in range(k)) for j in range(3)]
        self.m.add_constraint(row[0] * row[1] * row[2] <= 5, "c")
        self.ctx = _ov.PyPassContext()
        self.data = self.m.encode()


def quadratic_objective(scale):
    return QuadraticObjective(scale)


def long_rows(scale):
    return LongRows(scale)


def higher_order(scale):
    return HigherOrder(scale)


# ---- translators ----


class WideText:
    """A model of 6 * 10**5 integers in a few wide rows: an objective over all of them with 10**5
    quadratic terms, and two rows over all of them; its LP and MPS texts."""

    def __init__(self, scale):
        n = scaled(600_000, scale)
        self.m = _ov.PyModel("w", _ov.PySense.Min, _ov.PyEnvironment())
        xs = self.m.add_variables("x", n, V.Integer, 0, 9)
        q = scaled(100_000, scale)
        self.m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)) +
                             _ov.quicksum(xs[i] * xs[i + 1] for i in range(q)))
        self.m.add_constraint(_ov.quicksum((i % 3 + 1) * x for i, x in enumerate(xs)) <= n, "a")
        self.m.add_constraint(_ov.quicksum(xs[::2]) >= 5, "b")
        self.lp = _ov.PyLpTranslator.from_ov(self.m)
        self.mps = _ov.PyMpsTranslator.from_ov(self.m)

    def state(self):
        return self.m.encode(False), self.lp, self.mps


def wide_text(scale):
    return WideText(scale)


class LongRowTexts:
    """An LP text and an MPS text of 2 * 10**6 columns whose objective is one row over all of them,
    and whose one constraint is a row over every third: its indices too sparse for a counting
    sort. Millions of names are interned, and the tokens, texts and lists by name grow to
    hundreds of megabytes."""

    def __init__(self, scale):
        n = scaled(2_000_000, scale)
        objective = " + ".join(f"{i % 7 + 1} x{i}" for i in range(n))
        row = " + ".join(f"{i % 5 + 1} x{i}" for i in range(0, n, 3))
        self.lp = f"Minimize\n obj: {objective}\nSubject To\n c: {row} >= 3\nEnd\n"
        del objective, row
        lines = ["NAME t", "ROWS", " N obj", " G c", "COLUMNS"]
        lines += [f" x{i} obj {i % 7 + 1} c {i % 5 + 1}" if i % 3 == 0 else f" x{i} obj {i % 7 + 1}"
                  for i in range(n)]
        lines += ["RHS", " rhs c 3", "ENDATA", ""]
        self.mps = "\n".join(lines)

    def state(self):
        # Texts cannot change: their lengths and ends stand for them.
        return len(self.lp), self.lp[-40:], len(self.mps), self.mps[-40:]


def long_row_texts(scale):
    return LongRowTexts(scale)


class Sparse:
    """A binary model of 3 * 10**6 variables whose objective is a chain (each variable times the
    next), and its BQM arrays."""

    def __init__(self, scale):
        n = scaled(3_000_000, scale)
        self.m = _ov.PyModel("s", _ov.PySense.Min, _ov.PyEnvironment())
        xs = self.m.add_variables("x", n, V.Binary)
        self.m.set_objective(_ov.quicksum((i % 5 + 1) * x for i, x in enumerate(xs)) +
                             _ov.quicksum(xs[i] * xs[i + 1] for i in range(n - 1)))
        off, lin, quad, rows, cols, vtype, names = _ov.PyBqmTranslator.from_ov(self.m)
        self.bqm = (names, vtype, off, np.array(lin), np.arange(len(lin), dtype=np.uint64),
                    np.array(quad), np.array(rows, dtype=np.uint64),
                    np.array(cols, dtype=np.uint64), "b")
        self.x = xs[n // 2]

    def state(self):
        # The model is only read: its size and a few coefficients stand for it.
        o = self.m.objective
        return (self.m.num_variables, o.get_linear(self.x), o.num_variables,
                [a.tobytes() if isinstance(a, np.ndarray) else a for a in self.bqm])


def sparse(scale):
    return Sparse(scale)


def row(name, fixture, call, state, unpolled=None):
    return Row(name, fixture, call, state, unpolled=unpolled)


def model_bytes_state(f):
    return model_state(f.m), f.data


def pass_row(name, fixture, make):
    return row(f"{name} ({fixture})", fixture, lambda f: make().forward(f.m, f.ctx),
               lambda f: model_state(f.m))


def analysis_row(name, fixture, make):
    return row(f"{name} ({fixture})", fixture, lambda f: make().run(f.m, f.ctx),
               lambda f: model_state(f.m))


ROWS = [
    # zstd bombs in the artifacts of a record, and at the top of the readers.
    row("PyTransformationRecord.backward (artifacts of zstd bombs)", "bombs",
        failing(lambda b: b.record.backward(b.s)), Bombs.state),
    row("PyErasedArtifact.restore (a bomb of fields)", "bombs",
        lambda b: b.fields_artifact.restore(), Bombs.state),
    row("PyTransformationRecord.decode (a bomb of fields)", "bombs",
        lambda b: _ov.PyTransformationRecord.decode(b.record_blob), Bombs.state),
    row("PyEnvironment.decode (a bomb of fields)", "bombs",
        failing(lambda b: _ov.PyEnvironment.decode(b.blob)), Bombs.state),
    row("PyModel.decode (a bomb of fields)", "bombs",
        failing(lambda b: _ov.PyModel.decode(b.model_blob)), Bombs.state),
    row("PyExpression.decode (a bomb of fields)", "bombs",
        lambda b: _ov.PyExpression.decode(b.blob, b.env), Bombs.state),
    row("PyConstraintCollection.decode (a bomb of fields)", "bombs",
        lambda b: _ov.PyConstraintCollection.decode(b.blob, b.env), Bombs.state),
    # A record of one large artifact, nested in a pipeline.
    row("PyTransformationRecord.decode (large artifact)", "large_artifact",
        lambda r: _ov.PyTransformationRecord.decode(r.message), LargeArtifact.state),
    row("PyTransformationRecord.encode (large artifact)", "large_artifact",
        lambda r: r.record.encode(False), LargeArtifact.state),
    row("PyTransformationRecord.entries (large artifact)", "large_artifact",
        lambda r: r.record.entries, LargeArtifact.state),
    row("PyTransformationRecord.find (large artifact)", "large_artifact",
        lambda r: r.record.find("pipe", True), LargeArtifact.state),
    row("PyPassEntry.Pipeline.record (large artifact)", "large_artifact",
        lambda r: r.pipeline.record, LargeArtifact.state),
    row("PyErasedArtifact.restore (large artifact)", "large_artifact",
        lambda r: r.artifact.restore(), LargeArtifact.state),
    # Mapping back rebuilds the artifact for the pass's `_backward` and frees it at the end with
    # no poll, as a stop must too.
    row("PyTransformationRecord.backward (large artifact)", "large_artifact",
        lambda r: r.record.backward(r.s), LargeArtifact.state, unpolled=0.25),
    # A record of millions of entries.
    row("PyTransformationRecord.decode (many entries)", "many_entries",
        lambda r: _ov.PyTransformationRecord.decode(r.message), ManyEntries.state),
    row("PyTransformationRecord.encode (many entries)", "many_entries",
        lambda r: r.record.encode(False), ManyEntries.state),
    row("PyTransformationRecord.entries (many entries)", "many_entries",
        lambda r: r.record.entries, ManyEntries.state),
    row("PyTransformationRecord.find (many entries)", "many_entries",
        lambda r: missing(r.record), ManyEntries.state),
    row("PyTransformationRecord.backward (many entries)", "many_entries",
        lambda r: r.record.backward(r.s), ManyEntries.state),
    # Expressions inside models: the model's byte form where its size lies in higher-order
    # terms (a quadratic objective of 4 * 10**6 terms is written or read in a tenth of a second).
    row("PyModel.encode (higher_order)", "higher_order", lambda f: f.m.encode(),
        model_bytes_state),
    row("PyModel.decode (higher_order)", "higher_order", lambda f: _ov.PyModel.decode(f.data),
        model_bytes_state),
    # Passes and analyses over models whose size lies elsewhere than the table's.
    pass_row("PyBinarySpinPass.forward", "quadratic_objective",
             lambda: _ov.PyBinarySpinPass(V.Binary, None)),
    pass_row("PyIntegerToBinaryPass.forward", "long_rows", _ov.PyIntegerToBinaryPass),
    pass_row("PyBinarySpinPass.forward", "higher_order",
             lambda: _ov.PyBinarySpinPass(V.Binary, None)),
    analysis_row("PySpecsAnalysis.run", "higher_order", _ov.PySpecsAnalysis),
    analysis_row("PyMaxBiasAnalysis.run", "higher_order", _ov.PyMaxBiasAnalysis),
    # Translators over wide texts and sparse models.
    row("PyLpTranslator.from_ov (wide)", "wide_text", lambda t: _ov.PyLpTranslator.from_ov(t.m),
        WideText.state),
    row("PyLpTranslator.to_ov (wide)", "wide_text", lambda t: _ov.PyLpTranslator.to_ov(t.lp),
        WideText.state),
    row("PyMpsTranslator.from_ov (wide)", "wide_text",
        lambda t: _ov.PyMpsTranslator.from_ov(t.m), WideText.state),
    row("PyMpsTranslator.to_ov (wide)", "wide_text", lambda t: _ov.PyMpsTranslator.to_ov(t.mps),
        WideText.state),
    row("PyLpTranslator.to_ov (long rows)", "long_row_texts",
        lambda t: _ov.PyLpTranslator.to_ov(t.lp), LongRowTexts.state),
    row("PyMpsTranslator.to_ov (long rows)", "long_row_texts",
        lambda t: _ov.PyMpsTranslator.to_ov(t.mps), LongRowTexts.state),
    row("PyBqmTranslator.from_ov (sparse)", "sparse",
        lambda f: _ov.PyBqmTranslator.from_ov(f.m), Sparse.state),
    row("PyBqmTranslator.to_ov (sparse)", "sparse", lambda f: _ov.PyBqmTranslator.to_ov(*f.bqm),
        Sparse.state),
    row("PyQuboTranslator.from_ov (sparse)", "sparse",
        lambda f: Qubo(_ov.PyQuboTranslator.from_ov(f.m)), Sparse.state),
]


def transform(name, id, tag, data):
    return entry("Transform", name, id, artifact(tag, data))


INPUTS = {"bombs": bombs, "large_artifact": large_artifact, "many_entries": many_entries,
          "quadratic_objective": quadratic_objective, "long_rows": long_rows,
          "higher_order": higher_order, "wide_text": wide_text, "long_row_texts": long_row_texts,
          "sparse": sparse}
# The scale of each input in the tests, where its calls run as at full size: higher-order stores
# above 2**20 terms (a smaller one is copied whole), an artifact whose copies outweigh the record's
# own work.
TEST_SCALES = {"bombs": 1 / 16, "large_artifact": 1 / 4, "many_entries": 1 / 16,
               "quadratic_objective": 1 / 16, "long_rows": 1 / 16, "higher_order": 1 / 2,
               "wide_text": 1 / 16, "long_row_texts": 1 / 16, "sparse": 1 / 16}
# The scale of a row's input in the benchmark, where not 1: where its call runs for about
# 1.4 s here, within the 5 GB of the largest input.
BENCH_SCALES = {
    "PyErasedArtifact.restore (a bomb of fields)": 2,
    "PyTransformationRecord.decode (a bomb of fields)": 2,
    "PyModel.decode (a bomb of fields)": 2,
    "PyExpression.decode (a bomb of fields)": 1.5,
    "PyConstraintCollection.decode (a bomb of fields)": 2,
    "PyTransformationRecord.decode (large artifact)": 2,
    "PyTransformationRecord.encode (large artifact)": 2,
    "PyTransformationRecord.entries (large artifact)": 2,
    "PyTransformationRecord.find (large artifact)": 2,
    "PyPassEntry.Pipeline.record (large artifact)": 2,
    "PyErasedArtifact.restore (large artifact)": 2,
    "PyTransformationRecord.backward (large artifact)": 2,
    "PyTransformationRecord.decode (many entries)": 1.5,
    "PyTransformationRecord.encode (many entries)": 2,
    "PyTransformationRecord.entries (many entries)": 1.5,
    "PyTransformationRecord.find (many entries)": 3,
    "PyTransformationRecord.backward (many entries)": 2,
    "PyModel.encode (higher_order)": 3,
    "PyModel.decode (higher_order)": 3,
    "PyBinarySpinPass.forward (quadratic_objective)": 2,
    "PyIntegerToBinaryPass.forward (long_rows)": 4,
    "PyBinarySpinPass.forward (higher_order)": 8,
    "PySpecsAnalysis.run (higher_order)": 8,
    "PyMaxBiasAnalysis.run (higher_order)": 8,
    "PyLpTranslator.from_ov (wide)": 6,
    "PyLpTranslator.to_ov (wide)": 1.5,
    "PyMpsTranslator.from_ov (wide)": 4,
    "PyMpsTranslator.to_ov (wide)": 2,
    "PyBqmTranslator.from_ov (sparse)": 2,
    "PyBqmTranslator.to_ov (sparse)": 2,
    "PyQuboTranslator.from_ov (sparse)": 3,
}

# Rows whose call runs for less than a second in the benchmark: a larger input would take more
# memory than the largest input (5 GB).
SHORT = {
    "PyTransformationRecord.decode (large artifact)":
        "its input at twice its size takes 4.0 GB",
    "PyTransformationRecord.encode (large artifact)":
        "its input at twice its size takes 4.8 GB",
    "PyTransformationRecord.entries (large artifact)":
        "its input at twice its size takes 4.0 GB",
    "PyTransformationRecord.find (large artifact)":
        "its input at twice its size takes 4.0 GB",
    "PyPassEntry.Pipeline.record (large artifact)":
        "its input at twice its size takes 4.0 GB",
    "PyErasedArtifact.restore (large artifact)":
        "its input at twice its size takes 4.0 GB",
    "PyTransformationRecord.backward (large artifact)":
        "its input at twice its size takes 4.0 GB",
    "PyTransformationRecord.backward (many entries)":
        "its input at twice its size takes 4.5 GB",
    "PyMaxBiasAnalysis.run (higher_order)":
        "its input at 8 times its size takes 4.3 GB",
    "PyQuboTranslator.from_ov (sparse)":
        "its input at 3 times its size takes 4.2 GB",
}
TABLE = Table("shapes_bytes", INPUTS, ROWS, TEST_SCALES, BENCH_SCALES, SHORT)
