"""Expression queries and rewrites, and evaluation on dicts of values."""

import numpy
import pytest

from orvela import _ov

from helpers import Holder, terms

E = _ov.PyExpression
V = _ov.PyVariable
Vt = _ov.PyVtype


def twin_environment():
    other = _ov.PyEnvironment()
    return [V(name, Vt.Binary, env=other) for name in "xyz"]


# --- comparisons -----------------------------------------------------------------------------


def test_is_equal(env, xyz):
    x, y, _ = xyz
    assert (x + 1).is_equal(x + 2)  # offsets take no part
    assert not x.__add__(0).is_equal(x + y - y)  # a stored zero for y
    quadratic_zero = x * y - x * y + x
    assert not quadratic_zero.is_equal(x + 0)  # a present store differs from an absent one
    ox, oy, _ = twin_environment()
    assert not (x + y).is_equal(ox + oy)
    assert (x + y).equal_contents(ox + oy)
    nan = x * float("nan")
    assert not nan.is_equal(nan)
    same = x + 1
    assert same.is_equal(same) and same.is_equal(E._from_capsule(same._to_capsule()))


def test_equal_contents_is_one_way(xyz):
    x, y, _ = xyz
    assert (x + 0).equal_contents(x + y) and not (x + y).equal_contents(x + 0)
    assert (x + 0).equal_contents(x + 5) and not (x + 5).equal_contents(x + 0)
    missing = V("w", Vt.Binary, env=_ov.PyEnvironment())
    assert not (missing + 0).equal_contents(x + 0)
    assert (x + y - y).equal_contents(x + 0)
    assert (x + 0).equal_contents(Holder(_expr=x + 0))


def test_comparison_argument_errors(xyz):
    for method in ["is_equal", "equal_contents"]:
        with pytest.raises(TypeError) as info:
            getattr(xyz[0] + 0, method)(xyz[0])
        assert str(info.value) == "Expected (Py)Expression"
        assert info.value.__notes__ == ["while processing 'other'"]


# --- filter ----------------------------------------------------------------------------------


def test_filter_keeps_chosen_terms(env, xyz):
    x, y, z = xyz
    i, j, k = (V(n, Vt.Integer, env=env) for n in "ijk")
    expr = 2 * x + 3 * x * y + 4 * i * j * k + 5 + z - z
    seen = []

    def record(term, coefficient):
        seen.append((type(term), coefficient))
        return True

    assert terms(expr.filter(record)) == terms(expr)
    assert seen == [(_ov.PyLinear, 2.0), (_ov.PyQuadratic, 3.0), (_ov.PyHigherOrder, 4.0),
                    (_ov.PyConstant, 5.0)]
    nothing = expr.filter(lambda t, c: False)
    assert terms(nothing) == {} and not nothing.has_quadratic() and nothing.get_offset() == 0.0
    linear = expr.filter(lambda t, c: isinstance(t, _ov.PyLinear))
    assert terms(linear) == {("x",): 2.0}
    assert not linear.has_quadratic() and linear.is_equal(linear.filter(lambda t, c: True))
    assert terms(expr.filter(lambda t, c: numpy.bool_(c > 2.5))) == {
        ("x", "y"): 3.0, ("i", "j", "k"): 4.0, (): 5.0}
    offered = []
    (x + 0).filter(lambda t, c: offered.append(c) or True)
    assert offered == [1.0]


@pytest.mark.parametrize("answer", [1, None, "yes"])
def test_filter_answer_not_a_bool(xyz, answer):
    with pytest.raises(_ov.PyComputationError) as info:
        (xyz[0] + 1).filter(lambda t, c: answer)
    cause = info.value.__cause__
    assert isinstance(cause, TypeError)
    assert str(info.value) == f"error during computation: TypeError: {cause}"


def test_filter_predicate_errors(xyz):
    def failing(term, coefficient):
        raise KeyError("boom")

    with pytest.raises(_ov.PyComputationError) as info:
        (xyz[0] + 1).filter(failing)
    assert str(info.value) == "error during computation: KeyError: 'boom'"
    assert isinstance(info.value.__cause__, KeyError)
    with pytest.raises(TypeError, match="^The parameter 'cond' must be a callable$"):
        (xyz[0] + 1).filter(3)


