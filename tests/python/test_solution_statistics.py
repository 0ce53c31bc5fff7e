"""PySolution's statistics on worked samples."""

import math

import numpy as np
import pytest

from orvela import _ov

Raw, Obj = _ov.PyValueSource.Raw, _ov.PyValueSource.Obj
Min, Max = _ov.PySense.Min, _ov.PySense.Max
R = _ov.PyVtype.Real


def worked(values, counts=None, feasible=None, constraints=None, sense=None, raw=None):
    """One Real column `v` of distinct values 0, 1, 2, ... and the given per-sample lists."""
    n = len(values)
    return _ov.PySolution([{"v": float(i)} for i in range(n)], counts, raw, values, feasible,
                          constraints, None, None, sense, None, [R], None)


def test_expectation_value():
    s = worked([1.0, 2.0, 3.0], counts=[1, 2, 1], raw=[0.5, 0.5, 3.0])
    assert s.expectation_value(Obj) == 2.0
    assert s.expectation_value(Raw) == (0.5 + 1.0 + 3.0) / 4


def test_temperature_weighted():
    s = worked([1.0, 2.0, 3.0], counts=[1, 2, 1])
    assert s.temperature_weighted(0.0, Obj) == s.expectation_value(Obj)
    assert s.temperature_weighted(-0.0, Obj) == 2.0
    w = [math.exp(-0.5 * v) * c for v, c in zip([1.0, 2.0, 3.0], [1, 2, 1])]
    expected = (1.0 * w[0] + 2.0 * w[1] + 3.0 * w[2]) / (w[0] + w[1] + w[2])
    assert s.temperature_weighted(0.5, Obj) == expected
    assert math.isnan(worked([1e3, 2e3]).temperature_weighted(1e3, Obj))


@pytest.mark.parametrize("beta, shown", [(-1.0, "-1"), (math.inf, "inf"), (math.nan, "NaN"),
                                         (-0.25, "-0.25")])
def test_temperature_refuses_beta(beta, shown):
    with pytest.raises(_ov.PyComputationError) as info:
        worked([1.0]).temperature_weighted(beta, Obj)
    assert str(info.value) == f"error during computation: beta needs to be >= 0, is {shown}"


def test_cvar():
    ten = [7.0, 3.0, 9.0, 1.0, 4.0, 8.0, 2.0, 6.0, 5.0, 0.5]
    s = worked(ten, counts=[100] + [1] * 9)
    assert s.cvar(0.25, Obj) == (1.0 / 3) * (0.5 + 1.0 + 2.0)
    assert s.cvar(1.0, Obj) == (1.0 / 10) * sum(ten)
    assert worked(ten, sense=Max).cvar(0.1, Obj) == 0.5


@pytest.mark.parametrize("alpha, shown", [(0.0, "0"), (-0.0, "-0"), (1.5, "1.5"), (math.nan, "NaN"),
                                          (-2.0, "-2")])
def test_cvar_refuses_alpha(alpha, shown):
    with pytest.raises(_ov.PyComputationError) as info:
        worked([1.0]).cvar(alpha, Obj)
    assert str(info.value) == f"error during computation: alpha not in (0, 1], is {shown}"


@pytest.mark.parametrize("method, args", [("expectation_value", ()), ("temperature_weighted", (1.0,)),
                                          ("cvar", (0.5,))])
def test_statistics_need_their_field(method, args):
    s = worked([1.0])
    with pytest.raises(_ov.PyComputationError) as info:
        getattr(s, method)(*args, Raw)
    assert str(info.value) == "error during computation: Field 'raw_energies' not evaluated."
    empty = worked([])
    assert empty.obj_values is None
    with pytest.raises(_ov.PyComputationError, match="Field 'obj_values' not evaluated."):
        getattr(empty, method)(*args, Obj)


