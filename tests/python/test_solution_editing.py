"""PySolution's edits in place (add_var, add_vars, remove_var, remove_vars), aggregate, filter
and filter_feasible."""

import numpy as np
import pytest

from orvela import _ov

B, IB, S, I, R = (_ov.PyVtype.Binary, _ov.PyVtype.InvertedBinary, _ov.PyVtype.Spin,
                  _ov.PyVtype.Integer, _ov.PyVtype.Real)
Min, Max = _ov.PySense.Min, _ov.PySense.Max


@pytest.fixture
def two(env):
    _ov.PyVariable("p", B, env=env)
    _ov.PyVariable("q", B, env=env)
    return _ov.PySolution.from_dicts([{"p": 1, "q": 0}, {"p": 1, "q": 1}], env, None,
                                     _ov.PyTiming(2.0), [2, 3], Max, [1.0, 2.0], None)


def columns(solution):
    return {name: [row[i] for row in solution.samples.tolist()]
            for i, name in enumerate(solution.variable_names)}


# ---- add_var and add_vars ----

@pytest.mark.parametrize(
    "vtype, data, stored",
    [(None, [0.0, 1.0], [0, 1]), (B, [0.0, 1.0 - 1e-7], [0, 1]), (R, [0.0, 0.3], [0.0, 0.3]),
     (S, [-1.0, 1.0], [-1, 1]), (I, [4.0, -2.0], [4, -2])],
)
def test_add_var_by_name(two, vtype, data, stored):
    assert two.add_var("x", data, vtype) is None
    assert two.variable_names == ["p", "q", "x"] and columns(two)["x"] == stored


@pytest.mark.parametrize(
    "data, error, message",
    [([0.0, 0.3], _ov.PySampleIncompatibleVtypeError,
      "sample contains incompatible variable assignments"),
     ([0.0], ValueError, "data length does not match number of samples."),
     ([0.0, 1.0, 1.0], ValueError, "data length does not match number of samples.")],
)
def test_add_var_refusals_change_nothing(two, data, error, message):
    before = two.aggregate()
    with pytest.raises(error) as info:
        two.add_var("x", data, None)
    assert str(info.value) == message and two == before


def test_add_var_with_variables_and_twins(env, two):
    r = _ov.PyVariable("r", R, env=env)
    two.add_var(r, [0.5, 1.5], B)  # the variable's own type wins
    assert columns(two)["r"] == [0.5, 1.5]
    p = env.get_variable("p")
    before = two.aggregate()
    assert two.add_var(~p, [0.0, 0.0], None) is None
    assert two.add_var("t", [0.0, 0.0], IB) is None
    assert two == before


def test_add_var_replaces_a_column_in_place(two):
    two.add_var("p", [2.5, -1.0], R)
    assert two.variable_names == ["p", "q"] and columns(two)["p"] == [2.5, -1.0]


def test_add_vars_walk_the_shortest_list(two):
    two.add_vars(["a", "b"], [[0, 1]], None)
    assert two.variable_names == ["p", "q", "a"]
    two.add_vars(["c", "d", "e"], [[1, 1], [2.5, 3.5], [0, 0]], [None, R])
    assert two.variable_names == ["p", "q", "a", "c", "d"] and columns(two)["d"] == [2.5, 3.5]
    # The first failure ends the call; earlier columns stay.
    with pytest.raises(_ov.PySampleIncompatibleVtypeError):
        two.add_vars(["f", "g"], [[0, 1], [0.5, 0.5]], None)
    assert two.variable_names[-1] == "f"


def test_a_solution_without_columns_takes_columns_as_long_as_its_counts(env):
    blank = _ov.PySolution.from_dicts([{}, {}], env, None, None, None, None, None, None)
    blank.add_var("x", [1.0, 0.0], None)
    assert len(blank) == 2 and blank.samples.tolist() == [[1], [0]]


@pytest.mark.parametrize(
    "args, note",
    [((1, [0.0, 1.0], None), "var"), (("x", "01", None), "data"), (("x", [0.0, "a"], None), "data"),
     (("x", [0.0, 1.0], 1), "vtype")],
)
def test_add_var_argument_errors(two, args, note):
    with pytest.raises(TypeError) as info:
        two.add_var(*args)
    assert info.value.__notes__ == [f"while processing '{note}'"]
    if note == "var":
        assert str(info.value) == "keys have to be 'str' or 'Variable'"


# ---- remove_var, remove_vars and aggregate ----

def test_remove_and_aggregate(env, two):
    assert two.remove_var("nothing") is None and two.variable_names == ["p", "q"]
    two.remove_vars([env.get_variable("q")])
    assert two.variable_names == ["p"] and len(two) == 2 and list(two.counts) == [2, 3]
    merged = two.aggregate()
    assert len(merged) == 1 and list(merged.counts) == [5] and list(merged.raw_energies) == [1.0]
    assert merged.sense is Max and merged.runtime == _ov.PyTiming(2.0)
    merged.add_var("z", [1.0], None)
    assert two.variable_names == ["p"]


