"""The long-call table: every public call whose work grows with its input (items, terms, rows,
columns, samples, text length), grouped by area, on inputs where it runs for a second or so at
scale 1. The shape tables beside it run the same calls on other shapes of their inputs. A call
that changes its receiver (add_constraints, +=, quicksum into `start`) gets a fresh one before
each run."""

import operator

import numpy as np

from ctrl_c_tables.table import Row, Table, scaled
from expression_sums import sums_of
from zstd_bomb import zero_blob

from orvela import _ov

V = _ov.PyVtype


# ---- expressions ----


def quadratic(scale):
    # 10**6 products of two sums over 1000 variables each, twice.
    env, xs, a, b = sums_of(scaled(1000, scale ** (1 / 2)))
    return a * b, a * b


def cubic(scale):
    # 64**3 products of three sums.
    n = scaled(64, scale ** (1 / 3))
    env = _ov.PyEnvironment()
    xs = [_ov.PyVariable(f"x{i}", V.Binary, env=env) for i in range(3 * n)]
    sums = [_ov.quicksum(xs[k * n + i] for i in range(n)) for k in range(3)]
    return sums[0] * sums[1] * sums[2]


class Factors:
    """ab, the product of two sums of n Real variables each (n^2 quadratic terms), and b, the
    second sum; `target` is the copy of ab that the last in-place product multiplied."""

    def __init__(self, n):
        env = _ov.PyEnvironment()
        xs = [_ov.PyVariable(f"x{i}", V.Real, env=env) for i in range(2 * n)]
        a = _ov.quicksum((i + 1) * xs[i] for i in range(n))
        self.b = _ov.quicksum((i + 2) * xs[n + i] for i in range(n))
        self.ab = a * self.b
        self.target = self.ab + 0


def factors(scale):
    # ab * b makes 80**3 cubic products, half of them distinct terms.
    return Factors(scaled(80, scale ** (1 / 3)))


def square_factors(scale):
    # ab * ab makes 24**4 quartic products.
    return Factors(scaled(24, scale ** (1 / 4)))


def sums(scale):
    # ab of 4 * 10**6 quadratic terms; `target` is the copy the in-place rows change.
    return Factors(scaled(2000, scale ** (1 / 2)))


def fresh_target(f):
    f.target = f.ab + 0


def multiply_in_place(f):
    f.target *= f.b


def factors_state(f):
    return f.ab.encode(False), f.b.encode(False), f.target.encode(False)


def add_in_place(f):
    f.target += f.ab


def subtract_in_place(f):
    f.target -= f.ab


class Higher:
    """h, the product of three sums of n binaries (n^3 cubic terms), a constraint on it, its
    variables, a sample of them, and a model and a collection that rows copy h and the
    constraint into."""

    def __init__(self, n):
        self.env = _ov.PyEnvironment()
        self.xs = [_ov.PyVariable(f"x{i}", V.Binary, env=self.env) for i in range(3 * n)]
        sums = [_ov.quicksum(self.xs[k * n + i] for i in range(n)) for k in range(3)]
        self.h = sums[0] * sums[1] * sums[2]
        self.data = self.h.encode()
        self.c = self.h <= 1
        self.sample = {x.name: 1.0 for x in self.xs}
        self.model = _ov.PyModel("m", _ov.PySense.Min, self.env)
        self.collection = _ov.PyConstraintCollection()

    def fresh_receivers(self):
        self.model = _ov.PyModel("m", _ov.PySense.Min, self.env)
        self.collection = _ov.PyConstraintCollection()


def higher(scale):
    # 120**3 (1.7 * 10**6) higher-order terms.
    return Higher(scaled(120, scale ** (1 / 3)))


def copied(scale):
    # `higher` for the calls that copy its expression: a store below 2**20 terms is copied whole,
    # with no poll, so the tests take one above that.
    return higher(scale)


def higher_state(f):
    return (f.h.encode(False), f.data, f.c.rhs, f.env.num_variables, f.model.num_constraints,
            len(f.collection))


def add_constraint_copy(target):
    def call(f):
        getattr(f, target).add_constraint(f.c, "c")

    return call


def terms(scale):
    # 3 * 10**6 one-term temporaries over 1000 variables, and a sum to add them to.
    env, xs, a, b = sums_of(500)
    items = [(k % 7 + 1) * xs[k % 1000] for k in range(scaled(3_000_000, scale))]
    return env, items, a + 0


def terms_state(t):
    return t[2].encode(False), len(t[1])


def evaluation(scale):
    # An expression of 20,000 quadratic terms over 200 binaries on 10**5 samples.
    env = _ov.PyEnvironment()
    xs = [_ov.PyVariable(f"x{i}", V.Binary, env=env) for i in range(200)]
    e = _ov.quicksum(xs[i] * xs[j] for i in range(200) for j in range(i + 1, 200))
    data = np.random.default_rng(3).integers(0, 2, (scaled(100_000, scale), 200))
    data = data.astype(np.float64)
    return e, _ov.PySolution.from_arrays(data, None, env, None, None, None, None, None, None)


def evaluation_state(p):
    return p[0].encode(False), p[1].encode(False)


# ---- environments ----


def environment(scale):
    # 3 * 10**6 variables, a copy of them (of another identifier) and their byte form.
    env = _ov.PyEnvironment()
    _ov.PyModel("m", _ov.PySense.Min, env).add_variables("x", scaled(3_000_000, scale),
                                                          V.Binary)
    data = env.encode()
    return env, _ov.PyEnvironment.decode(data), data


def environment_state(t):
    return t[0].num_variables, t[0].id, t[1].num_variables, t[2]


# ---- constraints and models ----


def model(scale):
    # 5 * 10**5 integers in an objective, 10**5 constraints of two terms, and a deep copy.
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    xs = m.add_variables("x", scaled(500_000, scale), V.Integer, 0, 10)
    m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)))
    m.add_constraints([xs[k] + 2 * xs[k + 1] <= 5 for k in range(scaled(100_000, scale))], "c")
    return m, m.deep_clone()


