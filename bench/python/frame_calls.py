"""Per-call cost of the call frame: slots, no-argument and fastcall methods, getters and a module
function."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import main, report, time_best, workload  # noqa: E402

from orvela import _ov  # noqa: E402

N = 1_000_000


def run_loop(name, body):
    def run():
        for _ in range(N):
            body()

    report(name, f"{N}", time_best(3, run), N)


@workload("python.frame.enum_int")
def enum_int(name):
    value = _ov.PyVtype.Real
    run_loop(name, lambda: int(value))


@workload("python.frame.enum_eq_int")
def enum_eq_int(name):
    value = _ov.PySense.Max
    run_loop(name, lambda: value == 1)


@workload("python.frame.to_capsule")
def to_capsule(name):
    value = _ov.PyComparator.Ge
    run_loop(name, value._to_capsule)


@workload("python.frame.capsule_round_trip")
def capsule_round_trip(name):
    from_capsule = _ov.PySense._from_capsule
    text = _ov.PySense.Max._to_capsule()
    run_loop(name, lambda: from_capsule(text))


@workload("python.frame.capsule_round_trip_keyword")
def capsule_round_trip_keyword(name):
    from_capsule = _ov.PySense._from_capsule
    text = _ov.PySense.Max._to_capsule()
    run_loop(name, lambda: from_capsule(capsule=text))


def small_model():
    env = _ov.PyEnvironment()
    model = _ov.PyModel("m", _ov.PySense.Min, env)
    model.add_variable("x")
    return model


@workload("python.frame.model_getter")
def model_getter(name):
    model = small_model()
    run_loop(name, lambda: model.num_variables)


@workload("python.frame.model_fastcall")
def model_fastcall(name):
    get_variable = small_model().get_variable
    run_loop(name, lambda: get_variable("x"))


def variables(count=2):
    env = _ov.PyEnvironment()
    return env, [_ov.PyVariable(f"x{i}", _ov.PyVtype.Binary, env=env) for i in range(count)]


@workload("python.frame.variable_add")
def variable_add(name):
    _, (x, y) = variables()
    run_loop(name, lambda: x + y)


@workload("python.frame.expression_add_number")
def expression_add_number(name):
    _, (x, y) = variables()
    e = x + y
    run_loop(name, lambda: e + 1.5)


@workload("python.frame.expression_getter")
def expression_getter(name):
    _, (x, y) = variables()
    e = 2.0 * x + y
    run_loop(name, lambda: e.num_variables)


@workload("python.frame.expression_noargs")
def expression_noargs(name):
    _, (x, y) = variables()
    e = 2.0 * x + y
    run_loop(name, e.degree)


@workload("python.frame.expression_fastcall")
def expression_fastcall(name):
    _, (x, y) = variables()
    e = 2.0 * x + y
    get_linear = e.get_linear
    run_loop(name, lambda: get_linear(x))


@workload("python.frame.expression_inplace_add")
def expression_inplace_add(name):
    _, (x, y) = variables()
    e = x + y

    def body():
        nonlocal e
        e += 1.0

    run_loop(name, body)


@workload("python.frame.variable_name")
def variable_name(name):
    _, (x, _y) = variables()
    run_loop(name, lambda: x.name)


@workload("python.frame.quicksum_small")
def quicksum_small(name):
    _, xs = variables(4)
    run_loop(name, lambda: _ov.quicksum(xs))


@workload("python.frame.lambda_floor")
def lambda_floor(name):
    run_loop(name, lambda: None)


if __name__ == "__main__":
    main()
