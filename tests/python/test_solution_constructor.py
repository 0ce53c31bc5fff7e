"""PySolution: the class, its slots (len, indexing, iteration, equality), the general constructor
and the rules every constructor shares (environment, model, sense, timing, tolerance, merging)."""

import math

import numpy as np
import pytest

from orvela import _ov
from helpers import Holder

Min, Max = _ov.PySense.Min, _ov.PySense.Max
B, S, I, R = _ov.PyVtype.Binary, _ov.PyVtype.Spin, _ov.PyVtype.Integer, _ov.PyVtype.Real
FIELDS = ("samples", "counts", "raw_energies", "obj_values", "feasible", "constraints",
          "variables_bounds", "timing", "sense", "env", "vtypes", "tol")


def solution(samples, **given):
    """PySolution(...) with every argument but the given ones None."""
    return _ov.PySolution(samples, *(given.get(name) for name in FIELDS[1:]))


@pytest.fixture
def xy(env):
    return _ov.PyVariable("x", B, env=env), _ov.PyVariable("y", B, env=env)


@pytest.fixture
def two(env, xy):
    return solution([{"x": 1.0, "y": 0.0}, {"x": 0.0, "y": 1.0}], env=env)


# ---- the class ----

def test_class_is_final_and_documented_by_its_signature():
    with pytest.raises(TypeError):
        type("Sub", (_ov.PySolution,), {})
    assert _ov.PySolution.__text_signature__ == "(" + ", ".join(FIELDS) + ")"
    assert not _ov.PySolution.__doc__
    assert _ov.PySolution.__module__ == "builtins"


def test_unhashable_and_unordered(two):
    with pytest.raises(TypeError):
        hash(two)
    with pytest.raises(TypeError):
        two < two


# ---- slots ----

@pytest.mark.parametrize(
    "key, error, message",
    [(-1, ValueError, "Expected a non-negative number, received: -1"),
     (1.0, TypeError, "unsupported type for indexing"),
     ("0", TypeError, "unsupported type for indexing"),
     (2**63, TypeError, "unsupported type for indexing"),
     (2, IndexError, "Index 2 out of bounds")],
)
def test_indexing_errors(two, key, error, message):
    with pytest.raises(error) as info:
        two[key]
    assert str(info.value) == message


def test_indexing_and_iteration_share_the_solution(two):
    assert str(two[True]) == str(two[1]) == "[0, 1]"
    assert [str(v) for v in two] == ["[1, 0]", "[0, 1]"]
    view, walk = two[0], iter(two)
    two.raw_energies = np.array([5.0, 6.0])
    assert view.raw_energy == 5.0 and next(walk).raw_energy == 5.0


def test_solution_without_columns_has_no_rows(env):
    empty = _ov.PySolution.from_dicts([{}, {}], env, None, None, None, None, None, None)
    assert list(empty.counts) == [1, 1]
    assert len(empty) == 0 and not empty and list(empty) == []
    with pytest.raises(IndexError, match="Index 0 out of bounds"):
        empty[0]


def test_equality_rules(env, xy):
    base = dict(env=env, raw_energies=[1.0, 2.0])
    a = solution([{"x": 1, "y": 0}, {"x": 0, "y": 1}], **base)
    # Columns in another order, given through the first sample's key order without an env.
    b = solution([{"y": 0, "x": 1}, {"y": 1, "x": 0}], vtypes=[B, B], raw_energies=[1.0, 2.0])
    assert b.variable_names == ["y", "x"]
    assert a == b and not (a != b)
    assert a != solution([{"x": 1, "y": 0}, {"x": 0, "y": 1}], env=env)  # energies unset
    assert (a == 3) is False and (a != 3) is True
    assert a == Holder(_s=a) and a != Holder(_s=None)


def test_unset_lists_against_empty_ones(env, xy):
    x, y = xy
    rows = np.zeros((0, 2))

    def build(energies):
        return _ov.PySolution.from_arrays(rows, None, env, None, None, None, None, energies, None)

    # Raw energies (and objective values): unset differs from empty.
    assert build(None) != build([]) and build([]) == build([])
    # Feasibility: unset equals empty. The evaluated one holds empty flags, objective values and
    # results; the left one holds no result names, so only its own (none) are compared.
    model = _ov.PyModel("m", Min, env)
    model.add_constraint(x + y <= 1, "c")
    evaluated = model.evaluate(build(None))
    assert list(evaluated.obj_values) == []
    plain = build(None)
    plain.obj_values = np.array([])
    assert plain == evaluated and not (evaluated == plain)


def test_equality_reads_constraint_names_of_the_left_only(env, xy):
    rows = [{"x": 1, "y": 0}]
    one = solution(rows, env=env, constraints=[{"c1": True}])
    both = solution(rows, env=env, constraints=[{"c1": True, "c2": False}])
    assert one == both and not (both == one)


