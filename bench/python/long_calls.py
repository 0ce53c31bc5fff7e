"""Long single calls over the items of a solution, a model or an expression: the encoding and
merging of 10^6 samples of 50 binaries (with 25 constraint results each), the comparison by
content and the encoding of a model of 10^6 integers and 2*10^5 constraints, and the quadratic
items and text of an expression of 4*10^6 products. And the calls whose stop once waited for
their end: quicksum of 200 expressions of 90,000 quadratic terms (alone and into `start`),
from_dicts of 10^6 samples of 10 variables, add_constraints of 10^6 constraints, the BQM export
of 12.5*10^6 quadratic terms and import of 18*10^6 pairs, the QUBO export and import at n =
8,000 and its matrix, e + e and e += e of 9*10^6 quadratic terms, a copy of 2.7*10^6 cubic terms
(x + h), evaluate_sample and violated_constraints of a model of 1.5*10^6 variables and 3*10^5
constraints, and the text and variables of an environment of 4*10^6 variables. The goal is a
latency within 0.1 s for text and I/O and 0.3 s for everything else. `.run` is the time of one
call; `.ctrl_c_latency` the worst time from a real SIGINT (sent by another process at nine points
of the call) to the KeyboardInterrupt, the size column counting the points that interrupted the
call.

`python long_calls.py --calls NAME COUNT SCALE` builds NAME's input with every size times SCALE and
runs the call COUNT times, printing nothing: under `valgrind --tool=callgrind`, the instructions
of COUNT = 2 less those of COUNT = 1 are one call's."""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
from ctrl_c import worst_latency  # noqa: E402
from expression_sums import sums_of  # noqa: E402
from harness import main, report, time_best, workload  # noqa: E402

from orvela import _ov  # noqa: E402

POINTS = 9


def solution(scale):
    samples, columns, constraints = int(1_000_000 * scale), 50, 25
    model = _ov.PyModel("s", _ov.PySense.Min, _ov.PyEnvironment())
    zs = model.add_variables("z", columns, _ov.PyVtype.Binary)
    model.set_objective(_ov.quicksum((i % 5 + 1) * z for i, z in enumerate(zs)))
    model.add_constraints([zs[2 * k] + zs[2 * k + 1] <= 1 for k in range(constraints)], "c")
    data = np.random.default_rng(1).integers(0, 2, (samples, columns)).astype(np.float64)
    half = samples // 2
    data[half : 2 * half] = data[:half]  # the second half repeats the first
    s = _ov.PySolution.from_arrays(data, None, None, model, None, None, None, None, None)
    return f"{samples}x{columns}", s


def model(scale):
    variables, constraints = int(1_000_000 * scale), int(200_000 * scale)
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    xs = m.add_variables("x", variables, _ov.PyVtype.Integer, 0, 10)
    m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)))
    m.add_constraints([xs[k] + 2 * xs[k + 1] <= 5 for k in range(constraints)], "c")
    return f"{variables} integers", m


def products(scale):
    n = int(2000 * scale ** 0.5)
    env, xs, a, b = sums_of(n)
    return f"{n * n} products", a * b


def quicksum_expressions(scale):
    env, xs, a, b = sums_of(int(300 * scale ** 0.5))
    e = a * b
    return "200 x 90,000 terms", lambda: _ov.quicksum([e] * 200)


def quicksum_into_start(scale):
    env, xs, a, b = sums_of(int(300 * scale ** 0.5))
    e = a * b
    start = a + 0
    return "200 x 90,000 terms", lambda: _ov.quicksum([e] * 200, start=start)


def from_dicts(scale):
    rows, width = int(1_000_000 * scale), 10
    env = _ov.PyEnvironment()
    for i in range(width):
        _ov.PyVariable(f"x{i}", _ov.PyVtype.Binary, env=env)
    data = [{f"x{i}": float((k >> i) & 1) for i in range(width)} for k in range(rows)]
    return f"{rows}x{width}", lambda: _ov.PySolution.from_dicts(data, env, None, None, None, None,
                                                               None, None)


def add_constraints(scale):
    count = int(1_000_000 * scale)
    env = _ov.PyEnvironment()
    xs = [_ov.PyVariable(f"x{i}", _ov.PyVtype.Binary, env=env) for i in range(1000)]
    constraints = [xs[k % 1000] + 2 * xs[(7 * k + 1) % 1000] <= 2 for k in range(count)]

    def call():
        model = _ov.PyModel("m", _ov.PySense.Min, env)
        model.add_constraints(constraints, "c")
        return model

    return f"{count} constraints", call


def binary_model(n):
    env, xs, a, b = sums_of(n)
    model = _ov.PyModel("q", _ov.PySense.Min, env)
    model.set_objective(a * b)
    return model


def bqm_from_ov(scale):
    n = int(3536 * scale ** 0.5)
    model = binary_model(n)
    return f"{n * n} terms", lambda: _ov.PyBqmTranslator.from_ov(model)


def bqm_to_ov(scale):
    n = int(4243 * scale ** 0.5)
    offset, linear, quadratic, rows, cols, vtype, names = _ov.PyBqmTranslator.from_ov(
        binary_model(n))
    args = (names, vtype, offset, np.array(linear), np.arange(len(linear), dtype=np.uint64),
            np.array(quadratic), np.array(rows, dtype=np.uint64), np.array(cols, dtype=np.uint64),
            "b")
    del linear, quadratic, rows, cols
    return f"{n * n} pairs", lambda: _ov.PyBqmTranslator.to_ov(*args)


