"""Ctrl-C during long single calls over the items of an expression, a model or a solution, and
during products of expressions that make many higher-order terms: a real SIGINT sent by another
process a quarter into the call stops it with KeyboardInterrupt itself well before the call would
have ended, and leaves the inputs as they were.

Each row first runs its call to the end to learn its length, so the bound scales with the machine
(and with AddressSanitizer): a call that never polls answers only when it ends, three quarters of
its length after the signal."""

import os
import sys
import time

import numpy as np
import pytest

from orvela import _ov

# The sender of the Ctrl-C benchmarks: a process of its own that sends SIGINT to this one.
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench", "python"))
from ctrl_c import Sender  # noqa: E402


@pytest.fixture(scope="module")
def sender():
    with Sender() as s:
        yield s


@pytest.fixture(scope="module")
def quadratic():
    # 10**6 products of two sums over 1000 variables each, twice.
    n = 1000
    env = _ov.PyEnvironment()
    xs = [_ov.PyVariable(f"x{i}", _ov.PyVtype.Binary, env=env) for i in range(2 * n)]
    a = _ov.quicksum((i % 7 + 1) * xs[i] for i in range(n))
    b = _ov.quicksum((i % 5 + 1) * xs[n + i] for i in range(n))
    return a * b, a * b


@pytest.fixture(scope="module")
def cubic():
    # 64**3 products of three sums.
    n = 64
    env = _ov.PyEnvironment()
    xs = [_ov.PyVariable(f"x{i}", _ov.PyVtype.Binary, env=env) for i in range(3 * n)]
    sums = [_ov.quicksum(xs[k * n + i] for i in range(n)) for k in range(3)]
    return sums[0] * sums[1] * sums[2]


@pytest.fixture(scope="module")
def model():
    # 5 * 10**5 integers in an objective, 10**5 constraints of two terms, and a deep copy.
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    xs = m.add_variables("x", 500_000, _ov.PyVtype.Integer, 0, 10)
    m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)))
    m.add_constraints([xs[k] + 2 * xs[k + 1] <= 5 for k in range(100_000)], "c")
    return m, m.deep_clone()


@pytest.fixture(scope="module")
def evaluated():
    # 6 * 10**4 samples of 24 binaries with 400 constraint results each.
    m = _ov.PyModel("s", _ov.PySense.Min, _ov.PyEnvironment())
    zs = m.add_variables("z", 24, _ov.PyVtype.Binary)
    m.set_objective(_ov.quicksum((i % 5 + 1) * z for i, z in enumerate(zs)))
    m.add_constraints([zs[k % 24] + zs[(7 * k + 1) % 24] <= 1 for k in range(400)], "c")
    data = np.random.default_rng(1).integers(0, 2, (60_000, 24)).astype(np.float64)
    return _ov.PySolution.from_arrays(data, None, None, m, None, None, None, None, None)


@pytest.fixture(scope="module")
def repeated():
    # 6 * 10**5 distinct samples of 40 binaries, of which 16 are kept: 2**16 distinct samples,
    # each about 9 times.
    env = _ov.PyEnvironment()
    for i in range(40):
        _ov.PyVariable(f"z{i}", _ov.PyVtype.Binary, env=env)
    data = np.random.default_rng(2).integers(0, 2, (600_000, 40)).astype(np.float64)
    s = _ov.PySolution.from_arrays(data, None, env, None, None, None, None, None, None)
    s.remove_vars([f"z{i}" for i in range(16, 40)])
    return s


class Factors:
    """ab, the product of two sums of n Real variables each (n^2 quadratic terms), and b, the
    second sum; `target` is the copy of ab that the last in-place product multiplied."""

    def __init__(self, n):
        env = _ov.PyEnvironment()
        xs = [_ov.PyVariable(f"x{i}", _ov.PyVtype.Real, env=env) for i in range(2 * n)]
        a = _ov.quicksum((i + 1) * xs[i] for i in range(n))
        self.b = _ov.quicksum((i + 2) * xs[n + i] for i in range(n))
        self.ab = a * self.b
        self.target = self.ab + 0


@pytest.fixture(scope="module")
def factors():
    # ab * b makes 80**3 cubic products, half of them distinct terms.
    return Factors(80)


@pytest.fixture(scope="module")
def square_factors():
    # ab * ab makes 24**4 quartic products.
    return Factors(24)


def multiply_in_place(f):
    f.target = f.ab + 0
    f.target *= f.b


def factors_state(f):
    return f.ab.encode(False), f.b.encode(False), f.target.encode(False)


def solution_state(s):
    obj = s.obj_values
    return len(s), s.variable_names, s.counts.tobytes(), obj is None or obj.tobytes(), str(s)


