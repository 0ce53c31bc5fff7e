"""Long single calls over the items of a solution, a model or an expression: the encoding and
merging of 10^6 samples of 50 binaries (with 25 constraint results each), the comparison by
content and the encoding of a model of 10^6 integers and 2*10^5 constraints, and the quadratic
items and text of an expression of 4*10^6 products. `.run` is the time of one call; `.ctrl_c_latency`
the worst time from a real SIGINT (sent by another process at nine points of the call) to the
KeyboardInterrupt, the size column counting the points that interrupted the call.

`python long_calls.py --calls NAME COUNT SCALE` builds NAME's input with every size times SCALE and
runs the call COUNT times, printing nothing: under `valgrind --tool=callgrind`, the instructions
of COUNT = 2 less those of COUNT = 1 are one call's."""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
from ctrl_c import worst_latency  # noqa: E402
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
    env = _ov.PyEnvironment()
    xs = [_ov.PyVariable(f"x{i}", _ov.PyVtype.Binary, env=env) for i in range(2 * n)]
    a = _ov.quicksum((i % 7 + 1) * xs[i] for i in range(n))
    b = _ov.quicksum((i % 5 + 1) * xs[n + i] for i in range(n))
    return f"{n * n} products", a * b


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