class Large:
    """A model of 1.5 * 10**6 integers in an objective and 3 * 10**5 constraints of two terms,
    one sample of it, a list of 3 * 10**5 constraints on its variables, a standalone collection
    that the batch rows add to, and how many variables a new model adds (10**6)."""

    def __init__(self, variables, constraints, new_variables):
        self.new_variables = new_variables
        self.m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
        xs = self.m.add_variables("x", variables, V.Integer, 0, 10)
        self.x = xs[0]
        self.m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)))
        self.cs = [xs[k] + 2 * xs[k + 1] <= 5 for k in range(constraints)]
        self.m.add_constraints(self.cs, "c")
        ones = np.ones((1, variables))
        solution = _ov.PySolution.from_arrays(ones, None, self.m.environment, None, None, None,
                                              None, None, None)
        self.sample = solution[0].sample
        self.target = _ov.PyModel("t", _ov.PySense.Min, self.m.environment)
        self.collection = _ov.PyConstraintCollection()

    def fresh_receivers(self):
        self.target = _ov.PyModel("t", _ov.PySense.Min, self.m.environment)
        self.collection = _ov.PyConstraintCollection()


def large(scale):
    return Large(scaled(1_500_000, scale), scaled(300_000, scale), scaled(1_000_000, scale))


def large_state(f):
    m = f.m
    return (m.num_variables, m.num_constraints, f.target.num_constraints, len(f.collection),
            f.x.name, str(m.objective.get_linear(m.get_variable("x7"))), m.sense)


def add_constraint_batch(target):
    def call(f):
        return getattr(f, target).add_constraints(f.cs, "b")

    return call


def stored(constraints, prefix):
    """A collection of copies of `constraints`, as an addition stores them: a stop frees those it
    stored."""
    collection = _ov.PyConstraintCollection()
    collection.add_constraints(constraints, prefix)
    return collection


# ---- solutions ----


def evaluated(scale):
    # 6 * 10**4 samples of 24 binaries with 400 constraint results each.
    m = _ov.PyModel("s", _ov.PySense.Min, _ov.PyEnvironment())
    zs = m.add_variables("z", 24, V.Binary)
    m.set_objective(_ov.quicksum((i % 5 + 1) * z for i, z in enumerate(zs)))
    m.add_constraints([zs[k % 24] + zs[(7 * k + 1) % 24] <= 1 for k in range(400)], "c")
    data = np.random.default_rng(1).integers(0, 2, (scaled(60_000, scale), 24))
    data = data.astype(np.float64)
    return _ov.PySolution.from_arrays(data, None, None, m, None, None, None, None, None)


def repeated(scale):
    # 6 * 10**5 distinct samples of 40 binaries, of which 16 are kept: 2**16 distinct samples,
    # each about 9 times.
    env = _ov.PyEnvironment()
    for i in range(40):
        _ov.PyVariable(f"z{i}", V.Binary, env=env)
    data = np.random.default_rng(2).integers(0, 2, (scaled(600_000, scale), 40))
    data = data.astype(np.float64)
    s = _ov.PySolution.from_arrays(data, None, env, None, None, None, None, None, None)
    s.remove_vars([f"z{i}" for i in range(16, 40)])
    return s


class Samples:
    """4 * 10**5 samples of 50 binaries: the array, a model with 25 constraints, the solution
    evaluated against it and a copy, the samples as dicts, and the dict of one sample of a
    solution of 10**6 columns, and how many samples a random solution draws (10**6)."""

    def __init__(self, scale):
        samples, some = scaled(400_000, scale), scaled(100_000, scale)
        columns = scaled(1_000_000, scale)
        self.random_samples = scaled(1_000_000, scale)
        self.m = _ov.PyModel("s", _ov.PySense.Min, _ov.PyEnvironment())
        zs = self.m.add_variables("z", 50, V.Binary)
        self.m.set_objective(_ov.quicksum((i % 5 + 1) * z for i, z in enumerate(zs)))
        self.m.add_constraints([zs[2 * k] + zs[2 * k + 1] <= 1 for k in range(25)], "c")
        self.data = np.random.default_rng(4).integers(0, 2, (samples, 50)).astype(np.float64)
        self.s = _ov.PySolution.from_arrays(self.data, None, None, self.m, None, None, None,
                                            None, None)
        self.other = _ov.PySolution.from_arrays(self.data, None, None, self.m, None, None, None,
                                                None, None)
        names = self.s.variable_names
        self.dicts = [dict(zip(names, row)) for row in self.data[:some].tolist()]
        self.counts = {"".join("01"[int(v)] for v in row): 1 for row in self.data[:some]}
        self.wide_env = _ov.PyEnvironment()
        _ov.PyModel("w", _ov.PySense.Min, self.wide_env).add_variables("w", columns, V.Binary)
        self.wide = {f"w{i}": float(i % 2) for i in range(columns)}
        self.wide_solution = _ov.PySolution.from_dict(self.wide, self.wide_env, None, None, None,
                                                      None, None, None)
        self.wide_sample = self.wide_solution[0].sample


def samples(scale):
    return Samples(scale)


def samples_state(f):
    return (solution_state(f.s), f.data.tobytes(), len(f.dicts), len(f.counts), len(f.wide),
            f.m.num_constraints)


def solution_state(s):
    obj = s.obj_values
    return len(s), s.variable_names, s.counts.tobytes(), obj is None or obj.tobytes(), str(s)


def model_state(pair):
    m = pair[0]
    return m.num_variables, m.num_constraints, str(m.objective.get_linear(m.get_variable("x7")))


def expression_state(e):
    return e.encode(False)


def model_bytes(scale):
    return model(scale)[0].encode()


def solution_bytes(scale):
    return evaluated(scale).encode()


# ---- translators ----


class Dense:
    """A binary model whose objective is the product of two sums of n variables each (n^2
    quadratic terms), its QUBO, its BQM arrays, and a dense 2n by 2n matrix."""

    def __init__(self, n):
        self.m = self.model(n)
        self.qubo = _ov.PyQuboTranslator.from_ov(self.m)
        off, lin, quad, rows, cols, vtype, names = _ov.PyBqmTranslator.from_ov(self.m)
        self.bqm = (names, vtype, off, np.array(lin), np.arange(len(lin), dtype=np.uint64),
                    np.array(quad), np.array(rows, dtype=np.uint64),
                    np.array(cols, dtype=np.uint64), "b")
        self.matrix = np.random.default_rng(5).random((2 * n, 2 * n))

    @staticmethod
    def model(n):
        env, xs, a, b = sums_of(n)
        m = _ov.PyModel("q", _ov.PySense.Min, env)
        m.set_objective(a * b)
        return m