def test_filter_predicate_may_edit_a_second_handle(xyz):
    expr = xyz[0] + 1
    alias = E._from_capsule(expr._to_capsule())

    def edit(term, coefficient):
        nonlocal alias
        alias += 1
        return True

    assert terms(expr.filter(edit)) == {("x",): 1.0, (): 1.0}
    assert expr.get_offset() == 3.0


# --- derivative and neighbourhood ------------------------------------------------------------


def test_derivative_and_neighborhood(env, xyz):
    x, y, z = xyz
    expr = 2 * x * y + 3 * x + 1
    assert terms(expr.derivative(x)) == {("y",): 2.0, (): 3.0}
    absent = expr.derivative(z)
    assert terms(absent) == {} and absent.get_offset() == 0.0
    assert [v.name for v in (x * y + y * z + x).neighborhood(x)] == ["y"]
    # Only the index is used.
    foreign = V("first", Vt.Binary, env=_ov.PyEnvironment())
    assert [v.name for v in (x * y).neighborhood(foreign)] == ["y"]
    assert terms(expr.derivative(foreign)) == {("y",): 2.0, (): 3.0}
    with pytest.raises(TypeError) as info:
        expr.derivative("x")
    assert info.value.__notes__ == ["while processing 'var'"]


def test_neighborhood_of_a_square_holds_the_variable(env):
    n = V("n", Vt.Integer, env=env)
    m = V("m", Vt.Integer, env=env)
    assert [v.name for v in (n * n + n * m).neighborhood(n)] == ["n", "m"]


# --- substitute and separate -----------------------------------------------------------------


def test_substitute(env, xyz):
    x, y, z = xyz
    expr = 2 * x * z + x + 1
    assert terms(expr.substitute(x, y)) == {("y", "z"): 2.0, ("y",): 1.0, (): 1.0}
    assert terms(expr.substitute(x, y + 1)) == {("y", "z"): 2.0, ("z",): 2.0, ("y",): 1.0, (): 2.0}
    assert terms(expr.substitute(y, z)) == terms(expr)
    assert terms(expr.substitute(x, expr)) == terms(expr.substitute(x, 2 * x * z + x + 1))
    assert terms(expr) == {("x", "z"): 2.0, ("x",): 1.0, (): 1.0}


def test_substitute_a_subclass_instance_as_itself(env, xyz):
    x, y, z = xyz

    class Sub(E):
        _v = property(lambda self: x)

    s = Sub(env)
    s += y
    assert terms((2 * x * z).substitute(z, s)) == {("x", "y"): 2.0}


def test_substitute_errors(env, xyz):
    x, y, _ = xyz
    foreign = V("x", Vt.Binary, env=_ov.PyEnvironment())
    with pytest.raises(_ov.PyDifferentEnvsError):
        (x + 0).substitute(x, foreign)
    with pytest.raises(_ov.PyDifferentEnvsError):
        (x + 0).substitute(foreign, y)
    with pytest.raises(TypeError) as info:
        (x + 0).substitute(x, 2)
    lines = str(info.value).split("\n")
    assert lines[0] == "failed to extract enum Replacement ('Var | Expr')"
    assert lines[1].startswith("- variant Var (Var): TypeError: failed to extract field Replacement::Var.0")
    assert lines[2].startswith("- variant Expr (Expr): TypeError: failed to extract field Replacement::Expr.0")
    assert info.value.__notes__ == ["while processing 'replacement'"]
    with pytest.raises(TypeError) as info:
        (x + 0).substitute(2, y)
    assert info.value.__notes__ == ["while processing 'target'"]


