"""PySolution.from_many: joining solutions over the same variables and sense."""

import numpy as np
import pytest

from orvela import _ov
from helpers import Holder

B, I, R = _ov.PyVtype.Binary, _ov.PyVtype.Integer, _ov.PyVtype.Real
Min, Max = _ov.PySense.Min, _ov.PySense.Max


@pytest.fixture
def xy(env):
    return _ov.PyVariable("x", B, env=env), _ov.PyVariable("y", B, env=env)


def dicts(env, rows, counts=None, energies=None, timing=None, sense=None):
    return _ov.PySolution.from_dicts(rows, env, None, timing, counts, sense, energies, None)


def many(solutions, model=None, tol=None):
    return _ov.PySolution.from_many(solutions, model, tol)


def test_one_input_is_copied_and_evaluated(env, xy):
    x, y = xy
    one = dicts(env, [{"x": 1, "y": 0}])
    copy = many([one])
    assert copy == one and copy is not one
    copy.sense = Max
    assert one.sense is Min
    model = _ov.PyModel("m", Max, env)
    model.objective = x + 3 * y
    evaluated = many([one], model)
    assert list(evaluated.obj_values) == [1.0] and evaluated.sense is Min


def test_no_input_gives_the_empty_solution(env, xy):
    model = _ov.PyModel("m", Max, env)
    empty = many([], model)
    assert len(empty) == 0 and empty.sense is Min and empty.obj_values is None
    assert empty.variable_names == [] and list(empty.counts) == []


def test_joining_rows_columns_and_counts(env, xy):
    first = dicts(env, [{"x": 1, "y": 0}, {"x": 0, "y": 0}], counts=[2, 1], energies=[1.0, 2.0])
    # Columns in the other order, and one sample the first holds already.
    second = _ov.PySolution([{"y": 0, "x": 1}, {"y": 1, "x": 1}], [4, 1], [9.0, 3.0], None, None,
                            None, None, None, None, None, [B, B], None)
    assert second.variable_names == ["y", "x"]
    joined = many((first, second, first))
    assert joined.variable_names == ["x", "y"]
    assert joined.samples.tolist() == [[1, 0], [0, 0], [1, 1]]
    assert list(joined.counts) == [8, 2, 1] and list(joined.raw_energies) == [1.0, 2.0, 3.0]


def test_lists_absent_from_one_input_are_absent(env, xy):
    with_energy = dicts(env, [{"x": 1, "y": 0}], energies=[1.0], timing=_ov.PyTiming(1.0))
    without = dicts(env, [{"x": 0, "y": 0}])
    joined = many([with_energy, without])
    assert joined.raw_energies is None and joined.runtime is None
    model = _ov.PyModel("m", Min, env)
    evaluated = model.evaluate(with_energy)
    joined = many([evaluated, without])
    assert joined.obj_values is None and all(view.feasible is None for view in joined)


def test_timings_add_up(env, xy):
    a = dicts(env, [{"x": 1, "y": 0}], timing=_ov.PyTiming.from_dict({"a": [1.0]}, 1.5))
    b = dicts(env, [{"x": 0, "y": 0}], timing=_ov.PyTiming.from_dict({"b": 2.0, "a": 3.0}, 2.0))
    runtime = many([a, b]).runtime
    assert runtime.total == 3.5 and runtime.get("a") == [1.0, 3.0] and runtime.get("b") == [2.0]
    assert str(runtime) == "Timing(total=3.5, a=4.0, b=2.0)"


def test_empty_column_of_another_kind_joins(env):
    real_env, int_env = _ov.PyEnvironment(), _ov.PyEnvironment()
    _ov.PyVariable("w", R, env=real_env)
    _ov.PyVariable("w", I, env=int_env)
    reals = dicts(real_env, [{"w": 0.5}])
    no_ints = _ov.PySolution.from_arrays(np.zeros((0, 1)), None, int_env, None, None, None, None,
                                         None, None)
    assert many([reals, no_ints]) == reals
    ints = dicts(int_env, [{"w": 2}])
    with pytest.raises(_ov.PySampleColCreationError, match="^invalid data type: integer$"):
        many([reals, ints])


@pytest.mark.parametrize(
    "second, message",
    [("sense", "unsupported operation: solutions with different sense cannot be merged."),
     ("names", "unsupported operation: solutions with different variables cannot be merged.")],
)
def test_refusals(env, xy, second, message):
    first = dicts(env, [{"x": 1, "y": 0}])
    other = dicts(env, [{"x": 1, "y": 0}], sense=Max) if second == "sense" else \
        dicts(env, [{"x": 1}])
    with pytest.raises(_ov.PyUnsupportedOperationError) as info:
        many([first, other])
    assert str(info.value) == message


def test_uneven_results_do_not_leave_short_flag_lists(env, xy):
    x, y = xy
    model = _ov.PyModel("m", Min, env)
    model.add_constraint(x + y <= 1, "c")
    evaluated = model.evaluate(dicts(env, [{"x": 1, "y": 1}]))
    plain = dicts(env, [{"x": 0, "y": 0}])
    joined = many([evaluated, plain])
    assert all(view.constraints is None for view in joined)
    assert joined.encode() and len(joined) == 2


@pytest.mark.parametrize("solutions, message", [("ab", "Can't extract `str` to `Vec`"),
                                                ([3], "Expected (Py)Solution")])
def test_argument_errors(solutions, message):
    with pytest.raises(TypeError) as info:
        many(solutions)
    assert str(info.value) == message and info.value.__notes__ == ["while processing 'solutions'"]


def test_wrapper_objects_are_solutions(env, xy):
    s = dicts(env, [{"x": 1, "y": 0}])
    assert many([Holder(_s=s)]) == s
