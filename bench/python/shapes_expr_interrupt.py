"""Ctrl-C in the calls on expressions, constraints, collections and models at the input shapes of
tests/python/test_ctrl_c_shapes_expr.py, at the table's size and at twice it: one huge
higher-order expression (a model's objective of 250^3 cubic terms, with solutions of 4 and 20
samples), two of 200^3 (a model's objective and constraint, with one sample), one huge linear
expression over 3 * 10^6 integers with a dict and a list over them, one quadratic store of a long
row and a chain over 2 * 10^6 binaries, and 1.5 * 10^6 small items filling all three stores (and
3 * 10^5 constraints on one). `.run` is the time of one call at the table's size;
`.ctrl_c_latency` (and `.x2.ctrl_c_latency` at twice the size) the worst time from a real SIGINT
(sent by another process at ten points of the call, 5 % to 95 %) to the KeyboardInterrupt. The
size column counts the points that interrupted the call and ends with "ok" when every stop came
within 0.3 s, or within the time to free what the call built where that is longer (its result),
and left the inputs as they were; else with "late" or "changed"."""

import gc
import itertools
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
from harness import main, report, time_best, workload  # noqa: E402
from shape_rows import digest, latency_row  # noqa: E402

from orvela import _ov  # noqa: E402

POINTS = 10
V = _ov.PyVtype


def samples_of(env, count):
    """A solution of `count` random samples of every variable of `env`."""
    data = np.random.default_rng(count).integers(0, 2, (count, env.num_variables))
    return _ov.PySolution.from_arrays(data.astype(np.float64), None, env, None, None, None, None,
                                      None, None)


def cubic(scale):
    """A model whose objective is the product of three sums of n binaries, n^3 = scale * 250^3,
    and solutions of 4 and 20 samples of its variables."""
    n = round(250 * scale ** (1 / 3))
    env = _ov.PyEnvironment()
    xs = [_ov.PyVariable(f"h{i}", V.Binary, env=env) for i in range(3 * n)]
    sums = [_ov.quicksum(xs[k * n + i] for i in range(n)) for k in range(3)]
    m = _ov.PyModel("h", _ov.PySense.Min, env)
    m.set_objective(sums[0] * sums[1] * sums[2])
    return f"{n}^3 cubic", m, samples_of(env, 4), samples_of(env, 20)


def cubic_pair(scale):
    """A model whose objective and one constraint are products of three sums of n binaries each,
    n^3 = scale * 200^3, and a sample of its variables."""
    n = round(200 * scale ** (1 / 3))
    env = _ov.PyEnvironment()
    xs = [_ov.PyVariable(f"x{i}", V.Binary, env=env) for i in range(6 * n)]
    sums = [_ov.quicksum(xs[k * n + i] for i in range(n)) for k in range(6)]
    m = _ov.PyModel("p", _ov.PySense.Min, env)
    m.set_objective(sums[0] * sums[1] * sums[2])
    m.add_constraint(sums[3] * sums[4] * sums[5] <= 1, "c")
    return f"2 x {n}^3 cubic", m, samples_of(env, 1)[0].sample


def wide(scale):
    """A model's linear objective over scale * 3 * 10^6 integers, a dict of a value for each, and
    the list of them."""
    n = int(3_000_000 * scale)
    m = _ov.PyModel("w", _ov.PySense.Min, _ov.PyEnvironment())
    xs = list(m.add_variables("x", n, V.Integer, 0, 10))
    m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)))
    sample = {x.name: float(i % 3) for i, x in enumerate(xs)}
    return f"{n} linear", m, xs, sample


def quadratic(scale):
    """A binary model over scale * 2 * 10^6 variables whose objective holds the row (q0, q_i)
    and the chain (q_i, q_i+1), and a copy of it."""
    n = int(2_000_000 * scale)
    rows = np.concatenate([np.zeros(n - 1), np.arange(1, n - 1)]).astype(np.uint64)
    cols = np.concatenate([np.arange(1, n), np.arange(2, n)]).astype(np.uint64)
    m = _ov.PyBqmTranslator.to_ov(
        [f"q{i}" for i in range(n)], V.Binary, 0.0, np.ones(n), np.arange(n, dtype=np.uint64),
        np.arange(1, len(rows) + 1, dtype=np.float64), rows, cols, "q")
    return f"{len(rows)} quadratic", m, m.deep_clone()


def items(scale):
    """scale * 1.5 * 10^6 copies of q = x y z + 2 x y + 3 z and scale * 3 * 10^5 of a
    constraint on it."""
    env = _ov.PyEnvironment()
    x, y, z = (_ov.PyVariable(name, V.Binary, env=env) for name in "xyz")
    q = x * y * z + 2 * x * y + 3 * z
    n, k = int(1_500_000 * scale), int(300_000 * scale)
    return f"{n} items {k} rows", env, q, [q] * n, [q <= 1] * k


_last = {}


def shape(build, scale):
    """`build(scale)`, kept for the next workloads of the same shape (only one is kept)."""
    key = (build, scale)
    if key not in _last:
        _last.clear()
        gc.collect()
        _last[key] = build(scale)
    return _last[key]