def test_no_rows_give_nan(env):
    _ov.PyVariable("v", R, env=env)
    model = _ov.PyModel("m", Min, env)
    none = model.evaluate(_ov.PySolution.from_dicts([], env, None, None, None, None, None, None))
    assert list(none.obj_values) == [] and list(none.counts) == []
    for value in (none.expectation_value(Obj), none.temperature_weighted(1.0, Obj),
                  none.cvar(0.5, Obj), none.feasibility_ratio()):
        assert math.isnan(value)


def test_feasibility_ratio():
    s = worked([1.0, 2.0, 3.0], counts=[1, 2, 5], feasible=[True, False, True])
    assert s.feasibility_ratio() == 6 / 8
    with pytest.raises(_ov.PyComputationError,
                       match="^error during computation: feasible is not set.$"):
        worked([1.0]).feasibility_ratio()
    assert math.isnan(worked([1.0], counts=[0], feasible=[True]).feasibility_ratio())


def test_counts_past_2_64_in_sum_weigh_as_they_are():
    s = worked([1.0, 3.0], counts=[2**64 - 1, 2**64 - 1], feasible=[True, False])
    assert s.expectation_value(Obj) == 2.0
    assert s.temperature_weighted(0.0, Obj) == 2.0
    assert s.feasibility_ratio() == 0.5


def test_highest_constraint_violation():
    flags = [{"a": False, "b": True}, {"a": False, "b": False}, {"a": True, "b": True}]
    s = worked([1.0, 2.0, 3.0], counts=[1, 1, 10], constraints=flags)
    assert s.highest_constraint_violation() == "a"
    ok = worked([1.0], constraints=[{"c1": True, "c2": True}])
    assert ok.highest_constraint_violation() in ("c1", "c2")
    with pytest.raises(_ov.PyComputationError,
                       match="^error during computation: constraints is not set.$"):
        worked([1.0]).highest_constraint_violation()


def test_best_views():
    values = [2.0, 1.0, 1.0 + 2**-52, 1.0]
    s = worked(values, feasible=[True] * 4)
    best = s.best()
    assert isinstance(best, list) and [v.obj_value for v in best] == values[1:]
    assert [str(v) for v in best] == ["[1.0]", "[2.0]", "[3.0]"]
    assert worked(values, feasible=[True] * 4, sense=Max).best()[0].obj_value == 2.0
    assert len(worked([5.0], feasible=[True]).best()) == 1
    s.obj_values = np.array([9.0, 9.0, 9.0, 9.0])
    assert best[0].obj_value == 9.0


def test_best_without_candidates():
    assert worked([1.0]).best() is None
    assert worked([1.0, 2.0], feasible=[False, False]).best() is None
    assert worked([math.inf, 1.0], feasible=[True, False], sense=Max).best() == []
    assert worked([math.nan, 1.0], feasible=[True, True], sense=Max).best() == []


# An infinite value is never within reach of a finite best, and an infinite best passes no row.
@pytest.mark.parametrize("values, sense, rows", [
    ([math.inf, 1.0], Min, [1]), ([math.inf, 1.0], Max, []), ([1.0, -math.inf], Max, [0]),
    ([-math.inf, 1.0, 1.0], Min, []), ([2.0, -math.inf, 2.0], Max, [0, 2]),
])
def test_best_with_infinite_values(values, sense, rows):
    best = worked(values, feasible=[True] * len(values), sense=sense).best()
    assert [v.obj_value for v in best] == [values[r] for r in rows]


@pytest.mark.parametrize("call, note", [(lambda s: s.cvar("a", Obj), "alpha"),
                                        (lambda s: s.cvar(0.5, None), "value_toggle"),
                                        (lambda s: s.temperature_weighted(0.5, 1), "value_toggle"),
                                        (lambda s: s.expectation_value(Min), "value_toggle")])
def test_argument_errors(call, note):
    with pytest.raises(TypeError) as info:
        call(worked([1.0]))
    assert info.value.__notes__ == [f"while processing '{note}'"]