@pytest.mark.parametrize("order", [[0, 1, 2, 3], [5, 4, 2, 1], [3, 0, 3, 9, 4], list(range(6))])
def test_remove_vars_keeps_the_order_of_the_rest(env, order):
    names = [f"c{i}" for i in range(6)]
    for name in names:
        _ov.PyVariable(name, B, env=env)
    s = _ov.PySolution.from_arrays(np.array([[0.0, 1, 0, 1, 0, 1]]), None, env, None, None, None,
                                   None, None, None)
    s.remove_vars([f"c{i}" for i in order])
    kept = [n for i, n in enumerate(names) if i not in order]
    assert s.variable_names == kept and columns(s) == {n: [int(n[1]) % 2] for n in kept}
    if kept:  # by position too
        assert [s[0].sample[k] for k in range(len(kept))] == [int(n[1]) % 2 for n in kept]


def test_remove_vars_keeps_the_removals_before_a_failure(env, two):
    gone = _ov.PyVariable("gone", B, env=env)
    two.add_var("gone", [0, 0], None)
    model = _ov.PyModel("m", Min, env)
    model.set_objective(gone + 0)
    model.substitute(gone, _ov.PyExpression(env))
    with pytest.raises(_ov.PyVariableNotExistingError):
        two.remove_vars(["p", gone, "q"])
    assert two.variable_names == ["q", "gone"]


def test_aggregate_of_distinct_rows_is_an_equal_copy(two):
    copy = two.aggregate()
    assert copy == two and copy is not two
    two.remove_var("q")
    assert copy.variable_names == ["p", "q"]


def test_views_see_edits(two):
    view = two[0].sample
    two.remove_var("p")
    assert len(view) == 1 and str(two[0]) == "[0]"


# ---- filter and filter_feasible ----

def test_filter_keeps_what_the_callable_keeps(two):
    assert two.filter(lambda view: True) == two
    kept = two.filter(lambda view: view.counts > 2)
    assert list(kept.counts) == [3] and kept.samples.tolist() == [[1, 1]]
    assert kept.sense is Max and kept.runtime == _ov.PyTiming(2.0)
    assert two.filter(lambda view: np.True_) == two


def test_filter_dropping_everything_keeps_columns_and_lists(two):
    none = two.filter(lambda view: False)
    assert len(none) == 0 and none.variable_names == ["p", "q"]
    assert list(none.raw_energies) == [] and list(none.counts) == []


def test_filter_result_must_be_a_bool(two):
    with pytest.raises(_ov.PyComputationError) as info:
        two.filter(lambda view: 1)
    assert str(info.value) == ("error during computation: TypeError: 'int' object is not an "
                               "instance of 'bool'")
    assert isinstance(info.value.__cause__, TypeError)
    with pytest.raises(_ov.PyComputationError) as info:
        two.filter(lambda view: view.feasible)  # None: never evaluated
    assert "'None' is not an instance of 'bool'" in str(info.value)


def test_filter_stops_at_the_first_error(two):
    calls = []

    def second_fails(view):
        calls.append(view)
        if len(calls) == 2:
            raise KeyError("boom")
        return True

    with pytest.raises(_ov.PyComputationError) as info:
        two.filter(second_fails)
    assert len(calls) == 2 and str(info.value) == "error during computation: KeyError: 'boom'"
    assert isinstance(info.value.__cause__, KeyError)


def test_filter_refuses_what_cannot_be_called(two):
    with pytest.raises(TypeError, match="^The parameter 'f' must be a callable$"):
        two.filter(3)


def test_filter_without_columns_never_calls(env):
    blank = _ov.PySolution.from_dicts([{}, {}], env, None, None, None, None, None, None)
    result = blank.filter(lambda view: pytest.fail("called"))
    assert list(result.counts) == [] and len(result) == 0


def test_filter_views_stand_on_a_copy(two):
    kept = []
    two.filter(lambda view: kept.append(view) or True)
    two.raw_energies = np.array([7.0, 8.0])
    assert [view.raw_energy for view in kept] == [1.0, 2.0]


def test_filter_callable_and_writes(two):
    # Through the same object: refused by its borrow.
    with pytest.raises(_ov.PyComputationError) as info:
        two.filter(lambda view: setattr(two, "sense", Min) or True)
    assert isinstance(info.value.__cause__, RuntimeError)
    assert str(info.value.__cause__) == "Already borrowed"
    # Through another object on the same solution: no lock is held, so it neither waits nor fails.
    twin = _ov.PySolution._from_capsule(two._to_capsule())
    result = two.filter(lambda view: setattr(twin, "sense", Min) or True)
    assert two.sense is Min and result.sense is Max


def test_filter_feasible(env, two):
    with pytest.raises(_ov.PyComputationError) as info:
        two.filter_feasible()
    assert str(info.value) == ("error during computation: no feasible information on solution, "
                               "evaluate first.")
    p, q = env.get_variable("p"), env.get_variable("q")
    model = _ov.PyModel("m", Min, env)
    model.add_constraint(p + q <= 1, "c")
    feasible = model.evaluate(two).filter_feasible()
    assert feasible.samples.tolist() == [[1, 0]] and list(feasible.counts) == [2]
