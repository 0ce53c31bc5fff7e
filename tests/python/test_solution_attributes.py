"""PySolution's attributes (copies and live iterators) and its four setters."""

import numpy as np
import pytest

from orvela import _ov

B = _ov.PyVtype.Binary
Min, Max = _ov.PySense.Min, _ov.PySense.Max


@pytest.fixture
def solution(env):
    x = _ov.PyVariable("x", B, env=env)
    _ov.PyVariable("y", B, env=env)
    ~x
    rows = [{"x": 1, "y": 0}, {"x": 0, "y": 0}, {"x": 0, "y": 1}]
    return _ov.PySolution(rows, [1, 2, 3], [0.5, 1.5, 2.5], None, None, None, None,
                          _ov.PyTiming.from_dict({"qpu": 0.5}, 2.0), Max, env, None, None)


# ---- reads ----

def test_arrays_are_new_copies(solution):
    raw, counts = solution.raw_energies, solution.counts
    assert raw.dtype == np.float64 and counts.dtype == np.uint64
    assert raw.ndim == 1 and raw.flags.c_contiguous and raw.flags.writeable and raw.flags.owndata
    assert list(raw) == [0.5, 1.5, 2.5] and list(counts) == [1, 2, 3]
    raw[0] = 99.0
    counts[0] = 99
    assert solution.raw_energies[0] == 0.5 and solution.counts[0] == 1
    assert solution.obj_values is None


def test_other_reads(solution):
    assert solution.variable_names == ["x", "y"]  # the twin has no column
    assert solution.sense is Max and solution.sense is _ov.PySense.Max
    runtime = solution.runtime
    assert runtime == _ov.PyTiming.from_dict({"qpu": 0.5}, 2.0)
    runtime["late"] = 1.0
    assert solution.runtime.get("late") == []
    first, second = solution.results, solution.results
    next(first)
    assert next(second).counts == 1 and next(first).counts == 2
    assert len(solution.samples) == 3


def test_empty_lists_are_empty_arrays(env):
    _ov.PyVariable("x", B, env=env)
    empty = _ov.PySolution.from_arrays(np.zeros((0, 1)), None, env, None, None, None, None, [],
                                       None)
    assert empty.raw_energies.shape == (0,) and empty.counts.shape == (0,)
    assert empty.counts.dtype == np.uint64 and empty.runtime is None


def test_best_sample_idx_is_not_implemented(solution):
    with pytest.raises(NotImplementedError, match="not implemented"):
        solution.best_sample_idx


# ---- setters ----

@pytest.mark.parametrize("name", ["obj_values", "raw_energies"])
def test_list_setters(solution, name):
    view = solution[2]
    values = np.array([3.0, 2.0, 1.0])
    setattr(solution, name, values)
    values[0] = 42.0
    assert list(getattr(solution, name)) == [3.0, 2.0, 1.0]
    assert getattr(view, name[:-1] if name == "obj_values" else "raw_energy") == 1.0
    setattr(solution, name, None)
    assert getattr(solution, name) is None
    setattr(solution, name, np.array([1.0, 2.0, 3.0])[::1].copy())
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        delattr(solution, name)


@pytest.mark.parametrize("value", [[1.0, 2.0, 3.0], np.zeros(3, dtype=np.float32), np.zeros((3, 1)),
                                   "abc", 1.0])
def test_list_setters_take_float64_vectors_only(solution, value):
    with pytest.raises(TypeError) as info:
        solution.obj_values = value
    assert str(info.value).endswith("object is not an instance of 'ndarray'")
    assert info.value.__notes__ == ["while processing 'values'"]


def test_list_setters_refuse_strided_arrays(solution):
    with pytest.raises(TypeError, match="^The given array is not contiguous or is misaligned.$"):
        solution.raw_energies = np.arange(6, dtype=np.float64)[::2]
    solution.raw_energies = np.ascontiguousarray(np.arange(6, dtype=np.float64)[::2])
    assert list(solution.raw_energies) == [0.0, 2.0, 4.0]


@pytest.mark.parametrize("length", [0, 2, 5])
def test_list_setters_refuse_other_lengths(solution, length):
    before = list(solution.raw_energies)
    with pytest.raises(ValueError, match="^energies length does not match number of samples.$"):
        solution.raw_energies = np.ones(length)
    with pytest.raises(ValueError, match="^obj_values length does not match number of samples.$"):
        solution.obj_values = np.ones(length)
    assert list(solution.raw_energies) == before and solution.obj_values is None


def test_runtime_setter(solution):
    timing = _ov.PyTiming(4.0)
    solution.runtime = timing
    timing["qpu"] = 1.0
    assert solution.runtime == _ov.PyTiming(4.0)
    for value, text in [(None, "'None' is not an instance of 'PyTiming'"),
                        (4.0, "'float' object is not an instance of 'PyTiming'")]:
        with pytest.raises(TypeError) as info:
            solution.runtime = value
        assert str(info.value) == text and info.value.__notes__ == ["while processing 'timing'"]


def test_sense_setter(solution):
    solution.sense = Min
    assert solution.sense is Min and list(solution.raw_energies) == [0.5, 1.5, 2.5]
    with pytest.raises(TypeError) as info:
        solution.sense = 0
    assert str(info.value) == "'int' object is not an instance of 'PySense'"
    assert info.value.__notes__ == ["while processing 'sense'"]
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        del solution.sense


def test_setters_wait_for_no_call(solution):
    def assign(view):
        solution.sense = Min
        return True

    with pytest.raises(_ov.PyComputationError):
        solution.filter(assign)
    assert solution.sense is Max
