"""Result views, sample views and the iterators over a solution's rows, samples and values."""

import numpy as np
import pytest

from orvela import _ov
from helpers import Holder

B, S, I, R = _ov.PyVtype.Binary, _ov.PyVtype.Spin, _ov.PyVtype.Integer, _ov.PyVtype.Real


@pytest.fixture
def variables(env):
    return (_ov.PyVariable("b", B, env=env), _ov.PyVariable("s", S, env=env),
            _ov.PyVariable("r", R, env=env, lower=-5, upper=5))


@pytest.fixture
def three(env, variables):
    rows = [{"b": 1, "s": -1, "r": 2.0}, {"b": 0, "s": 1, "r": 0.5}, {"b": 1, "s": 1, "r": -3.0}]
    return _ov.PySolution(rows, [3, 1, 2**63 + 5], None, [1.0, 2.0, 3.0], [True, False, True],
                          [{"c": True}, {"c": False}, {"c": True}], {"b": [True, True, False]},
                          None, None, env, None, None)


# ---- result views ----

def test_result_view_fields(three):
    view = three[0]
    assert view.counts == 3 and view.obj_value == 1.0 and view.raw_energy is None
    assert view.feasible is True and view.constraints == {"c": True}
    assert view.variable_bounds == {"b": True}
    assert three[2].counts == 2**63 + 5 and three[2].variable_bounds == {"b": False}
    assert str(view) == "[1, -1, 2.0]" == str(view.sample)
    assert type(view).__name__ == "PyResultView" and type(view).__doc__ is None


def test_result_views_without_results(env, variables):
    plain = _ov.PySolution.from_dicts([{"b": 1}], env, None, None, None, None, None, None)
    view = plain[0]
    assert (view.obj_value, view.raw_energy, view.feasible) == (None, None, None)
    assert view.constraints is None and view.variable_bounds is None
    model = _ov.PyModel("m", _ov.PySense.Min, env)
    evaluated = model.evaluate(plain)
    assert evaluated[0].constraints is None and evaluated[0].variable_bounds == {"b": True}


def test_result_iterator(three):
    walk = iter(three)
    assert iter(walk) is walk
    assert [view.obj_value for view in walk] == [1.0, 2.0, 3.0]
    with pytest.raises(StopIteration):
        next(walk)
    results = three.results
    assert results is not three.results and next(results).counts == 3


def test_views_are_live_and_checked(three):
    view = three[2]
    three.obj_values = np.array([4.0, 5.0, 6.0])
    assert view.obj_value == 6.0
    three.remove_var("r")
    assert str(view) == "[1, 1]"
    # Without columns there are no rows: the view's reads fail instead of reading past a list.
    twin = _ov.PySolution._from_capsule(three._to_capsule())
    twin.remove_vars(["b", "s"])
    assert str(view) == "[]" and len(three) == 0
    with pytest.raises(IndexError, match="number of samples is 0"):
        view.sample[0]


def test_row_reads_never_pass_a_list_end(env, variables):
    s = _ov.PySolution.from_dicts([{"b": 1}, {"b": 0}], env, None, None, None, None, None, None)
    late = s[1]
    s.remove_var("b")
    s.add_var("b", [1.0, 1.0], None)
    assert late.counts == 1 and str(late) == "[1]"


# ---- sample views ----

def test_sample_view_items(three, variables):
    b, s, r = variables
    view = three[0].sample
    assert len(view) == 3 and view[0] == 1 and view[True] == -1 and view[2] == 2.0
    assert type(view[0]) is int and type(view[2]) is float
    assert view["r"] == 2.0 and view[s] == -1 and view[Holder(_v=s)] == -1
    other_env = _ov.PyEnvironment()
    assert view[_ov.PyVariable("b", R, env=other_env)] == 1
    assert view.to_dict() == {"b": 1, "s": -1, "r": 2.0}
    assert list(iter(view)) == [1, -1, 2.0] == list(view.to_dict().values())