def qubo(scale):
    # The QUBO of a model of 6000 binaries and 9 * 10**6 quadratic terms: its matrix has
    # 3.6 * 10**7 values.
    return _ov.PyQuboTranslator.from_ov(Dense.model(scaled(3000, scale ** (1 / 2))))


def qubo_state(q):
    return q.name, q.offset, q.vtype, len(q.variable_names)


def warm_matrix(q):
    # A matrix made on fresh pages of memory takes several times as long as one on pages just
    # freed: both measured runs come right after one made and dropped.
    assert q.matrix.shape == (len(q.variable_names),) * 2


def dense(scale):
    return Dense(scaled(2000, scale ** (1 / 2)))


def dense_state(f):
    return (f.m.encode(False), f.matrix.tobytes(), f.qubo.offset, len(f.qubo.variable_names),
            [a.tobytes() if isinstance(a, np.ndarray) else a for a in f.bqm])


def text_model(scale):
    # 2 * 10**5 rows, as text of both formats.
    n = scaled(200_000, scale)
    m = _ov.PyModel("t", _ov.PySense.Min, _ov.PyEnvironment())
    xs = m.add_variables("x", n, V.Integer, 0, 9)
    m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)))
    m.add_constraints([xs[k] + 2 * xs[(k + 1) % n] <= k % 11 for k in range(n)], "c")
    return m, _ov.PyLpTranslator.from_ov(m), _ov.PyMpsTranslator.from_ov(m)


def text_model_state(t):
    return t[0].encode(False), t[1], t[2]


# ---- transformations ----


class Passes:
    """A model of 3 * 10**5 integers and 10**5 inequalities, the same model in binaries, a pass
    context, the artifact of integer-to-binary, and a pass manager of the unconstrained pipeline
    on a model of 10**5 integers."""

    def __init__(self, scale):
        self.m = _ov.PyModel("p", _ov.PySense.Min, _ov.PyEnvironment())
        third = scaled(100_000, scale)
        xs = self.m.add_variables("x", 3 * third, V.Integer, 0, 10)
        self.m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)))
        self.m.add_constraints([xs[k] + 2 * xs[k + third] >= 3 for k in range(third)], "c")
        self.ctx = _ov.PyPassContext()
        self.binary, self.artifact = _ov.PyIntegerToBinaryPass().forward(self.m, self.ctx)
        self.small = _ov.PyModel("s", _ov.PySense.Min, _ov.PyEnvironment())
        ys = self.small.add_variables("y", third, V.Integer, 0, 10)
        self.small.set_objective(_ov.quicksum((i % 7 + 1) * y for i, y in enumerate(ys)))
        self.manager = _ov.PyPassManager([_ov.PyToUnconstrainedBinaryPipeline(1.0)])


def passes(scale):
    return Passes(scale)


class ReturnsModel(_ov.PyTransformationPass):
    """A pass whose `_forward` gives the model it holds, of another environment than the run's
    (which the run copies deeply), and itself as its empty artifact."""

    def __init__(self, model):
        self.model = model

    def name(self):
        return "returns-model"

    def requires(self):
        return []

    def invalidates(self):
        return []

    def _forward(self, model, ctx):
        return self.model, self

    def serialize(self):
        return b""


def passes_state(f):
    return f.m.encode(False), f.binary.encode(False), f.small.encode(False)


STATES = {
    "quadratic": lambda pair: expression_state(pair[0]),
    "cubic": expression_state,
    "factors": factors_state,
    "square_factors": factors_state,
    "sums": factors_state,
    "higher": higher_state,
    "copied": higher_state,
    "terms": terms_state,
    "evaluation": evaluation_state,
    "environment": environment_state,
    "model": model_state,
    "model_bytes": bytes,
    "large": large_state,
    "evaluated": solution_state,
    "solution_bytes": bytes,
    "repeated": solution_state,
    "samples": samples_state,
    "dense": dense_state,
    "qubo": qubo_state,
    "text_model": text_model_state,
    "passes": passes_state,
}


def row(name, fixture, call, prepare=None, unpolled=None, taken=None):
    return Row(name, fixture, call, STATES[fixture], prepare, taken=taken, unpolled=unpolled)


# ---- large blobs, copies and texts ----


class Zeros:
    """A blob of 12 KB whose zstd frame holds 4 * 10**8 zeros, which every reader decompresses
    before its first byte tells that no message is there, and an environment for the readers of
    expressions and collections."""

    def __init__(self, scale):
        self.blob = zero_blob(scaled(400_000_000, scale), version=0)
        self.env = _ov.PyEnvironment()
        _ov.PyVariable("x", V.Binary, env=self.env)

    def state(self):
        return self.blob, self.env.num_variables

    @staticmethod
    def refused(read):
        """The call of a reader that refuses the blob: the refusal is its result."""

        def call(z):
            try:
                read(z)
            except _ov.PyDecodeError as error:
                return str(error)
            raise AssertionError("the blob was read")

        return call


def zeros(scale):
    return Zeros(scale)


def binary_output(scale):
    # Integer-to-binary on 4 * 10**5 integers in an objective and 2 * 10**5 rows of two terms:
    # a model of 1.6 * 10**6 binaries.
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    xs = m.add_variables("x", scaled(400_000, scale), V.Integer, 0, 10)
    m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)))
    m.add_constraints([xs[k] + 2 * xs[k + 1] <= 5 for k in range(scaled(200_000, scale))], "c")
    return _ov.PyPassManager([_ov.PyIntegerToBinaryPass()]).run(m)