def test_nan_makes_a_solution_unequal_to_itself(env):
    _ov.PyVariable("r", R, env=env)
    nan = solution([{"r": math.nan}], env=env)
    assert nan != nan and not (nan == nan)
    assert solution([{"r": 1.0}], env=env) == solution([{"r": 1.0}], env=env)


def test_capsule_round_trip_shares_the_solution(two):
    twin = _ov.PySolution._from_capsule(two._to_capsule())
    assert twin is not two and twin == two
    twin.sense = Max
    assert two.sense is Max
    with pytest.raises(ValueError):
        _ov.PySolution._from_capsule(_ov.PyEnvironment()._to_capsule())


# ---- the general constructor ----

def test_empty_samples_ignore_everything_else():
    empty = solution([], counts=[1, 2], raw_energies=[1.0], vtypes=[B], tol=5.0)
    assert len(empty) == 0 and list(empty.counts) == [] and empty.raw_energies is None
    assert empty.sense is Min and empty.variable_names == []


def test_columns_follow_the_active_environment(xy):
    x, y = xy
    with x.environment:
        first = solution([{"x": 1.0, "y": 0.0}, {"x": 0.0, "y": 1.0}])
        second = solution([{"y": 0.0, "x": 1.0}, {"y": 1.0, "x": 0.0}])
    assert first.variable_names == second.variable_names == ["x", "y"]
    assert list(first.counts) == [1, 1] and first == second
    assert first.samples.tolist() == [[1, 0], [0, 1]]


@pytest.mark.parametrize(
    "given, message",
    [({"vtypes": [B, B, B], "counts": [1]},
      "The number of variables does not match the number of variable types."),
     ({"counts": [1]}, "counts length does not match number of samples."),
     ({"raw_energies": [1.0]}, "energies length does not match number of samples."),
     ({"obj_values": [1.0, 2.0, 3.0]}, "obj_values length does not match number of samples."),
     ({"constraints": [{"c": True}]}, "constraints length does not match number of samples."),
     ({"variables_bounds": {"x": [True, True], "y": [True]}},
      "variables_bounds at index '1' length does not match number of samples."),
     # Lists that would break one entry per sample are refused too.
     ({"feasible": [True]}, "feasible length does not match number of samples."),
     ({"constraints": [{"c": True}, {"d": True}]}, "constraint 'c' is not given for every sample.")],
)
def test_length_checks(env, xy, given, message):
    with pytest.raises(ValueError) as info:
        solution([{"x": 1, "y": 0}, {"x": 0, "y": 1}], env=env, **given)
    assert str(info.value) == message


@pytest.mark.parametrize(
    "samples, error, message",
    [([{"x": 1, "y": 0}, {"x": 1, "y": 0, "z": 1}], ValueError, "samples have different lengths."),
     ([{"x": 1, "y": 0}, {"x": 1, "q": 0}], _ov.PyVariableNotExistingError,
      "variable does not exist: q"),
     ([{"x": 1}, {"y": 0}], ValueError, "variable 'x' is not given in every sample."),
     ([{"x": 0.5, "y": 0}], _ov.PySampleIncompatibleVtypeError,
      "sample contains incompatible variable assignments")],
)
def test_sample_checks(env, xy, samples, error, message):
    with pytest.raises(error) as info:
        solution(samples, env=env)
    assert str(info.value) == message


def test_a_variable_given_twice_is_refused(env, xy):
    x, _ = xy
    with pytest.raises(ValueError, match="sample at index '0' gives variable 'x' twice."):
        solution([{x: 1.0, "x": 1.0}], env=env)


def test_without_environment_the_first_sample_and_vtypes_decide():
    s = solution([{"a": 1.0, "b": 2.5}], vtypes=[B, R])
    assert s.variable_names == ["a", "b"] and s.samples.tolist() == [[1, 2.5]]
    with pytest.raises(_ov.PyNoActiveEnvironmentFoundError, match="no active environment found."):
        solution([{"a": 1.0, "b": 2.5}])


def test_vtypes_pair_with_the_environment_order(env):
    _ov.PyVariable("p", R, env=env)
    _ov.PyVariable("q", R, env=env)
    s = solution([{"q": 1.0, "p": -1.0}], env=env, vtypes=[S, B])
    assert s.samples.tolist() == [[-1, 1]] and s[0].sample.to_dict() == {"p": -1, "q": 1}


def test_values_are_checked_and_rounded(env, xy):
    _ov.PyVariable("r", R, env=env)
    s = solution([{"x": 0.9999999, "y": -0.0, "r": 0.5}], env=env, tol=None)
    assert s.samples.tolist() == [[1, 0, 0.5]]
    assert solution([{"x": 1, "y": 0, "r": 0.5}], env=env, tol=0.9).samples[0, 2] == 0.5


def test_inverted_twin_values_are_dropped(env, xy):
    x, _ = xy
    nx = ~x
    s = solution([{"x": 1, "y": 0, nx: 0}], env=env)
    assert s.variable_names == ["x", "y"]