@pytest.mark.parametrize(
    "index, error, message",
    [(3, IndexError, "index out of bounds: 3, sample length is 3"),
     ("q", _ov.PyVariableNotExistingError, "variable does not exist: q"),
     (-1, AttributeError, None), (1.5, AttributeError, None),
     (Holder(_v=3), TypeError, "'int' object is not an instance of 'PyVariable'")],
)
def test_sample_view_item_errors(three, index, error, message):
    with pytest.raises(error) as info:
        three[0].sample[index]
    if message is not None:
        assert str(info.value) == message


def test_sample_view_of_a_row_that_is_gone(env, variables):
    s = _ov.PySolution.from_dicts([{"b": 1}], env, None, None, None, None, None, None)
    view = s[0].sample
    s.remove_var("b")
    assert len(view) == 0 and view.to_dict() == {} and str(view) == "[]"
    with pytest.raises(IndexError, match="^index out of bounds: 0, number of samples is 0$"):
        view[0]
    with pytest.raises(IndexError, match="^index out of bounds: 0, is 0$"):
        view["b"]
    assert list(iter(view)) == []


def test_sample_iterator(three):
    values = iter(three[1].sample)
    assert iter(values) is values and len(values) == 3
    assert next(values) == 0
    assert len(values) == 3 and list(values) == [1, 0.5]
    assert next(values, "end") == "end"


# ---- the samples iterator ----

def test_samples_iterator(three):
    samples = three.samples
    assert len(samples) == 3 and iter(samples) is samples
    assert [str(view) for view in samples] == ["[1, -1, 2.0]", "[0, 1, 0.5]", "[1, 1, -3.0]"]
    assert len(samples) == 3 and next(samples, None) is None
    assert samples.tolist() == [[1, -1, 2.0], [0, 1, 0.5], [1, 1, -3.0]]
    assert str(samples[1]) == "[0, 1, 0.5]"
    assert samples[0, 0] == 1.0 and type(samples[0, 0]) is float and samples[(2, 2)] == -3.0


def test_samples_text(env, variables):
    s = _ov.PySolution.from_dicts([{"b": 0, "s": 1}, {"b": 1, "s": 1}], env, None, None, [3, 1],
                                  None, None, None)
    assert str(s.samples) == "{\n  [0, 1]: 3,\n  [1, 1]: 1\n}"
    empty = _ov.PySolution.from_dicts([], env, None, None, None, None, None, None)
    assert str(empty.samples) == "{\n\n}" and empty.samples.tolist() == []


@pytest.mark.parametrize(
    "index, error, message",
    [(3, IndexError, "index '3' out of bounds for '3' num samples"),
     (2**64, IndexError, "index '18446744073709551616' out of bounds for '3' num samples"),
     ((0, 5), IndexError, "index '(0, 5)' out of bounds for '(3, 3)' (num samples, sample len)"),
     ((3, 0), IndexError, "index '(3, 0)' out of bounds for '(3, 3)' (num samples, sample len)"),
     (-1, ValueError, "Expected a non-negative number, received: -1"),
     ((0, -2), ValueError, "Expected a non-negative number, received: -2"),
     ((0, 1, 2), ValueError, "expected tuple of length 2, but got tuple of length 3"),
     ("a", TypeError, "'str' object is not an instance of 'tuple'"),
     (2**200, TypeError, "'int' object is not an instance of 'tuple'")],
)
def test_samples_index_errors(three, index, error, message):
    with pytest.raises(error) as info:
        three.samples[index]
    assert str(info.value) == message
    if error is not IndexError:
        assert info.value.__notes__ == ["while processing 'index'"]


def test_classes_cannot_be_made_from_python(three):
    for value in (three[0], three[0].sample, three.samples, iter(three), iter(three[0].sample)):
        with pytest.raises(TypeError):
            type(value)()
        with pytest.raises(TypeError):
            type("Sub", (type(value),), {})
