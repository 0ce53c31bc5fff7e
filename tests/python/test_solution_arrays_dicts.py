"""PySolution.from_arrays, from_dicts and from_dict, and the value rule of their columns."""

import numpy as np
import pytest

from orvela import _ov
from helpers import Holder

B, S, I, R = _ov.PyVtype.Binary, _ov.PyVtype.Spin, _ov.PyVtype.Integer, _ov.PyVtype.Real


@pytest.fixture
def xyz(env):
    return [_ov.PyVariable(name, B, env=env) for name in "xyz"]


def from_arrays(data, variables=None, env=None, model=None, counts=None, energies=None, tol=None):
    return _ov.PySolution.from_arrays(data, variables, env, model, None, counts, None, energies, tol)


def from_dicts(data, env=None, model=None, counts=None, energies=None, tol=None):
    return _ov.PySolution.from_dicts(data, env, model, None, counts, None, energies, tol)


# ---- the value rule of Binary, Spin, Integer and Real columns ----

@pytest.mark.parametrize(
    "vtype, value, tol, stored",
    [(B, 0.9999995, None, 1), (B, 1.0000004, None, 1), (B, -0.0, None, 0),
     (B, 1 + 2**-52, 0.0, 1), (S, -1.0000001, None, -1), (I, 2.5, 0.5, 3), (I, -2.5, 0.5, -3),
     (I, -9223372036854775808.0, None, -9223372036854775808),
     (R, float("inf"), 5.0, float("inf")), (R, 2.5, None, 2.5)],
)
def test_values_kept_in_their_domain(env, vtype, value, tol, stored):
    _ov.PyVariable("v", vtype, env=env, lower=_ov.PyUnbounded, upper=_ov.PyUnbounded) if vtype in (I, R) else \
        _ov.PyVariable("v", vtype, env=env)
    for make in (lambda: from_arrays(np.array([[value]]), env=env, tol=tol),
                 lambda: from_dicts([{"v": value}], env=env, tol=tol)):
        got = make().samples[0][0]
        assert got == stored and type(got) is (float if vtype == R else int)


@pytest.mark.parametrize(
    "vtype, value", [(B, 0.999998), (B, 2.0), (S, 0.0), (I, 2.5), (I, 2.0**63), (B, float("nan"))],
)
def test_values_refused(env, vtype, value):
    _ov.PyVariable("v", vtype, env=env, lower=_ov.PyUnbounded, upper=_ov.PyUnbounded) if vtype == I else \
        _ov.PyVariable("v", vtype, env=env)
    for make in (lambda: from_arrays(np.array([[value]]), env=env),
                 lambda: from_dicts([{"v": value}], env=env)):
        with pytest.raises(_ov.PySampleIncompatibleVtypeError,
                           match="^sample contains incompatible variable assignments$"):
            make()


def test_large_integers_arrive_rounded_to_floats(env):
    _ov.PyVariable("v", I, env=env, lower=_ov.PyUnbounded, upper=_ov.PyUnbounded)
    with pytest.raises(_ov.PySampleIncompatibleVtypeError):
        from_dicts([{"v": 2**63 - 1}], env=env)


# ---- from_arrays ----

def test_arrays_fill_the_environment_order(env, xyz):
    data = np.array([[1.0, 0.0, 1.0], [0.0, 1.0, 0.0], [1.0, 0.0, 1.0]])
    s = from_arrays(data, env=env)
    assert s.variable_names == ["x", "y", "z"]
    assert s.samples.tolist() == [[1, 0, 1], [0, 1, 0]] and list(s.counts) == [2, 1]
    # Extra data columns beyond the environment's variables are not used.
    wide = from_arrays(np.hstack([data, np.full((3, 2), 7.0)]), env=env)
    assert wide == s


def test_arrays_match_names_to_columns(env, xyz):
    x, y, z = xyz
    data = np.array([[1.0, 0.0, 1.0], [0.0, 0.0, 1.0]])
    s = from_arrays(data, variables=["z", y, "x"], env=env)
    assert s.variable_names == ["x", "y", "z"]
    assert s.samples.tolist() == [[1, 0, 1], [1, 0, 0]]


@pytest.mark.parametrize("layout", ["C", "F", "strided", "reversed"])
def test_arrays_in_any_memory_order(env, xyz, layout):
    rng = np.random.default_rng(1)
    base = rng.integers(0, 2, (40, 3)).astype(float)
    data = {"C": base, "F": np.asfortranarray(base),
            "strided": np.repeat(base, 2, axis=1)[:, ::2],
            "reversed": base[::-1][::-1]}[layout]
    expected = from_arrays(np.ascontiguousarray(base), env=env)
    assert from_arrays(data, env=env) == expected