def qubo_from_ov(scale):
    n = int(4000 * scale ** 0.5)
    model = binary_model(n)
    return f"n={2 * n}", lambda: _ov.PyQuboTranslator.from_ov(model)


def qubo_matrix(scale):
    n = int(4000 * scale ** 0.5)
    qubo = _ov.PyQuboTranslator.from_ov(binary_model(n))
    return f"n={2 * n}", lambda: qubo.matrix


def qubo_to_ov(scale):
    n = int(8000 * scale ** 0.5)
    matrix = np.random.default_rng(6).random((n, n))
    return f"n={n}", lambda: _ov.PyQuboTranslator.to_ov(matrix, None, None, None, None)


def expression_sum(scale):
    env, xs, a, b = sums_of(int(3000 * scale ** 0.5), _ov.PyVtype.Real)
    e = a * b
    return "9M terms", lambda: e + e


def expression_add_in_place(scale):
    env, xs, a, b = sums_of(int(3000 * scale ** 0.5), _ov.PyVtype.Real)
    e = a * b
    target = e + 0

    def call():
        nonlocal target
        target += e

    return "9M terms", call


def expression_copy(scale):
    n = int(140 * scale ** (1 / 3))
    env = _ov.PyEnvironment()
    xs = [_ov.PyVariable(f"x{i}", _ov.PyVtype.Binary, env=env) for i in range(3 * n)]
    parts = [_ov.quicksum(xs[k * n + i] for i in range(n)) for k in range(3)]
    h = parts[0] * parts[1] * parts[2]
    return f"{n ** 3} cubic terms", lambda: xs[0] + h


def large_model(scale):
    variables, constraints = int(1_500_000 * scale), int(300_000 * scale)
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    xs = m.add_variables("x", variables, _ov.PyVtype.Integer, 0, 10)
    m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)))
    m.add_constraints([xs[k] + 2 * xs[k + 1] <= 5 for k in range(constraints)], "c")
    ones = np.ones((1, variables))
    solution = _ov.PySolution.from_arrays(ones, None, m.environment, None, None, None, None, None,
                                          None)
    return f"{variables} integers", m, solution[0].sample


def model_evaluate_sample(scale):
    size, m, sample = large_model(scale)
    return size, lambda: m.evaluate_sample(sample)


def model_violated_constraints(scale):
    size, m, sample = large_model(scale)
    return size, lambda: m.violated_constraints(sample)


def environment(scale):
    count = int(4_000_000 * scale)
    env = _ov.PyEnvironment()
    _ov.PyModel("m", _ov.PySense.Min, env).add_variables("x", count, _ov.PyVtype.Binary)
    return f"{count} variables", env


def environment_text(scale):
    size, env = environment(scale)
    return size, lambda: str(env)


def environment_variables(scale):
    size, env = environment(scale)
    return size, lambda: env.variables()


def solution_encode(scale):
    size, s = solution(scale)
    return size, lambda: s.encode()


def solution_aggregate(scale):
    size, s = solution(scale)
    return size, lambda: s.aggregate()


def model_equal_contents(scale):
    size, m = model(scale)
    other = m.deep_clone()
    return size, lambda: m.equal_contents(other)


def model_encode(scale):
    size, m = model(scale)
    return size, lambda: m.encode()


def quadratic_items(scale):
    size, e = products(scale)
    return size, lambda: e.quadratic_items()


def expression_text(scale):
    size, e = products(scale)
    return size, lambda: str(e)


CALLS = {
    "solution.encode": solution_encode,
    "solution.aggregate": solution_aggregate,
    "model.equal_contents": model_equal_contents,
    "model.encode": model_encode,
    "expression.quadratic_items": quadratic_items,
    "expression.str": expression_text,
    "quicksum.expressions": quicksum_expressions,
    "quicksum.into_start": quicksum_into_start,
    "solution.from_dicts": from_dicts,
    "model.add_constraints": add_constraints,
    "bqm.from_ov": bqm_from_ov,
    "bqm.to_ov": bqm_to_ov,
    "qubo.from_ov": qubo_from_ov,
    "qubo.matrix": qubo_matrix,
    "qubo.to_ov": qubo_to_ov,
    "expression.sum": expression_sum,
    "expression.add_in_place": expression_add_in_place,
    "expression.copy": expression_copy,
    "model.evaluate_sample": model_evaluate_sample,
    "model.violated_constraints": model_violated_constraints,
    "environment.str": environment_text,
    "environment.variables": environment_variables,
}


def timed(make):
    def run(name):
        size, call = make(1.0)
        report(name, size, time_best(3, call), 1)

    return run


def latency(make):
    def run(name):
        size, call = make(1.0)
        # A result is kept until the next call: freeing it is not part of the call.
        kept = []
        whole = time_best(1, lambda: kept.append(call()))
        worst, hits = worst_latency(lambda: kept.append(call()), whole, POINTS, kept.clear)
        report(name, f"{size} {hits}/{POINTS}", worst, 1)

    return run


for _name, _make in CALLS.items():
    workload(f"long_calls.{_name}.run")(timed(_make))
    workload(f"long_calls.{_name}.ctrl_c_latency")(latency(_make))


if __name__ == "__main__":
    if sys.argv[1:2] == ["--calls"]:
        _size, _call = CALLS[sys.argv[2]](float(sys.argv[4]))
        for _ in range(int(sys.argv[3])):
            _call()
    else:
        main()
