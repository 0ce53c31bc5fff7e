"""Per-call cost of the call frame: slots, a no-argument method, fastcall methods and a getter."""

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


@workload("python.frame.lambda_floor")
def lambda_floor(name):
    run_loop(name, lambda: None)


if __name__ == "__main__":
    main()