def long_names(scale):
    # 10**5 integers of 191-character names in an objective and 5 * 10**4 rows: texts of about
    # 80 MB.
    m = _ov.PyModel("t", _ov.PySense.Min, _ov.PyEnvironment())
    n = scaled(100_000, scale)
    xs = m.add_variables("v" * 190, n, V.Integer, 0, 9)
    m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)))
    m.add_constraints([xs[k] + 2 * xs[(k + 1) % n] <= k % 11 for k in range(0, n, 2)], "c")
    return m


STATES.update({
    "zeros": Zeros.state,
    "binary_output": lambda out: (out.record.encode(), out.model.num_variables),
    "long_names": lambda m: m.encode(False),
})


class CloneSources:
    """`[e] * n` for a three-term e over 200,000 variables: every item is copied into the new
    environment."""

    def __init__(self, scale):
        self.env = _ov.PyEnvironment()
        n = scaled(200_000, scale)
        xs = [_ov.PyVariable(f"x{i}", _ov.PyVtype.Binary, env=self.env) for i in range(n)]
        self.e = xs[0] + 2 * xs[n // 2] + 3 * xs[-1]
        self.exprs = [self.e] * scaled(1_500_000, scale)


def clone_sources(scale):
    return CloneSources(scale)


class ColumnRemovals:
    """Solutions of 600,000 columns of two samples, removed front to back by name; each call
    takes the next one, made before the call."""

    def __init__(self, scale):
        self.env = _ov.PyEnvironment()
        columns = scaled(600_000, scale)
        self.values = np.random.default_rng(5).integers(0, 2, (2, columns)).astype(np.float64)
        self.names = [f"z{i}" for i in range(columns)]
        for name in self.names:
            _ov.PyVariable(name, _ov.PyVtype.Binary, env=self.env)
        self.fresh, self.used = [], []

    def stock(self):
        if not self.fresh:
            self.fresh.append(_ov.PySolution.from_arrays(self.values, None, self.env, None, None,
                                                         None, None, None, None))

    def remove(self):
        s = self.fresh.pop()
        self.used.append(s)
        s.remove_vars(self.names)

    def state(self):
        # Every solution holds the columns after some first ones, in their order, whole: a stop
        # comes between two removals.
        for s in self.fresh + self.used:
            left = s.variable_names
            first = len(self.names) - len(left)
            if left != self.names[first:]:
                return False
            if left and (len(s) != 2 or
                         not np.array_equal(s.samples.tolist(), self.values[:, first:])):
                return False
        return len(self.fresh) + len(self.used)


def column_removals(scale):
    return ColumnRemovals(scale)


def integer_record(scale):
    # 10**5 integers through integer-to-binary, and 10 samples over their binaries.
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    xs = m.add_variables("x", scaled(100_000, scale), _ov.PyVtype.Integer, 0, 10)
    m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)))
    pm = _ov.PyPassManager([_ov.PyIntegerToBinaryPass()])
    out = pm.run(m)
    data = np.random.default_rng(6).integers(0, 2, (10, out.model.num_variables))
    s = _ov.PySolution.from_arrays(data.astype(np.float64), None, out.model.environment, None,
                                   None, None, None, None, None)
    return pm, out, s


STATES.update({
    "clone_sources": lambda c: (c.e.encode(False), c.env.num_variables, len(c.exprs)),
    "column_removals": ColumnRemovals.state,
    "integer_record": lambda r: (solution_state(r[2]), r[1].record.encode()),
})


# ---- records of many columns and wide solutions ----


class UnconstrainedRecord:
    """60,000 integers and 40,000 rows through the unconstrained pipeline (about 340,000
    binaries, the slacks' among them), its manager and output, and 20 samples of the binaries."""

    def __init__(self, scale):
        third = scaled(20_000, scale)
        m = _ov.PyModel("u", _ov.PySense.Min, _ov.PyEnvironment())
        xs = m.add_variables("x", 3 * third, V.Integer, 0, 10)
        m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)))
        m.add_constraints([xs[k] + 2 * xs[k + third] <= 3 + 2 * (k % 2)
                           for k in range(2 * third)], "c")
        self.manager = _ov.PyPassManager([_ov.PyToUnconstrainedBinaryPipeline(1.0)])
        self.output = self.manager.run(m)
        self.record = self.output.record
        model = self.output.model
        data = np.random.default_rng(7).integers(0, 2, (20, model.num_variables))
        self.s = _ov.PySolution.from_arrays(data.astype(np.float64), None, model.environment,
                                            None, None, None, None, None, None)

    def state(self):
        return solution_state(self.s), self.record.encode()


def unconstrained_record(scale):
    return UnconstrainedRecord(scale)


def wide(scale):
    # The solution of 10**6 columns of `samples`.
    return samples(scale).wide_solution


STATES.update({
    "unconstrained_record": UnconstrainedRecord.state,
    "wide": lambda s: (solution_state(s), s.samples.tolist()),
})


