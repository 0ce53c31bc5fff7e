"""Expressions and models evaluated on solutions, sample views and dicts."""

import math
import threading

import numpy as np
import pytest

from orvela import _ov
from helpers import Holder

B, R = _ov.PyVtype.Binary, _ov.PyVtype.Real
Min = _ov.PySense.Min


@pytest.fixture
def xy(env):
    return _ov.PyVariable("x", B, env=env), _ov.PyVariable("y", B, env=env)


def dicts(env, rows):
    return _ov.PySolution.from_dicts(rows, env, None, None, None, None, None, None)


# ---- PyExpression ----

def test_expression_on_every_sample(env, xy):
    x, y = xy
    s = dicts(env, [{"x": 1, "y": 1}, {"x": 0, "y": 1}, {"x": 1, "y": 0}])
    values = (3 * x * y + 2 * x + 1).evaluate(s)
    assert values.dtype == np.float64 and list(values) == [6.0, 1.0, 3.0]
    assert list(_ov.PyExpression.const(2.5, env).evaluate(s)) == [2.5, 2.5, 2.5]
    assert list((x + 0).evaluate(sol=Holder(_s=s))) == [1.0, 0.0, 1.0]


def test_expression_with_inverted_twin(env, xy):
    x, _ = xy
    nx = ~x
    s = dicts(env, [{"x": 1}, {"x": 0}])
    assert list((nx + 0).evaluate(s)) == [0.0, 1.0]
    assert (nx + 0).evaluate_sample(s[1].sample) == 1.0
    with pytest.raises(_ov.PyVariableNotExistingError, match="^variable does not exist: x$"):
        (nx + 0).evaluate_sample({nx.name: 1.0})


def test_expression_missing_columns(env, xy):
    x, y = xy
    no_y = dicts(env, [{"x": 1}])
    with pytest.raises(_ov.PyVariableNotExistingError, match="^variable does not exist: y$"):
        (x + y).evaluate(no_y)
    # Without samples nothing is looked up.
    none = dicts(env, [])
    assert len((x + y).evaluate(none)) == 0


def test_expression_on_a_model_objective_and_another_environment(env, xy):
    x, y = xy
    model = _ov.PyModel("m", Min, env)
    model.objective = 2 * x + y
    other = _ov.PyEnvironment()
    _ov.PyVariable("x", R, env=other)
    _ov.PyVariable("y", R, env=other)
    s = dicts(other, [{"x": 0.5, "y": 2.0}])
    assert list(model.objective.evaluate(s)) == [3.0]
    assert model.objective.evaluate_sample(s[0].sample) == 3.0


def test_expression_argument_errors(env, xy):
    x, _ = xy
    with pytest.raises(TypeError) as info:
        (x + 0).evaluate(3)
    assert str(info.value) == "Expected (Py)Solution"
    assert info.value.__notes__ == ["while processing 'sol'"]
    with pytest.raises(TypeError) as info:
        (x + 0).evaluate_sample(42)
    assert str(info.value).startswith("failed to extract enum SampleIn ('Sample | Dict')")


def test_expression_values_match_one_sample_at_a_time(env):
    rng = np.random.default_rng(2)
    names = [f"v{i}" for i in range(12)]
    variables = [_ov.PyVariable(name, R, env=env, lower=-10, upper=10) for name in names]
    expression = _ov.PyExpression(env)
    for _ in range(40):
        i, j = rng.integers(0, len(variables), 2)
        expression += float(rng.normal()) * variables[i] * variables[j] + float(rng.normal()) * variables[i]
    data = rng.uniform(-10, 10, (37, len(names)))
    s = _ov.PySolution.from_arrays(data, None, env, None, None, None, None, None, None)
    whole = expression.evaluate(s)
    one_by_one = [expression.evaluate_sample(view.sample) for view in s]
    assert whole.tobytes() == np.array(one_by_one).tobytes()


# ---- PyModel ----

@pytest.fixture
def model(env, xy):
    x, y = xy
    m = _ov.PyModel("m", Min, env)
    m.objective = 3 * x + y
    m.add_constraint(x + y <= 1, "both")
    m.add_constraint(x >= 1, "x_on")
    return m


def test_model_evaluate(env, model):
    s = dicts(env, [{"x": 1, "y": 1}, {"x": 1, "y": 0}])
    evaluated = model.evaluate(s, tol=0)
    assert evaluated is not s and s.obj_values is None
    assert list(evaluated.obj_values) == [4.0, 3.0]
    assert [v.feasible for v in evaluated] == [False, True]
    assert evaluated[0].constraints == {"both": False, "x_on": True}