def test_arrays_refusals(env, xyz):
    with pytest.raises(_ov.PySampleUnexpectedVariableError,
                       match="^sample contains unexpected variable: q$"):
        from_arrays(np.zeros((1, 2)), variables=["x", "q"], env=env)
    # The first refused value is the first in column order.
    data = np.array([[1.0, 0.5], [0.5, 1.0]])
    data[1, 0] = 2.0
    with pytest.raises(_ov.PySampleIncompatibleVtypeError):
        from_arrays(data, env=env)


@pytest.mark.parametrize(
    "data, message",
    [(np.zeros((2, 2), dtype=np.float32), "type mismatch"), (np.zeros(3), "dimensionality mismatch"),
     ([[1.0, 0.0]], "'list' object cannot be converted to 'PyArray<T, D>'")],
)
def test_arrays_other_than_float64_matrices_are_refused(env, xyz, data, message):
    with pytest.raises(TypeError, match=message) as info:
        from_arrays(data, env=env)
    assert info.value.__notes__ == ["while processing 'data'"]


def test_arrays_with_twins(env, xyz):
    x = xyz[0]
    nx = ~x
    _ov.PyVariable("w", B, env=env)
    # The twin comes after z in the environment's order and has no column.
    with pytest.raises(_ov.PySampleUnexpectedVariableError, match=f"variable: {nx.name}$"):
        from_arrays(np.zeros((1, 5)), env=env)


def test_arrays_counts_energies_and_empty(env, xyz):
    s = from_arrays(np.zeros((2, 3)), env=env, counts=[4, 5], energies=[1.5, 2.5])
    assert list(s.counts) == [9] and list(s.raw_energies) == [1.5]
    empty = from_arrays(np.zeros((0, 3)), env=env)
    assert len(empty) == 0 and empty.variable_names == ["x", "y", "z"]
    assert list(empty.counts) == []


@pytest.mark.parametrize(
    "given, message",
    [({"counts": [1]}, "counts length does not match number of samples."),
     ({"energies": [1.0, 2.0, 3.0]}, "energies length does not match number of samples."),
     ({"variables": ["x", "x"]}, "variable 'x' is named twice.")],
)
def test_arrays_refuse_lists_that_would_not_match_the_rows(env, xyz, given, message):
    with pytest.raises(ValueError) as info:
        from_arrays(np.zeros((2, 2)), env=env, **given)
    assert str(info.value) == message


def test_arrays_name_only_some_variables(env, xyz):
    s = from_arrays(np.array([[1.0], [0.0]]), variables=["y"], env=env)
    assert s.variable_names == ["y"] and s.samples.tolist() == [[1], [0]]


def test_arrays_take_numpy_lists(env, xyz):
    s = from_arrays(np.eye(3), env=env, counts=np.array([1, 2, 3], dtype=np.uint64),
                    energies=np.array([0.5, 1.5, 2.5]))
    assert list(s.counts) == [1, 2, 3] and list(s.raw_energies) == [0.5, 1.5, 2.5]


def test_arrays_with_a_model(env, xyz):
    x, y, z = xyz
    model = _ov.PyModel("m", _ov.PySense.Max, env)
    model.objective = x + 2 * y + 4 * z
    s = from_arrays(np.array([[1.0, 1.0, 0.0], [0.0, 0.0, 1.0]]), model=model)
    assert list(s.obj_values) == [3.0, 4.0] and s.sense is _ov.PySense.Max


# ---- from_dicts and from_dict ----

def test_dicts_columns_in_environment_order(env, xyz):
    s = from_dicts([{"z": 1, "x": 0}, {"x": 1, "z": 0}], env=env)
    assert s.variable_names == ["x", "z"] and s.samples.tolist() == [[0, 1], [1, 0]]
    assert list(s.counts) == [1, 1]


@pytest.mark.parametrize(
    "second, error, message",
    [({"x": 1, "y": 0, "z": 1}, _ov.PySampleIncorrectLengthError,
      "sample incorrect length: expected 2, is 3"),
     ({"x": 1}, _ov.PySampleIncorrectLengthError, "sample incorrect length: expected 2, is 1"),
     ({"x": 1, "z": 0}, _ov.PySampleUnexpectedVariableError,
      "sample contains unexpected variable: z")],
)
def test_dicts_must_agree_with_the_first(env, xyz, second, error, message):
    with pytest.raises(error) as info:
        from_dicts([{"x": 0, "y": 1}, second], env=env)
    assert str(info.value) == message