ROWS = [
    # Expressions: queries, texts, products, copies and sums.
    row("PyExpression.quadratic_items", "quadratic", lambda p: p[0].quadratic_items()),
    row("str(PyExpression)", "quadratic", lambda p: str(p[0])),
    row("PyExpression.items", "quadratic", lambda p: p[0].items()),
    row("PyExpression.equal_contents", "quadratic", lambda p: p[0].equal_contents(p[1])),
    row("PyExpression.is_equal", "quadratic", lambda p: p[0].is_equal(p[1])),
    row("PyExpression.higher_order_items", "cubic", lambda h: h.higher_order_items()),
    row("PyExpression * PyExpression (cubic terms)", "factors", lambda f: f.ab * f.b),
    row("PyExpression *= PyExpression (cubic terms)", "factors", multiply_in_place,
        prepare=fresh_target),
    row("PyExpression * PyExpression (quartic terms)", "square_factors", lambda f: f.ab * f.ab),
    row("PyExpression + PyExpression", "sums", lambda f: f.ab + f.ab),
    row("PyExpression - PyExpression", "sums", lambda f: f.ab - f.ab),
    row("PyExpression += PyExpression", "sums", add_in_place, prepare=fresh_target),
    row("PyExpression -= PyExpression", "sums", subtract_in_place, prepare=fresh_target),
    row("-PyExpression", "copied", lambda f: -f.h),
    row("PyExpression * number", "copied", lambda f: f.h * 2.0),
    row("PyExpression + number", "copied", lambda f: f.h + 1.0),
    row("PyVariable + PyExpression", "copied", lambda f: f.xs[0] + f.h),
    row("PyVariable - PyExpression", "copied", lambda f: f.xs[0] - f.h),
    row("PyExpression <= number", "copied", lambda f: f.h <= 1),
    row("PyConstraint(...)", "copied",
        lambda f: _ov.PyConstraint(f.h, 1.0, _ov.PyComparator.Le, "c")),
    row("PyConstraint.lhs", "copied", lambda f: f.c.lhs),
    row("str(PyConstraint)", "higher", lambda f: str(f.c)),
    row("PyExpression.degree", "higher", lambda f: f.h.degree()),
    row("PyExpression.num_variables", "higher", lambda f: f.h.num_variables),
    row("PyExpression.variables", "higher", lambda f: f.h.variables()),
    row("PyExpression.derivative", "higher", lambda f: f.h.derivative(f.xs[0])),
    row("PyExpression.separate", "higher", lambda f: f.h.separate(f.xs[:3])),
    row("PyExpression.substitute", "higher", lambda f: f.h.substitute(f.xs[0], f.xs[1])),
    # A predicate of C code: the interpreter never runs between the terms.
    row("PyExpression.filter", "higher", lambda f: f.h.filter(operator.is_not)),
    row("PyExpression.evaluate_sample", "higher", lambda f: f.h.evaluate_sample(f.sample)),
    row("PyExpression.encode", "higher", lambda f: f.h.encode()),
    row("PyExpression.decode", "higher", lambda f: _ov.PyExpression.decode(f.data, f.env)),
    row("PyModel.set_objective", "copied", lambda f: f.model.set_objective(f.h)),
    # The receiver keeps the copy of the left side; a stop frees what it has copied.
    row("PyModel.add_constraint", "copied", add_constraint_copy("model"),
        prepare=Higher.fresh_receivers, taken=lambda f: f.c.lhs),
    row("PyConstraintCollection.add_constraint", "copied", add_constraint_copy("collection"),
        prepare=Higher.fresh_receivers, taken=lambda f: f.c.lhs),
    # The sum holds a reference to each item of the list (Python code run by a stop's handlers
    # may empty it) and lets them go at its end, between polls (a stop's at once).
    row("quicksum (one-term temporaries)", "terms", lambda t: _ov.quicksum(t[1]),
        taken=lambda t: list(t[1])),
    row("quicksum (quadratic expressions)", "sums", lambda f: _ov.quicksum([f.ab] * 3)),
    row("quicksum (into start)", "sums", lambda f: _ov.quicksum([f.ab] * 3, start=f.target),
        prepare=fresh_target),
    row("PyExpression.evaluate", "evaluation", lambda p: p[0].evaluate(p[1])),
    # Environments.
    row("PyEnvironment.variables", "environment", lambda t: t[0].variables()),
    row("str(PyEnvironment)", "environment", lambda t: str(t[0])),
    row("PyEnvironment.encode", "environment", lambda t: t[0].encode()),
    row("PyEnvironment.decode", "environment", lambda t: _ov.PyEnvironment.decode(t[2])),
    row("PyEnvironment.equal_contents", "environment", lambda t: t[0].equal_contents(t[1])),
    # Constraint collections and models.
    row("PyModel.encode", "model", lambda p: p[0].encode()),
    row("PyModel.decode", "model_bytes", _ov.PyModel.decode),
    row("PyModel.equal_contents", "model", lambda p: p[0].equal_contents(p[1])),
    row("PyConstraintCollection.equal_contents", "model",
        lambda p: p[0].constraints.equal_contents(p[1].constraints)),
    row("PyExpression.linear_items", "model", lambda p: p[0].objective.linear_items()),
    row("PyModel.add_constraints", "large", add_constraint_batch("target"),
        prepare=Large.fresh_receivers, taken=lambda f: stored(f.cs, "b")),
    row("PyConstraintCollection.add_constraints", "large", add_constraint_batch("collection"),
        prepare=Large.fresh_receivers, taken=lambda f: stored(f.cs, "b")),
    row("PyConstraintCollection.add_constraints (collection)", "large",
        lambda f: f.collection.add_constraints(f.m.constraints, "p"),
        prepare=Large.fresh_receivers, taken=lambda f: stored(f.m.constraints, "p")),
    row("PyConstraintCollection.items", "large", lambda f: f.m.constraints.items()),
    row("iter(PyConstraintCollection)", "large", lambda f: iter(f.m.constraints)),
    row("str(PyConstraintCollection)", "large", lambda f: str(f.m.constraints)),
    row("PyConstraintCollection.encode", "large", lambda f: f.m.constraints.encode()),
    row("PyModel.add_variables", "large",
        lambda f: _ov.PyModel("v", _ov.PySense.Min, _ov.PyEnvironment()).add_variables(
            "v", f.new_variables, V.Binary)),
    row("PyModel.deep_clone", "large", lambda f: f.m.deep_clone()),
    row("str(PyModel)", "large", lambda f: str(f.m)),
    row("repr(PyModel)", "large", lambda f: repr(f.m)),
    row("PyModel.hash", "large", lambda f: f.m.hash()),
    row("PyModel.get_specs", "large", lambda f: f.m.get_specs()),
    row("PyModel.variables", "large", lambda f: f.m.variables()),
    row("PyModel.vtypes", "large", lambda f: f.m.vtypes()),
    row("PyModel.satisfies", "large", lambda f: f.m.satisfies(f.m.get_specs())),
    row("PyModel.num_variables", "large", lambda f: f.m.num_variables),
    row("PyModel.substitute", "large", lambda f: f.m.substitute(f.x, f.x)),
    row("PyModel.evaluate_sample", "large", lambda f: f.m.evaluate_sample(f.sample)),
    row("PyModel.violated_constraints", "large", lambda f: f.m.violated_constraints(f.sample)),
    # Solutions.
    row("PySolution.encode", "evaluated", lambda s: s.encode()),
    row("PySolution.decode", "solution_bytes", _ov.PySolution.decode),
    row("PySolution.aggregate", "repeated", lambda s: s.aggregate()),
    row("repr(PySolution)", "repeated", repr),
    row("PySolution.from_arrays", "samples",
        lambda f: _ov.PySolution.from_arrays(f.data, None, None, f.m, None, None, None, None,
                                             None)),
    row("PySolution.from_dicts", "samples",
        lambda f: _ov.PySolution.from_dicts(f.dicts, f.m.environment, None, None, None, None,
                                            None, None)),
    row("PySolution.from_dict", "samples",
        lambda f: _ov.PySolution.from_dict(f.wide, f.wide_env, None, None, None, None, None,
                                           None)),
    row("PySolution(...)", "samples",
        lambda f: _ov.PySolution(f.dicts, None, None, None, None, None, None, None, None,
                                 f.m.environment, None, None)),
    row("PySolution.from_counts", "samples",
        lambda f: _ov.PySolution.from_counts(f.counts, f.m.environment, None, None, None, "LTR",
                                             None, None, None)),
    row("PySolution.from_many", "samples",
        lambda f: _ov.PySolution.from_many([f.s, f.other], None, None)),
    row("PySolution.from_random", "samples",
        lambda f: _ov.PySolution.from_random(f.random_samples, 1, f.m.environment, None, None,
                                             None)),
    row("PyModel.evaluate", "samples", lambda f: f.m.evaluate(f.s)),
    row("PySolution.filter", "samples", lambda f: f.s.filter(bool)),
    row("PySolution.filter_feasible", "samples", lambda f: f.s.filter_feasible()),
    row("str(PySolution)", "samples", lambda f: str(f.s)),
    row("PySolution.print", "samples",
        lambda f: f.s.print("row", 1000, 100, 10**9, 100, "after")),
    row("PySolution == PySolution", "samples", lambda f: f.s == f.other),
    row("PySolution.samples.tolist", "samples", lambda f: f.s.samples.tolist()),
    row("PySampleView.to_dict", "samples", lambda f: f.wide_sample.to_dict()),
    row("PySolution.variable_names", "samples", lambda f: f.wide_solution.variable_names),
    # Records of many columns mapped back, and wide solutions merged and printed.
    row("PyPassManager.backwards (unconstrained record)", "unconstrained_record",
        lambda r: r.manager.backwards(r.s, r.output)),
    row("PyTransformationRecord.backward (unconstrained record)", "unconstrained_record",
        lambda r: r.record.backward(r.s)),
    row("PySolution.from_many (wide)", "wide", lambda s: _ov.PySolution.from_many([s], None, None)),
    row("PySolution.print (wide)", "wide",
        lambda s: s.print("row", 1000, 100, 10**9, 100, "after")),
    # Translators.
    row("PyQuboTranslator.from_ov", "dense", lambda f: _ov.PyQuboTranslator.from_ov(f.m)),
    row("PyQubo.matrix", "qubo", lambda q: q.matrix, prepare=warm_matrix),
    row("PyQuboTranslator.to_ov", "dense",
        lambda f: _ov.PyQuboTranslator.to_ov(f.matrix, None, None, None, None)),
    row("PyBqmTranslator.from_ov", "dense", lambda f: _ov.PyBqmTranslator.from_ov(f.m)),
    row("PyBqmTranslator.to_ov", "dense", lambda f: _ov.PyBqmTranslator.to_ov(*f.bqm)),
    row("PyLpTranslator.from_ov", "text_model", lambda t: _ov.PyLpTranslator.from_ov(t[0])),
    row("PyLpTranslator.to_ov", "text_model", lambda t: _ov.PyLpTranslator.to_ov(t[1])),
    row("PyMpsTranslator.from_ov", "text_model", lambda t: _ov.PyMpsTranslator.from_ov(t[0])),
    row("PyMpsTranslator.to_ov", "text_model", lambda t: _ov.PyMpsTranslator.to_ov(t[2])),
    # Large blobs, copies and texts: readers that decompress 4 * 10**8 zeros, the copy behind an
    # output's model, and texts of long names.
    row("PyTransformationRecord.decode (zeros)", "zeros",
        Zeros.refused(lambda z: _ov.PyTransformationRecord.decode(z.blob))),
    row("PyEnvironment.decode (zeros)", "zeros",
        Zeros.refused(lambda z: _ov.PyEnvironment.decode(z.blob))),
    row("PyModel.decode (zeros)", "zeros", Zeros.refused(lambda z: _ov.PyModel.decode(z.blob))),
    row("PyExpression.decode (zeros)", "zeros",
        Zeros.refused(lambda z: _ov.PyExpression.decode(z.blob, z.env))),
    row("PySolution.decode (zeros)", "zeros",
        Zeros.refused(lambda z: _ov.PySolution.decode(z.blob))),
    row("PyConstraintCollection.decode (zeros)", "zeros",
        Zeros.refused(lambda z: _ov.PyConstraintCollection.decode(z.blob, z.env))),
    row("PyTransformationOutput.model", "binary_output", lambda out: out.model),
    row("PyLpTranslator.from_ov (long names)", "long_names", _ov.PyLpTranslator.from_ov),
    row("PyMpsTranslator.from_ov (long names)", "long_names", _ov.PyMpsTranslator.from_ov),
    # Transformations.
    row("PyPassManager.run", "passes", lambda f: f.manager.run(f.small)),
    row("PyPassManager.run (a Python pass's model of another environment)", "passes",
        lambda f: _ov.PyPassManager(ReturnsModel(f.m)).run(
            _ov.PyModel("t", _ov.PySense.Min, _ov.PyEnvironment()))),
    row("PyIntegerToBinaryPass.forward", "passes",
        lambda f: _ov.PyIntegerToBinaryPass().forward(f.m, f.ctx)),
    row("PyGeToLeConstraintsPass.forward", "passes",
        lambda f: _ov.PyGeToLeConstraintsPass().forward(f.m, f.ctx)),
    row("PyBinarySpinPass.forward", "passes",
        lambda f: _ov.PyBinarySpinPass(V.Binary, None).forward(f.binary, f.ctx)),
    row("PyChangeSensePass.forward", "passes",
        lambda f: _ov.PyChangeSensePass(_ov.PySense.Max).forward(f.m, f.ctx)),
    row("PySpecsAnalysis.run", "passes", lambda f: _ov.PySpecsAnalysis().run(f.m, f.ctx)),
    row("PyMinValueForConstraintAnalysis.run", "passes",
        lambda f: _ov.PyMinValueForConstraintAnalysis().run(f.m, f.ctx)),
    row("PyCheckInfeasibleConstraintsAnalysis.run", "passes",
        lambda f: _ov.PyCheckInfeasibleConstraintsAnalysis().run(f.m, f.ctx)),
    row("PyMaxBiasAnalysis.run", "passes", lambda f: _ov.PyMaxBiasAnalysis().run(f.m, f.ctx)),
    row("PyIntegerToBinaryArtifact.varmap", "passes", lambda f: f.artifact.varmap),
    row("PyIntegerToBinaryArtifact.offsetmap", "passes", lambda f: f.artifact.offsetmap),
    # Calls whose cost once grew as the product of two sizes.
    row("PyExpression.deep_clone_many", "clone_sources",
        lambda c: _ov.PyExpression.deep_clone_many(c.exprs)),
    row("PySolution.remove_vars", "column_removals", ColumnRemovals.remove,
        prepare=ColumnRemovals.stock),
    row("PyPassManager.backwards", "integer_record", lambda r: r[0].backwards(r[2], r[1])),
]