def test_model_evaluate_sample(env, model):
    s = _ov.PySolution.from_dicts([{"x": 0, "y": 1}, {"x": 1, "y": 0}], env, None, None, [5, 6],
                                  None, None, None)
    view = model.evaluate_sample(s[1].sample)
    assert type(view).__name__ == "PyResultView"
    assert view.counts == 6 and view.obj_value == 3.0 and view.feasible is True
    assert s.obj_values is None
    with pytest.raises(TypeError) as info:
        model.evaluate_sample({"x": 1})
    assert info.value.__notes__ == ["while processing 'sample'"]


def test_violated_constraints(env, model):
    s = dicts(env, [{"x": 1, "y": 1}, {"x": 0, "y": 0}])
    first = model.violated_constraints(s[0].sample)
    assert [name for name, _ in first] == ["both"]
    both = dict(model.constraints)["both"]
    assert first["both"] == both
    second = model.violated_constraints(s[1].sample)
    assert [name for name, _ in second] == ["x_on"]
    assert len(_ov.PyModel("empty", Min, env).violated_constraints(s[0].sample, tol=5.0)) == 0


def test_violated_constraints_tolerance(env):
    a, b = _ov.PyVariable("a", R, env=env), _ov.PyVariable("b", R, env=env)
    m = _ov.PyModel("m", Min, env)
    m.add_constraint(a + b == 1, "sum")
    view = dicts(env, [{"a": 1.0, "b": 1e-7}])[0].sample
    assert len(m.violated_constraints(view)) == 0 and len(m.violated_constraints(view, 0.0)) == 1
    for tol in (1.0, -0.1, math.nan):
        with pytest.raises(_ov.PyInvalidToleranceError):
            m.violated_constraints(view, tol)


def test_missing_columns_in_model_evaluation(env, model):
    s = dicts(env, [{"x": 1}])
    with pytest.raises(_ov.PyEvaluationError,
                       match="^error in evaluation: variable 'y' is not contained in sample$"):
        model.evaluate(s)
    with pytest.raises(_ov.PyEvaluationError):
        model.evaluate_sample(s[0].sample)
    with pytest.raises(_ov.PyVariableNotExistingError, match="^variable does not exist: y$"):
        model.violated_constraints(s[0].sample)


def test_evaluation_and_writers_on_other_threads_do_not_wait_on_each_other(env, model):
    # Readers lock a solution before a model; writers of either run in between.
    s = dicts(env, [{"x": 1, "y": 0}, {"x": 0, "y": 1}])
    view = s[0].sample
    errors = []

    def evaluate():
        try:
            for _ in range(300):
                model.evaluate(s)
                model.violated_constraints(view)
                model.objective.evaluate(s)
        except Exception as error:  # pragma: no cover - reported below
            errors.append(error)

    def write():
        try:
            twin = _ov.PySolution._from_capsule(s._to_capsule())
            for i in range(300):
                twin.raw_energies = np.array([float(i), 0.0])
                model.name = f"m{i}"
        except Exception as error:  # pragma: no cover - reported below
            errors.append(error)

    threads = [threading.Thread(target=evaluate), threading.Thread(target=write)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=60)
    assert not any(t.is_alive() for t in threads) and errors == []


# ---- a column of an inverted twin's own name ----

@pytest.mark.parametrize("twin_first", [False, True], ids=["[x, ~x]", "[~x, x]"])
@pytest.mark.parametrize("route", ["add_var", "constructor"])
def test_a_twin_column_never_decides_its_value(env, route, twin_first):
    # The twin is read through x in every column order, even where its own column disagrees.
    x = _ov.PyVariable("x", B, env=env)
    m = _ov.PyModel("m", Min, env)
    m.objective = 2 * ~x + x
    m.add_constraint(x >= 1, "c")
    columns = {"x": [1.0, 0.0], "~x": [1.0, 0.0]}  # ~x disagrees with x in both samples
    order = ["~x", "x"] if twin_first else ["x", "~x"]

    def made(names):
        rows = [{name: columns[name][k] for name in names} for k in range(2)]
        return _ov.PySolution(rows, None, None, None, None, None, None, None, None, None,
                              [B] * len(names), None)

    if route == "add_var":
        s = made(order[:1])
        s.add_var(order[1], columns[order[1]], B)
    else:
        s = made(order)
    assert s.variable_names == (["~x", "x"] if twin_first else ["x", "~x"])
    result = m.evaluate(s)
    assert result.obj_values.tolist() == [1.0, 2.0]
    assert [r.feasible for r in result] == [True, False]
    assert [r.constraints["c"] for r in result] == [True, False]