def test_separate(env, xyz):
    x, y, z = xyz
    expr = 2 * x * y + 3 * z + x + 4
    with_, without = expr.separate([x, x])
    assert terms(with_) == {("x", "y"): 2.0, ("x",): 1.0} and with_.get_offset() == 0.0
    assert terms(without) == {("z",): 3.0, (): 4.0} and not without.has_quadratic()
    empty, everything = expr.separate([])
    assert terms(empty) == {} and terms(everything) == terms(expr)
    foreign = V("x", Vt.Binary, env=_ov.PyEnvironment())
    with pytest.raises(_ov.PyDifferentEnvsError):
        expr.separate([x, foreign])
    for variables, message in [
        (["x"], "Expected (Py)Variable"),
        ("x", "Can't extract `str` to `Vec`"),
        ({1: x}, "'dict' object is not an instance of 'Sequence'"),
    ]:
        with pytest.raises(TypeError) as info:
            expr.separate(variables)
        assert str(info.value) == message
        assert info.value.__notes__ == ["while processing 'variables'"]


def test_objective_view_results_are_standalone(env, xyz):
    x, y, _ = xyz
    model = _ov.PyModel("m", _ov.PySense.Min, env)
    model.objective = x * y + x
    derived = [model.objective.derivative(x), model.objective.substitute(x, y),
               model.objective.filter(lambda t, c: True), model.objective.separate([x])[1]]
    model.objective += 5
    assert [terms(d) for d in derived] == [{("y",): 1.0, (): 1.0}, {("y",): 2.0},
                                           {("x", "y"): 1.0, ("x",): 1.0}, {}]


# --- evaluation on dicts ---------------------------------------------------------------------


def test_evaluate_sample(env, xyz):
    x, y, _ = xyz
    expr = 3 * x * y + 1
    assert expr.evaluate_sample({"x": 1.0, "y": 2.0, "z": 7.0}) == 7.0
    assert expr.evaluate_sample({x: 1, "y": True}) == 4.0
    assert expr.evaluate_sample({"x": 0.0, x: 1.0, "y": 1.0}) == 4.0  # the later entry wins
    inverted = ~x + 0
    assert inverted.evaluate_sample({"x": 1}) == 0.0
    assert inverted.evaluate_sample({"x": 0}) == 1.0
    with pytest.raises(_ov.PyVariableNotExistingError, match="^variable does not exist: x$"):
        inverted.evaluate_sample({"~x": 1.0})
    with pytest.raises(_ov.PyVariableNotExistingError, match="^variable does not exist: y$"):
        expr.evaluate_sample({"x": 1.0})
    # Names, not environments, match values to variables.
    ox, oy, _ = twin_environment()
    assert (3 * ox * oy + 1).evaluate_sample({x: 1.0, y: 1.0}) == 4.0


def test_evaluate_sample_argument_errors(xyz):
    expr = xyz[0] + 1
    with pytest.raises(TypeError) as info:
        expr.evaluate_sample(42)
    lines = str(info.value).split("\n")
    assert lines == [
        "failed to extract enum SampleIn ('Sample | Dict')",
        "- variant Sample (Sample): TypeError: failed to extract field SampleIn::Sample.0, "
        "caused by TypeError: 'int' object is not an instance of 'PySampleView'",
        "- variant Dict (Dict): TypeError: failed to extract field SampleIn::Dict.0, "
        "caused by TypeError: 'int' object is not an instance of 'dict'",
    ]
    assert info.value.__notes__ == ["while processing 'sample'"]
    for bad in [{1: 1.0}, {"x": "a"}]:
        with pytest.raises(TypeError) as info:
            expr.evaluate_sample(bad)
        assert "SampleIn::Dict" in str(info.value)
    with pytest.raises(TypeError, match="keys have to be 'str' or 'Variable'"):
        expr.evaluate_sample({1: 1.0})


def test_evaluate_sample_dict_changed_while_read(xyz):
    class Growing:
        def __float__(self):
            sample["extra"] = 1.0
            return 1.0

    sample = {"x": Growing()}
    with pytest.raises(TypeError) as info:
        (xyz[0] + 1).evaluate_sample(sample)
    assert "RuntimeError: dictionary changed size during iteration" in str(info.value)