# The scale of each input in the tests: its calls run for a few tens of milliseconds or more,
# and each store is large enough to be copied and walked as at full size.
TEST_SCALES = {
    "quadratic": 1 / 16, "cubic": 1 / 8, "factors": 1 / 16, "square_factors": 1 / 16,
    "sums": 1 / 2, "higher": 1 / 16, "copied": 0.65, "terms": 1 / 16, "evaluation": 1 / 16,
    "environment": 1 / 4, "model": 1 / 4, "model_bytes": 1 / 16, "large": 1 / 8,
    "evaluated": 1 / 4, "solution_bytes": 1 / 4, "repeated": 1 / 8, "samples": 1 / 8,
    "dense": 1 / 16, "qubo": 1 / 16, "text_model": 1 / 8, "passes": 1 / 4, "zeros": 1 / 8,
    "binary_output": 1 / 4, "long_names": 1 / 8, "clone_sources": 1 / 16,
    "column_removals": 1 / 16, "integer_record": 1 / 16, "unconstrained_record": 1 / 16,
    "wide": 1 / 16,
}
# The scale of a row's input in the benchmark, where not 1: where its call runs for about
# 1.4 s here, within the 5 GB of the largest input.
BENCH_SCALES = {
    "PyExpression.quadratic_items": 8,
    "str(PyExpression)": 8,
    "PyExpression.items": 16,
    "PyExpression.equal_contents": 6,
    "PyExpression.is_equal": 16,
    "PyExpression.higher_order_items": 12,
    "PyExpression * PyExpression (cubic terms)": 6,
    "PyExpression *= PyExpression (cubic terms)": 6,
    "PyExpression * PyExpression (quartic terms)": 12,
    "PyExpression + PyExpression": 16,
    "PyExpression - PyExpression": 16,
    "PyExpression += PyExpression": 16,
    "PyExpression -= PyExpression": 16,
    "-PyExpression": 4,
    "PyExpression * number": 4,
    "PyExpression + number": 4,
    "PyVariable + PyExpression": 4,
    "PyVariable - PyExpression": 4,
    "PyExpression <= number": 4,
    "PyConstraint(...)": 4,
    "PyConstraint.lhs": 12,
    "str(PyConstraint)": 2,
    "PyExpression.degree": 6,
    "PyExpression.num_variables": 6,
    "PyExpression.variables": 6,
    "PyExpression.derivative": 6,
    "PyExpression.separate": 1.5,
    "PyExpression.substitute": 1.5,
    "PyExpression.evaluate_sample": 6,
    "PyExpression.encode": 3,
    "PyExpression.decode": 3,
    "PyModel.set_objective": 3,
    "PyModel.add_constraint": 12,
    "PyConstraintCollection.add_constraint": 12,
    "quicksum (one-term temporaries)": 8,
    "quicksum (quadratic expressions)": 4,
    "quicksum (into start)": 3,
    "PyExpression.evaluate": 4,
    "PyEnvironment.variables": 6,
    "str(PyEnvironment)": 8,
    "PyEnvironment.encode": 4,
    "PyEnvironment.decode": 1.5,
    "PyEnvironment.equal_contents": 3,
    "PyModel.encode": 8,
    "PyModel.decode": 6,
    "PyModel.equal_contents": 3,
    "PyConstraintCollection.equal_contents": 12,
    "PyExpression.linear_items": 16,
    "PyModel.add_constraints": 6,
    "PyConstraintCollection.add_constraints": 6,
    "PyConstraintCollection.add_constraints (collection)": 6,
    "PyConstraintCollection.items": 6,
    "iter(PyConstraintCollection)": 6,
    "str(PyConstraintCollection)": 6,
    "PyConstraintCollection.encode": 6,
    "PyModel.add_variables": 6,
    "PyModel.deep_clone": 4,
    "str(PyModel)": 3,
    "repr(PyModel)": 4,
    "PyModel.hash": 6,
    "PyModel.get_specs": 6,
    "PyModel.variables": 6,
    "PyModel.vtypes": 6,
    "PyModel.satisfies": 6,
    "PyModel.num_variables": 6,
    "PyModel.substitute": 6,
    "PyModel.violated_constraints": 6,
    "PySolution.encode": 6,
    "PySolution.decode": 8,
    "PySolution.aggregate": 8,
    "repr(PySolution)": 6,
    "PySolution.from_arrays": 3,
    "PySolution.from_dicts": 3,
    "PySolution.from_dict": 2,
    "PySolution(...)": 2,
    "PySolution.from_counts": 3,
    "PySolution.from_many": 3,
    "PySolution.from_random": 2,
    "PyModel.evaluate": 3,
    "PySolution.filter": 3,
    "PySolution.filter_feasible": 3,
    "str(PySolution)": 3,
    "PySolution.print": 3,
    "PySolution == PySolution": 3,
    "PySolution.samples.tolist": 1.5,
    "PySampleView.to_dict": 3,
    "PySolution.variable_names": 3,
    "PyPassManager.backwards (unconstrained record)": 4,
    "PyTransformationRecord.backward (unconstrained record)": 3,
    "PySolution.from_many (wide)": 3,
    "PySolution.print (wide)": 3,
    "PyQuboTranslator.from_ov": 8,
    "PyQubo.matrix": 8,
    "PyQuboTranslator.to_ov": 8,
    "PyBqmTranslator.from_ov": 8,
    "PyBqmTranslator.to_ov": 8,
    "PyLpTranslator.from_ov": 16,
    "PyLpTranslator.to_ov": 4,
    "PyMpsTranslator.from_ov": 8,
    "PyMpsTranslator.to_ov": 4,
    "PyTransformationRecord.decode (zeros)": 8,
    "PyEnvironment.decode (zeros)": 8,
    "PyModel.decode (zeros)": 8,
    "PyExpression.decode (zeros)": 8,
    "PySolution.decode (zeros)": 8,
    "PyConstraintCollection.decode (zeros)": 8,
    "PyTransformationOutput.model": 8,
    "PyLpTranslator.from_ov (long names)": 6,
    "PyMpsTranslator.from_ov (long names)": 6,
    "PyPassManager.run": 8,
    "PyPassManager.run (a Python pass's model of another environment)": 8,
    "PyIntegerToBinaryPass.forward": 2,
    "PyGeToLeConstraintsPass.forward": 8,
    "PyBinarySpinPass.forward": 8,
    "PyChangeSensePass.forward": 8,
    "PySpecsAnalysis.run": 8,
    "PyMinValueForConstraintAnalysis.run": 8,
    "PyCheckInfeasibleConstraintsAnalysis.run": 8,
    "PyMaxBiasAnalysis.run": 8,
    "PyIntegerToBinaryArtifact.varmap": 6,
    "PyIntegerToBinaryArtifact.offsetmap": 8,
    "PyExpression.deep_clone_many": 3,
    "PySolution.remove_vars": 8,
    "PyPassManager.backwards": 6,
}