# Each maker gives (size, call, state, prepare): `state()` reads the inputs (a digest of the
# whole of them), `prepare()` runs before each call, outside the measured time.


def one_cubic(call):
    def make(scale):
        size, m, few, blocks = shape(cubic, scale)
        h = m.objective
        return size, lambda: call(m, h, few, blocks), lambda: digest(h.encode(False)), None

    return make


def two_cubic(call):
    def make(scale):
        size, m, sample = shape(cubic_pair, scale)
        a, b = m.objective, m.constraints["c"].lhs
        return (size, lambda: call(m, a, b, sample),
                lambda: digest(a.encode(False), b.encode(False)), None)

    return make


def linear(call):
    def make(scale):
        size, m, xs, sample = shape(wide, scale)
        e = m.objective
        return (size, lambda: call(e, xs, sample),
                lambda: digest(e.encode(False), len(xs), len(sample)), None)

    return make


def quadratic_call(call):
    def make(scale):
        size, m, copy = shape(quadratic, scale)
        q = m.objective
        return (size, lambda: call(q, m, copy),
                lambda: digest(q.encode(False), copy.objective.encode(False)), None)

    return make


def small_items(call):
    def make(scale):
        size, env, q, exprs, constraints = shape(items, scale)
        names = itertools.count()
        return (size, lambda: call(env, exprs, constraints, next(names)),
                lambda: digest(q.encode(False), len(exprs), len(constraints)), None)

    return make


def added(holder, constraints, k):
    # The holder is the result: freeing it frees the copies a stopped call frees.
    holder.add_constraints(constraints, f"c{k}")
    return holder


CALLS = {
    "deep_clone_many_one_cubic": one_cubic(
        lambda m, h, few, blocks: _ov.PyExpression.deep_clone_many([h])),
    "model_deep_clone_cubic": one_cubic(lambda m, h, few, blocks: m.deep_clone()),
    "neg_cubic": one_cubic(lambda m, h, few, blocks: -h),
    "times_number_cubic": one_cubic(lambda m, h, few, blocks: h * 2.0),
    "evaluate_blocks_cubic": one_cubic(lambda m, h, few, blocks: h.evaluate(blocks)),
    "model_evaluate_single_cubic": one_cubic(lambda m, h, few, blocks: m.evaluate(few)),
    "deep_clone_many_two_cubic": two_cubic(
        lambda m, a, b, s: _ov.PyExpression.deep_clone_many([a, b])),
    "model_deep_clone_two_cubic": two_cubic(lambda m, a, b, s: m.deep_clone()),
    "violated_constraints_cubic": two_cubic(lambda m, a, b, s: m.violated_constraints(s)),
    "deep_clone_many_linear": linear(lambda e, xs, s: _ov.PyExpression.deep_clone_many([e])),
    "sub_linear": linear(lambda e, xs, s: e - e),
    "evaluate_sample_dict": linear(lambda e, xs, s: e.evaluate_sample(s)),
    "separate_list": linear(lambda e, xs, s: e.separate(xs)),
    "substitute_linear": linear(lambda e, xs, s: e.substitute(xs[0], e)),
    "add_quadratic": quadratic_call(lambda q, m, c: q + q),
    "quadratic_items": quadratic_call(lambda q, m, c: q.quadratic_items()),
    "equal_contents_quadratic": quadratic_call(lambda q, m, c: q.equal_contents(c.objective)),
    "str_quadratic": quadratic_call(lambda q, m, c: str(q)),
    "deep_clone_many_items": small_items(
        lambda env, exprs, cs, k: _ov.PyExpression.deep_clone_many(exprs)),
    "quicksum_items": small_items(lambda env, exprs, cs, k: _ov.quicksum(exprs)),
    "model_add_constraints_items": small_items(
        lambda env, exprs, cs, k: added(_ov.PyModel("i", _ov.PySense.Min, env), cs, k)),
    "collection_add_constraints_items": small_items(
        lambda env, exprs, cs, k: added(_ov.PyConstraintCollection(), cs, k)),
}


def timed(make):
    def run(name):
        size, call, state, prepare = make(1.0)
        if prepare is not None:
            prepare()
        report(name, size, time_best(1, call), 1)

    return run


def latency(make, scale):
    def run(name):
        size, call, state, prepare = make(scale)
        latency_row(name, size, call, state, POINTS, call, prepare)

    return run


# Grouped by shape, each size once: a shape is built once for the calls that read it.
for _names in itertools.groupby(CALLS, key=lambda name: CALLS[name].__qualname__.split(".")[0]):
    _group = list(_names[1])
    for _name in _group:
        workload(f"shapes_expr.{_name}.run")(timed(CALLS[_name]))
        workload(f"shapes_expr.{_name}.ctrl_c_latency")(latency(CALLS[_name], 1.0))
    for _name in _group:
        workload(f"shapes_expr.{_name}.x2.ctrl_c_latency")(latency(CALLS[_name], 2.0))


if __name__ == "__main__":
    main()