def test_identical_samples_merge_with_summed_counts(env, xy):
    s = solution([{"x": 1, "y": 0}, {"x": 0, "y": 0}, {"x": 1, "y": 0}], env=env,
                 counts=[2, 1, 3], raw_energies=[1.0, 2.0, 9.0], obj_values=[4.0, 5.0, 6.0])
    assert list(s.counts) == [5, 1]
    assert list(s.raw_energies) == [1.0, 2.0] and list(s.obj_values) == [4.0, 5.0]


def test_results_are_stored_unchanged(env, xy):
    s = solution([{"x": 1, "y": 0}], env=env, feasible=[False], constraints=[{"c": False}],
                 variables_bounds={"x": [True]}, obj_values=[3.0])
    view = s[0]
    assert view.feasible is False and view.constraints == {"c": False}
    assert view.variable_bounds == {"x": True} and view.obj_value == 3.0


@pytest.mark.parametrize(
    "given, note",
    [({"samples": "xy"}, "samples"), ({"samples": [[1]]}, "samples"),
     ({"counts": [-1]}, "counts"), ({"counts": "ab"}, "counts"), ({"feasible": [1]}, "feasible"),
     ({"constraints": [{"c": 1}]}, "constraints"), ({"variables_bounds": [True]}, "variables_bounds"),
     ({"timing": 1.0}, "timing"), ({"sense": 1}, "sense"), ({"env": 1}, "env"),
     ({"vtypes": [1]}, "vtypes"), ({"tol": "a"}, "tol")],
)
def test_argument_errors_name_the_parameter(env, xy, given, note):
    args = dict(samples=[{"x": 1, "y": 0}], env=env)
    args.update(given)
    with pytest.raises((TypeError, OverflowError)) as info:
        solution(args.pop("samples"), **args)
    assert info.value.__notes__ == [f"while processing '{note}'"]


# ---- the rules every constructor shares ----

@pytest.fixture
def model(env, xy):
    x, y = xy
    m = _ov.PyModel("m", Max, env)
    m.objective = 2 * x + y
    m.add_constraint(x + y <= 1, "c")
    return m


def test_exclusivity_is_checked_first(env, model):
    with pytest.raises(ValueError, match="^either `env` or `model` has to be `None`$"):
        _ov.PySolution.from_dicts([{"x": 1}], env, model, None, None, Min, None, None)
    with pytest.raises(ValueError, match="^either `sense` or `model` has to be `None`$"):
        _ov.PySolution.from_dicts([{"x": 1}], None, model, None, None, Min, None, None)


@pytest.mark.parametrize("sense, use_model, expected", [(Max, False, Max), (None, True, Max),
                                                         (None, False, Min)])
def test_sense_resolution(env, model, sense, use_model, expected):
    s = _ov.PySolution.from_dicts([{"x": 1, "y": 0}], None if use_model else env,
                                  model if use_model else None, None, None, sense, None, None)
    assert s.sense is expected


def test_no_active_environment_fails_before_reading_samples():
    with pytest.raises(_ov.PyNoActiveEnvironmentFoundError, match="no active environment found."):
        _ov.PySolution.from_dicts([{"nowhere": 1.0}], None, None, None, None, None, None, None)


def test_tolerance_is_checked_only_where_used(env):
    _ov.PyVariable("r", R, env=env)
    ok = _ov.PySolution.from_dicts([{"r": 0.5}], env, None, None, None, None, None, 2.0)
    assert ok.samples[0, 0] == 0.5
    _ov.PyVariable("b", B, env=env)
    for tol in (2.0, math.nan, -0.5, 1.0):
        with pytest.raises(_ov.PyInvalidToleranceError) as info:
            _ov.PySolution.from_dicts([{"b": 1.0}], env, None, None, None, None, None, tol)
        assert str(info.value) == "invalid tolerance: tol must be in [0.0, 1.0)."


def test_model_evaluation_and_snapshot(env, model):
    s = _ov.PySolution.from_dicts([{"x": 1, "y": 0}, {"x": 1, "y": 1}], None, model, None, None,
                                  None, None, None)
    assert list(s.obj_values) == [2.0, 3.0]
    assert [v.feasible for v in s] == [True, False]
    assert model.num_constraints == 1 and str(model.objective) == str(2 * model.get_variable("x") + model.get_variable("y"))
    with pytest.raises(_ov.PyEvaluationError) as info:
        _ov.PySolution.from_dicts([{"x": 1}], None, model, None, None, None, None, None)
    assert str(info.value) == "error in evaluation: variable 'y' is not contained in sample"


def test_timing_is_copied(env, xy):
    timing = _ov.PyTiming(1.5)
    s = solution([{"x": 1, "y": 0}], env=env, timing=timing)
    timing["late"] = 2.0
    assert s.runtime == _ov.PyTiming(1.5)