# Rows whose call runs for less than a second in the benchmark: a larger input would take more
# memory than the largest input (5 GB).
SHORT = {
    "PyExpression += PyExpression":
        "its input at 16 times its size takes 3.7 GB",
    "PyExpression -= PyExpression":
        "its input at 16 times its size takes 4.4 GB",
    "PyEnvironment.variables":
        "its input at 6 times its size takes 4.6 GB",
    "str(PyEnvironment)":
        "its input at 8 times its size takes 5.1 GB",
    "PyExpression.linear_items":
        "its input at 16 times its size takes 4.3 GB",
    "PyConstraintCollection.items":
        "its input at 6 times its size takes 5.1 GB",
    "iter(PyConstraintCollection)":
        "its input at 6 times its size takes 5.1 GB",
    "str(PyConstraintCollection)":
        "its input at 6 times its size takes 5.2 GB",
    "PyConstraintCollection.encode":
        "its input at 6 times its size takes 5.0 GB",
    "PyModel.deep_clone":
        "its input at 4 times its size takes 3.7 GB",
    "PyModel.hash":
        "its input at 6 times its size takes 5.2 GB",
    "PyModel.get_specs":
        "its input at 6 times its size takes 5.1 GB",
    "PyModel.variables":
        "its input at 6 times its size takes 5.2 GB",
    "PyModel.vtypes":
        "its input at 6 times its size takes 5.1 GB",
    "PyModel.satisfies":
        "its input at 6 times its size takes 5.2 GB",
    "PyModel.num_variables":
        "its input at 6 times its size takes 5.1 GB",
    "PyModel.substitute":
        "its input at 6 times its size takes 5.1 GB",
    "PyModel.violated_constraints":
        "its input at 6 times its size takes 5.2 GB",
    "PySolution.from_counts":
        "its input at 3 times its size takes 4.1 GB",
    "PyModel.evaluate":
        "its input at 3 times its size takes 4.4 GB",
    "PySolution.filter":
        "its input at 3 times its size takes 4.9 GB",
    "PySolution.filter_feasible":
        "its input at 3 times its size takes 4.1 GB",
    "str(PySolution)":
        "its input at 3 times its size takes 4.1 GB",
    "PySolution.print":
        "its input at 3 times its size takes 4.1 GB",
    "PySolution == PySolution":
        "its input at 3 times its size takes 4.1 GB",
    "PySolution.variable_names":
        "its input at 3 times its size takes 4.0 GB",
    "PySolution.from_many (wide)":
        "its input at 3 times its size takes 4.1 GB",
    "PySolution.print (wide)":
        "its input at 3 times its size takes 4.0 GB",
    "PyQuboTranslator.from_ov":
        "its input at 8 times its size takes 4.8 GB",
    "PyQubo.matrix":
        "its input at 8 times its size takes 3.7 GB",
    "PyQuboTranslator.to_ov":
        "its input at 8 times its size takes 4.8 GB",
    "PyTransformationOutput.model":
        "its input at 8 times its size takes 4.4 GB",
    "PyPassManager.run (a Python pass's model of another environment)":
        "its input at 8 times its size takes 3.9 GB",
    "PyGeToLeConstraintsPass.forward":
        "its input at 8 times its size takes 3.9 GB",
    "PyBinarySpinPass.forward":
        "its input at 8 times its size takes 4.9 GB",
    "PyChangeSensePass.forward":
        "its input at 8 times its size takes 4.9 GB",
    "PySpecsAnalysis.run":
        "its input at 8 times its size takes 3.5 GB",
    "PyMinValueForConstraintAnalysis.run":
        "its input at 8 times its size takes 4.9 GB",
    "PyCheckInfeasibleConstraintsAnalysis.run":
        "its input at 8 times its size takes 3.9 GB",
    "PyMaxBiasAnalysis.run":
        "its input at 8 times its size takes 3.9 GB",
}
TABLE = Table("long_call", {key: globals()[key] for key in STATES}, ROWS, TEST_SCALES,
              BENCH_SCALES, SHORT)