def test_dicts_and_inverted_twins(env, xyz):
    nx = ~xyz[0]
    with pytest.raises(_ov.PySampleUnexpectedVariableError) as info:
        from_dicts([{nx.name: 1, "y": 0}], env=env)
    assert str(info.value) == (
        "sample contains unexpected variable: cannot set values for inverted binary variables "
        "directly. Value is determined based on it's counterpart 'x'")
    with pytest.raises(_ov.PySampleUnexpectedVariableError) as info:
        from_dicts([{"x": 1}, {nx.name: 0}], env=env)
    assert str(info.value) == f"sample contains unexpected variable: {nx.name}"


def test_dicts_empty_forms(env, xyz):
    model = _ov.PyModel("m", _ov.PySense.Min, env)
    empty = from_dicts([], model=model)
    assert len(empty) == 0 and empty.obj_values is None and list(empty.counts) == []
    blank = from_dicts([{}, {}], env=env)
    assert blank.variable_names == [] and list(blank.counts) == [1, 1]


def test_dicts_merge_and_refuse_short_lists(env, xyz):
    s = from_dicts([{"x": 1}, {"x": 1}], env=env, counts=[2, 3])
    assert list(s.counts) == [5]
    for given, message in [({"counts": [1]}, "counts length does not match number of samples."),
                           ({"energies": [1.0]}, "energies length does not match number of samples.")]:
        with pytest.raises(ValueError) as info:
            from_dicts([{"x": 1}, {"x": 0}], env=env, **given)
        assert str(info.value) == message


def test_dicts_refuse_a_variable_given_twice(env, xyz):
    x = xyz[0]
    with pytest.raises(ValueError, match="twice"):
        from_dicts([{x: 1.0, "x": 0.0}], env=env)
    with pytest.raises(ValueError, match="twice"):
        _ov.PySolution.from_dict({x: 1.0, "x": 0.0}, env, None, None, None, None, None, None)


def test_dict_single_sample(env, xyz):
    one = _ov.PySolution.from_dict({"x": 1}, env, None, None, None, None, 2.5, None)
    assert list(one.counts) == [1] and list(one.raw_energies) == [2.5]
    seven = _ov.PySolution.from_dict({"x": 1}, env, None, None, 7, None, None, None)
    assert list(seven.counts) == [7] and seven.raw_energies is None
    blank = _ov.PySolution.from_dict({}, env, None, None, None, None, None, None)
    assert list(blank.counts) == [1] and blank.variable_names == []
    model = _ov.PyModel("m", _ov.PySense.Min, env)
    model.objective = xyz[0] + 1
    with pytest.raises(_ov.PyEvaluationError, match="variable 'x' is not contained in sample"):
        _ov.PySolution.from_dict({}, None, model, None, None, None, None, None)


# ---- sample arguments ----

def test_sample_dict_conversion(env, xyz):
    x = xyz[0]
    s = from_dicts([{"x": 1, "y": 0.5 > 1, "z": np.float64(1.0)}], env=env)
    assert s.samples.tolist() == [[1, 0, 1]]
    assert from_dicts([{Holder(_v=x): 1.0}], env=env).samples.tolist() == [[1]]


@pytest.mark.parametrize(
    "data, error, message",
    [([{1: 1.0}], TypeError, "keys have to be 'str' or 'Variable'"),
     ([{"x": "a"}], TypeError, None),
     ([[("x", 1.0)]], TypeError, "'list' object is not an instance of 'dict'"),
     ("xy", TypeError, "Can't extract `str` to `Vec`"),
     (3, TypeError, "'int' object is not an instance of 'Sequence'")],
)
def test_sample_argument_errors(env, xyz, data, error, message):
    with pytest.raises(error) as info:
        from_dicts(data, env=env)
    if message is not None:
        assert str(info.value) == message
    assert info.value.__notes__ == ["while processing 'data'"]


def test_sample_dict_changed_while_read(env, xyz):
    class Growing:
        def __float__(self):
            sample["extra"] = 1.0
            return 1.0

    sample = {"x": Growing()}
    with pytest.raises(RuntimeError, match="dictionary changed size during iteration"):
        from_dicts([sample], env=env)
