"""Calls whose cost once grew as the product of two sizes, each at three sizes, reported per
item (per column or integer): a cost linear in the size keeps its figure as the size doubles, a
product of two sizes doubles it.

- deep_clone_many of 20,000 expressions over 1,000, 10,000 and 100,000 variables, per call: each
  item was compared with the first one's environment variable by variable, so the call grew
  tenfold with the variables; now the items decide it;
- remove_vars of every column of a solution, front to back and back to front, and remove_var of
  each column one by one (per column: a removal shifted the columns after it);
- add_vars of new columns and of columns that replace stored ones (per column);
- PyConstraintCollection.remove of every constraint of a model, front to back and back to
  front (per constraint: a removal shifted the constraints after it);
- PyPassManager.backwards through integer-to-binary (per integer; 10 samples).

`.ctrl_c_latency` rows give the worst time from a real SIGINT (sent by another process at nine
points of the largest call) to the KeyboardInterrupt, the size column counting the points that
interrupted it."""

import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
from ctrl_c import worst_latency  # noqa: E402
from harness import main, report, time_best, workload  # noqa: E402

from orvela import _ov  # noqa: E402

POINTS = 9
EXPRESSIONS = 20_000
CLONE_VARIABLES = [1_000, 10_000, 100_000]
COLUMNS = [10_000, 20_000, 40_000]
INTEGERS = [25_000, 50_000, 100_000]
CONSTRAINTS = [25_000, 50_000, 100_000]
# A call of products of two sizes took seconds at the largest sizes: one run then.
LIMIT = 1.0


def clone_sources(variables):
    env = _ov.PyEnvironment()
    xs = env_variables(env, "x", variables, _ov.PyVtype.Binary)
    return [xs[i % variables] + 2 * xs[(7 * i + 1) % variables] + 3 * xs[(13 * i + 2) % variables]
            for i in range(EXPRESSIONS)]


def env_variables(env, prefix, count, vtype):
    return [_ov.PyVariable(f"{prefix}{i}", vtype, env=env) for i in range(count)]


def wide_solution(columns):
    """A solution of `columns` Binary columns and 2 samples, and its column names in order."""
    env = _ov.PyEnvironment()
    env_variables(env, "z", columns, _ov.PyVtype.Binary)
    data = np.random.default_rng(3).integers(0, 2, (2, columns)).astype(np.float64)
    s = _ov.PySolution.from_arrays(data, None, env, None, None, None, None, None, None)
    return s, s.variable_names


def time_fresh(make, call, repeats=3):
    """Best time of `call(make())` over `repeats` runs, the making not timed; one run when a
    run takes longer than LIMIT."""
    best = float("inf")
    for _ in range(repeats):
        made = make()
        start = time.perf_counter()
        call(made)
        best = min(best, time.perf_counter() - start)
        if best > LIMIT:
            break
    return best


@workload("linear_growth.deep_clone_many")
def deep_clone_many(name):
    for variables in CLONE_VARIABLES:
        exprs = clone_sources(variables)
        seconds = time_best(3, lambda: _ov.PyExpression.deep_clone_many(exprs), LIMIT)
        report(name, f"{EXPRESSIONS}x{variables} vars", seconds, 1)


def removal(order, one_by_one):
    def run(name):
        for columns in COLUMNS:
            def remove(made):
                s, names = made
                names = names if order == "front" else names[::-1]
                if one_by_one:
                    for n in names:
                        s.remove_var(n)
                else:
                    s.remove_vars(names)

            report(name, f"{columns} columns", time_fresh(lambda: wide_solution(columns), remove),
                   columns)

    return run


workload("linear_growth.remove_vars_front_to_back")(removal("front", False))
workload("linear_growth.remove_vars_back_to_front")(removal("back", False))
workload("linear_growth.remove_var_each_front_to_back")(removal("front", True))
workload("linear_growth.remove_var_each_back_to_front")(removal("back", True))


def addition(replacing):
    def run(name):
        for columns in COLUMNS:
            data = [[0.0, 1.0]] * columns

            def make():
                s, names = wide_solution(columns)
                return s, names if replacing else [f"new{i}" for i in range(columns)]

            def add(made):
                s, names = made
                s.add_vars(names, data, None)

            report(name, f"{columns} columns", time_fresh(make, add), columns)

    return run


workload("linear_growth.add_vars_new")(addition(False))
workload("linear_growth.add_vars_replacing")(addition(True))


def constrained_model(constraints):
    """A model of `constraints` small constraints, and their keys in order."""
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    xs = m.add_variables("x", 1_000, _ov.PyVtype.Binary)
    keys = [f"k{i}" for i in range(constraints)]
    m.add_constraints([xs[i % 1_000] + xs[(7 * i + 1) % 1_000] <= 1 for i in range(constraints)],
                      keys)
    return m, keys


def constraint_removal(order):
    def run(name):
        for constraints in CONSTRAINTS:
            def remove(made):
                m, keys = made
                collection = m.constraints
                for key in keys if order == "front" else keys[::-1]:
                    collection.remove(key)

            report(name, f"{constraints} constraints",
                   time_fresh(lambda: constrained_model(constraints), remove), constraints)

    return run


workload("linear_growth.remove_constraints_front_to_back")(constraint_removal("front"))
workload("linear_growth.remove_constraints_back_to_front")(constraint_removal("back"))


def integer_record(integers):
    """A manager of integer-to-binary, its output for `integers` integers in [0, 10], and a
    solution of 10 samples over the binaries."""
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    xs = m.add_variables("x", integers, _ov.PyVtype.Integer, 0, 10)
    m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)))
    pm = _ov.PyPassManager([_ov.PyIntegerToBinaryPass()])
    out = pm.run(m)
    env = out.model.environment
    data = np.random.default_rng(4).integers(0, 2, (10, env.num_variables)).astype(np.float64)
    s = _ov.PySolution.from_arrays(data, None, env, None, None, None, None, None, None)
    return pm, out, s


@workload("linear_growth.backwards_integer_to_binary")
def backwards(name):
    for integers in INTEGERS:
        pm, out, s = integer_record(integers)
        seconds = time_best(3, lambda: pm.backwards(s, out), LIMIT)
        report(name, f"{integers} integers", seconds, integers)


def latency(make):
    def run(name):
        size, call = make()
        # A result is kept until the next call: freeing it is not part of the call.
        kept = []
        whole = time_best(1, lambda: kept.append(call()))
        worst, hits = worst_latency(lambda: kept.append(call()), whole, POINTS, kept.clear)
        report(name, f"{size} {hits}/{POINTS}", worst, 1)

    return run


def clone_call():
    exprs = clone_sources(CLONE_VARIABLES[-1]) * 50
    return f"{len(exprs)} exprs", lambda: _ov.PyExpression.deep_clone_many(exprs)


def backwards_call():
    pm, out, s = integer_record(INTEGERS[-1])
    return f"{INTEGERS[-1]} integers", lambda: pm.backwards(s, out)


workload("linear_growth.deep_clone_many.ctrl_c_latency")(latency(clone_call))
workload("linear_growth.backwards_integer_to_binary.ctrl_c_latency")(latency(backwards_call))


if __name__ == "__main__":
    main()