def model_state(pair):
    m = pair[0]
    return m.num_variables, m.num_constraints, str(m.objective.get_linear(m.get_variable("x7")))


def expression_state(e):
    return e.encode(False)


STATES = {
    "quadratic": lambda pair: expression_state(pair[0]),
    "cubic": expression_state,
    "model": model_state,
    "model_bytes": bytes,
    "evaluated": solution_state,
    "solution_bytes": bytes,
    "repeated": solution_state,
    "factors": factors_state,
    "square_factors": factors_state,
}


@pytest.fixture(scope="module")
def model_bytes(model):
    return model[0].encode()


@pytest.fixture(scope="module")
def solution_bytes(evaluated):
    return evaluated.encode()


def row(name, fixture, call):
    return pytest.param(fixture, call, id=name)


class CloneSources:
    """`[e] * n` for a three-term e over 200,000 variables: every item is copied into the new
    environment."""

    def __init__(self):
        self.env = _ov.PyEnvironment()
        xs = [_ov.PyVariable(f"x{i}", _ov.PyVtype.Binary, env=self.env) for i in range(200_000)]
        self.e = xs[0] + 2 * xs[100_000] + 3 * xs[-1]
        self.exprs = [self.e] * 1_500_000


@pytest.fixture(scope="module")
def clone_sources():
    return CloneSources()


class ColumnRemovals:
    """Solutions of 600,000 columns of two samples, removed front to back by name; each call
    takes the next one, made before the call."""

    def __init__(self, copies):
        env = _ov.PyEnvironment()
        columns = 600_000
        data = np.random.default_rng(5).integers(0, 2, (2, columns)).astype(np.float64)
        names = [f"z{i}" for i in range(columns)]
        for name in names:
            _ov.PyVariable(name, _ov.PyVtype.Binary, env=env)
        self.names, self.values = names, data
        self.fresh = [_ov.PySolution.from_arrays(data, None, env, None, None, None, None, None,
                                                 None) for _ in range(copies)]
        self.used = []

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


@pytest.fixture(scope="module")
def column_removals():
    return ColumnRemovals(2)


@pytest.fixture(scope="module")
def integer_record():
    # 10**5 integers through integer-to-binary, and 10 samples over their binaries.
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    xs = m.add_variables("x", 100_000, _ov.PyVtype.Integer, 0, 10)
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


ROWS = [
    row("PyExpression.quadratic_items", "quadratic", lambda p: p[0].quadratic_items()),
    row("str(PyExpression)", "quadratic", lambda p: str(p[0])),
    row("PyExpression.items", "quadratic", lambda p: p[0].items()),
    row("PyExpression.equal_contents", "quadratic", lambda p: p[0].equal_contents(p[1])),
    row("PyExpression.higher_order_items", "cubic", lambda h: h.higher_order_items()),
    row("PyExpression * PyExpression (cubic terms)", "factors", lambda f: f.ab * f.b),
    row("PyExpression *= PyExpression (cubic terms)", "factors", multiply_in_place),
    row("PyExpression * PyExpression (quartic terms)", "square_factors", lambda f: f.ab * f.ab),
    row("PyModel.encode", "model", lambda p: p[0].encode()),
    row("PyModel.decode", "model_bytes", _ov.PyModel.decode),
    row("PyModel.equal_contents", "model", lambda p: p[0].equal_contents(p[1])),
    row("PySolution.encode", "evaluated", lambda s: s.encode()),
    row("PySolution.decode", "solution_bytes", _ov.PySolution.decode),
    row("PySolution.aggregate", "repeated", lambda s: s.aggregate()),
    row("repr(PySolution)", "repeated", repr),
    row("PyExpression.deep_clone_many", "clone_sources",
        lambda c: _ov.PyExpression.deep_clone_many(c.exprs)),
    row("PySolution.remove_vars", "column_removals", ColumnRemovals.remove),
    row("PyPassManager.backwards", "integer_record", lambda r: r[0].backwards(r[2], r[1])),
]


@pytest.mark.parametrize("fixture, call", ROWS)
def test_ctrl_c_stops_a_long_call_soon_and_leaves_its_inputs(request, sender, fixture, call):
    value = request.getfixturevalue(fixture)
    before = STATES[fixture](value)
    start = time.perf_counter()
    call(value)
    whole = time.perf_counter() - start
    latency = sender.latency(lambda: call(value), whole / 4)
    assert latency is not None, f"the call ended before the signal ({whole:.2f} s)"
    assert latency < whole / 2, f"{latency:.3f} s after the signal, of a call of {whole:.2f} s"
    assert STATES[fixture](value) == before
