"""The calls on expressions, constraints, collections, models and environments at shapes of their
inputs other than the long-call table's: one huge higher-order expression and two large ones
(each also held by a model), one huge linear expression with a dict and a list over all its
variables, quadratic stores of one long row and of many short ones, many small items that fill
all three stores."""

import numpy as np

from ctrl_c_tables.table import Row, Table, scaled

from orvela import _ov

V = _ov.PyVtype


def spots(e, xs):
    """Some coefficients of `e`, of terms over `xs` in each store (a product of three sums over
    its thirds holds the cubic ones): stores of millions of terms would take longer to compare
    whole than the runs, and a stop that changed some terms meets these in a few runs."""
    n = len(xs)
    third = n // 3
    picks = [xs[k * (n - 1) // 8] for k in range(9)]
    return (e.get_offset(), [e.get_linear(x) for x in picks],
            [e.get_quadratic(picks[0], x) for x in picks[1:]],
            [e.get_higher_order([xs[k], xs[third + k], xs[2 * third + k]])
             for k in range(0, third, max(1, third // 8))])


def cubic_model(n, name="h"):
    """A model whose objective is the product of three sums of n binaries (n^3 cubic terms)."""
    env = _ov.PyEnvironment()
    xs = [_ov.PyVariable(f"{name}{i}", V.Binary, env=env) for i in range(3 * n)]
    sums = [_ov.quicksum(xs[k * n + i] for i in range(n)) for k in range(3)]
    m = _ov.PyModel(name, _ov.PySense.Min, env)
    m.set_objective(sums[0] * sums[1] * sums[2])
    return m, xs


def samples_of(env, count):
    """A solution of `count` random samples of every variable of `env`."""
    data = np.random.default_rng(count).integers(0, 2, (count, env.num_variables))
    return _ov.PySolution.from_arrays(data.astype(np.float64), None, env, None, None, None, None,
                                      None, None)


class Cubic:
    """One huge higher-order expression: a model's objective of 250^3 (1.6 * 10**7) cubic terms,
    read in place through `h`, and solutions of 4 and of 20 samples of its variables (one at a
    time and in blocks)."""

    def __init__(self, scale):
        self.m, self.xs = cubic_model(scaled(250, scale ** (1 / 3)))
        self.h = self.m.objective
        self.few = samples_of(self.m.environment, 4)
        self.blocks = samples_of(self.m.environment, 20)

    def state(self):
        return self.m.num_constraints, spots(self.h, self.xs)


class CubicPair:
    """Two large higher-order expressions of 200^3 (8 * 10**6) cubic terms each over one
    environment: a model's objective `a` and the left side `b` of its one constraint."""

    def __init__(self, scale):
        n = scaled(200, scale ** (1 / 3))
        env = _ov.PyEnvironment()
        xs = [_ov.PyVariable(f"x{i}", V.Binary, env=env) for i in range(6 * n)]
        sums = [_ov.quicksum(xs[k * n + i] for i in range(n)) for k in range(6)]
        self.m = _ov.PyModel("p", _ov.PySense.Min, env)
        self.m.set_objective(sums[0] * sums[1] * sums[2])
        self.m.add_constraint(sums[3] * sums[4] * sums[5] <= 1, "c")
        self.a = self.m.objective
        self.b = self.m.constraints["c"].lhs
        self.xs = xs
        self.sample = samples_of(env, 1)[0].sample

    def state(self):
        half = len(self.xs) // 2
        return (self.m.num_constraints, spots(self.a, self.xs[:half]),
                spots(self.b, self.xs[half:]))


class Wide:
    """One huge linear expression: a model's objective over 3 * 10**6 integers, a dict of a value
    for each of them, and the list of them."""

    def __init__(self, scale):
        n = scaled(3_000_000, scale)
        self.m = _ov.PyModel("w", _ov.PySense.Min, _ov.PyEnvironment())
        self.xs = list(self.m.add_variables("x", n, V.Integer, 0, 10))
        self.m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(self.xs)))
        self.e = self.m.objective
        self.sample = {x.name: float(i % 3) for i, x in enumerate(self.xs)}

    def state(self):
        return self.m.num_variables, spots(self.e, self.xs), len(self.sample), len(self.xs)


class Quadratic:
    """One huge quadratic store over 2 * 10**6 binaries, a model's objective: one row of every
    pair (q0, q_i) and a chain of one entry a row (q_i, q_{i+1}); the same in a copy of the model
    (another environment)."""

    def __init__(self, scale):
        n = scaled(2_000_000, scale)
        rows = np.concatenate([np.zeros(n - 1), np.arange(1, n - 1)]).astype(np.uint64)
        cols = np.concatenate([np.arange(1, n), np.arange(2, n)]).astype(np.uint64)
        self.m = _ov.PyBqmTranslator.to_ov(
            [f"q{i}" for i in range(n)], V.Binary, 0.0, np.ones(n),
            np.arange(n, dtype=np.uint64), np.arange(1, len(rows) + 1, dtype=np.float64), rows,
            cols, "q")
        self.q = self.m.objective
        self.copy = self.m.deep_clone()
        self.picks = [1 + k * (n - 3) // 8 for k in range(9)]

    def state(self):
        # Entries of the long row (q0, q_k) and of the chain (q_k, q_k+1).
        out = []
        for m in (self.m, self.copy):
            q = m.get_variable
            e = m.objective
            out.append([(e.get_quadratic(q("q0"), q(f"q{k}")),
                         e.get_quadratic(q(f"q{k}"), q(f"q{k + 1}"))) for k in self.picks])
        return out


class Items:
    """Many small items that fill all three stores: 1.5 * 10**6 copies of q = x y z + 2 x y + 3 z
    and 3 * 10**5 of a constraint on it."""

    def __init__(self, scale):
        self.env = _ov.PyEnvironment()
        x, y, z = (_ov.PyVariable(name, V.Binary, env=self.env) for name in "xyz")
        self.q = x * y * z + 2 * x * y + 3 * z
        self.exprs = [self.q] * scaled(1_500_000, scale)
        self.constraints = [self.q <= 1] * scaled(300_000, scale)

    def added_to_model(self):
        # The model and the names are the result: a stopped call frees the copies it added, as
        # freeing the model does.
        m = _ov.PyModel("i", _ov.PySense.Min, self.env)
        return m, m.add_constraints(self.constraints, "c")

    def added_to_collection(self):
        c = _ov.PyConstraintCollection()
        return c, c.add_constraints(self.constraints, "c")

    def state(self):
        return self.q.encode(False), len(self.exprs), len(self.constraints)


def row(name, fixture, call):
    return Row(name, fixture, call, INPUTS[fixture].state)


INPUTS = {"cubic": Cubic, "cubic_pair": CubicPair, "wide": Wide, "quadratic": Quadratic,
          "items": Items}


ROWS = [
    # One huge higher-order expression, a model's objective.
    row("PyExpression.deep_clone_many (one cubic)", "cubic",
        lambda c: _ov.PyExpression.deep_clone_many([c.h])),
    row("PyModel.deep_clone (cubic objective)", "cubic", lambda c: c.m.deep_clone()),
    row("-PyExpression (cubic)", "cubic", lambda c: -c.h),
    row("PyExpression * number (cubic)", "cubic", lambda c: c.h * 2.0),
    row("PyExpression.evaluate (cubic, blocks of samples)", "cubic",
        lambda c: c.h.evaluate(c.blocks)),
    row("PyModel.evaluate (cubic, single samples)", "cubic", lambda c: c.m.evaluate(c.few)),
    # Two large higher-order expressions.
    row("PyExpression.deep_clone_many (two cubic)", "cubic_pair",
        lambda p: _ov.PyExpression.deep_clone_many([p.a, p.b])),
    row("PyModel.deep_clone (cubic objective and constraint)", "cubic_pair",
        lambda p: p.m.deep_clone()),
    row("PyModel.violated_constraints (cubic constraint)", "cubic_pair",
        lambda p: p.m.violated_constraints(p.sample)),
    # One huge linear expression, a dict and a list over its variables.
    row("PyExpression.evaluate_sample (dict)", "wide", lambda w: w.e.evaluate_sample(w.sample)),
    row("PyExpression.separate (list)", "wide", lambda w: w.e.separate(w.xs)),
    row("PyExpression.substitute (linear replacement)", "wide",
        lambda w: w.e.substitute(w.xs[0], w.e)),
    # Quadratic stores of one long row and of many short ones.
    row("PyExpression + PyExpression (quadratic)", "quadratic", lambda q: q.q + q.q),
    row("PyExpression.quadratic_items (quadratic)", "quadratic", lambda q: q.q.quadratic_items()),
    row("PyExpression.equal_contents (quadratic)", "quadratic",
        lambda q: q.q.equal_contents(q.copy.objective)),
    row("str(PyExpression) (quadratic)", "quadratic", lambda q: str(q.q)),
    # Many small items.
    row("PyExpression.deep_clone_many (small items)", "items",
        lambda i: _ov.PyExpression.deep_clone_many(i.exprs)),
    row("quicksum (small items)", "items", lambda i: _ov.quicksum(i.exprs)),
    row("PyModel.add_constraints (small items)", "items", Items.added_to_model),
    row("PyConstraintCollection.add_constraints (small items)", "items",
        Items.added_to_collection),
]

# The scale of each input in the tests: higher-order stores above 2**20 terms (a smaller one is
# copied whole).
TEST_SCALES = {"cubic": 1 / 8, "cubic_pair": 1 / 4, "wide": 1 / 16, "quadratic": 1 / 16,
               "items": 1 / 16}
# The scale of a row's input in the benchmark, where not 1: where its call runs for about
# 1.4 s here, within the 5 GB of the largest input.
BENCH_SCALES = {
    "PyExpression.deep_clone_many (one cubic)": 2,
    "PyModel.deep_clone (cubic objective)": 2,
    "-PyExpression (cubic)": 2,
    "PyExpression * number (cubic)": 2,
    "PyExpression.evaluate (cubic, blocks of samples)": 1.5,
    "PyExpression.deep_clone_many (two cubic)": 2,
    "PyModel.deep_clone (cubic objective and constraint)": 2,
    "PyModel.violated_constraints (cubic constraint)": 2,
    "PyExpression.evaluate_sample (dict)": 3,
    "PyExpression.separate (list)": 4,
    "PyExpression.substitute (linear replacement)": 4,
    "PyExpression + PyExpression (quadratic)": 3,
    "PyExpression.quadratic_items (quadratic)": 2,
    "PyExpression.deep_clone_many (small items)": 2,
    "quicksum (small items)": 8,
    "PyModel.add_constraints (small items)": 6,
    "PyConstraintCollection.add_constraints (small items)": 6,
}

# Rows whose call runs for less than a second in the benchmark: a larger input would take more
# memory than the largest input (5 GB).
SHORT = {
    "PyExpression.separate (list)":
        "its input at 4 times its size takes 3.8 GB",
    "PyExpression.substitute (linear replacement)":
        "its input at 4 times its size takes 4.4 GB",
}

TABLE = Table("shapes_expr", INPUTS, ROWS, TEST_SCALES, BENCH_SCALES, SHORT)
