"""Variable arithmetic, comparisons into constraints, the identity test and the texts."""

import pytest

from orvela import _ov

from helpers import Holder, terms

E = _ov.PyExpression
V = _ov.PyVariable
Vt = _ov.PyVtype
Cmp = _ov.PyComparator


@pytest.fixture
def var(env):
    def make(name, vtype=Vt.Binary):
        return V(name, vtype, env=env)

    return make


def removed_variable(env):
    """A variable that its environment no longer holds (a substitution removes it)."""
    x = V("gone", Vt.Binary, env=env)
    y = V("kept", Vt.Binary, env=env)
    model = _ov.PyModel("m", _ov.PySense.Min, env)
    model.objective = x + y
    model.substitute(x, y)
    return x


# --- arithmetic ------------------------------------------------------------------------------


def test_operator_results(var):
    x, y = var("x"), var("y")
    cases = [
        (x + x, {("x",): 2.0}),
        (x + y, {("x",): 1.0, ("y",): 1.0}),
        (3 - x, {("x",): -1.0, (): 3.0}),
        (x - 3, {("x",): 1.0, (): -3.0}),
        (0 + x, {("x",): 1.0}),
        (True + x, {("x",): 1.0, (): 1.0}),
        (x * 0, {}),
        (x * 1, {("x",): 1.0}),
        (2.5 * x, {("x",): 2.5}),
        (x * y, {("x", "y"): 1.0}),
        (-x, {("x",): -1.0}),
        (x - y, {("x",): 1.0, ("y",): -1.0}),
        (x + (y + 1), {("x",): 1.0, ("y",): 1.0, (): 1.0}),
        ((y + 1) + x, {("x",): 1.0, ("y",): 1.0, (): 1.0}),
        (x - (y + 1), {("x",): 1.0, ("y",): -1.0, (): -1.0}),
        ((y + 1) - x, {("x",): -1.0, ("y",): 1.0, (): 1.0}),
        (x * (y + 2), {("x", "y"): 1.0, ("x",): 2.0}),
        (sum([x, y]), {("x",): 1.0, ("y",): 1.0}),
    ]
    for result, expected in cases:
        assert type(result) is E
        assert terms(result) == expected
    assert terms(x - x) == {} and (x - x).linear_items() == []


def test_wrapper_operands(var):
    x, y = var("x"), var("y")
    assert terms(Holder(_v=y) + x) == {("x",): 1.0, ("y",): 1.0}
    assert terms(Holder(_expr=y + 1) - x) == {("x",): -1.0, ("y",): 1.0, (): 1.0}
    assert terms(x * Holder(_v=y)) == {("x", "y"): 1.0}


@pytest.mark.parametrize(
    "vtype, power, expected",
    [
        (Vt.Binary, 5, {("b",): 1.0}),
        (Vt.Spin, 4, {(): 1.0}),
        (Vt.Spin, 3, {("b",): 1.0}),
        (Vt.Integer, 2, {("b", "b"): 1.0}),
        (Vt.Integer, 3, {("b", "b", "b"): 1.0}),
        (Vt.Real, 0, {(): 1.0}),
        (Vt.Binary, 1, {("b",): 1.0}),
        (Vt.Spin, True, {("b",): 1.0}),
    ],
)
def test_power_reduction_by_type(var, vtype, power, expected):
    assert terms(var("b", vtype) ** power) == expected


@pytest.mark.parametrize(
    "vtype, square, shifted_square",
    [
        (Vt.Binary, {("v",): 1.0}, {("v",): 2.0}),
        (Vt.InvertedBinary, {("~v",): 1.0}, {("~v",): 2.0}),
        (Vt.Spin, {(): 1.0}, {("v",): 1.0, (): 1.0}),
        (Vt.Integer, {("v", "v"): 1.0}, {("v", "v"): 1.0, ("v",): 1.0}),
        (Vt.Real, {("v", "v"): 1.0}, {("v", "v"): 1.0, ("v",): 1.0}),
    ],
)
def test_operator_results_per_type(var, vtype, square, shifted_square):
    v = ~var("v") if vtype == Vt.InvertedBinary else var("v", vtype)
    name = v.name
    assert terms(v * v) == terms(v**2) == square
    assert terms((v + 1) * v) == terms(v * (v + 1)) == shifted_square
    assert terms(v + v) == {(name,): 2.0}
    assert terms(-v) == {(name,): -1.0}
    assert terms(2 * v - 1) == {(name,): 2.0, (): -1.0}


def test_products_reduced_by_type(var):
    b = var("b")
    assert terms(b * ~b) == {} and (b * ~b).get_offset() == 0.0
    assert terms(~b * b) == {}
    s = var("s", Vt.Spin)
    assert terms(s * s) == {(): 1.0}


def test_power_errors(var):
    x = var("x")
    with pytest.raises(TypeError):
        x**2.0
    with pytest.raises(ValueError) as info:
        x**-1
    assert str(info.value) == "Expected a non-negative number, received: -1"
    for call in [lambda: pow(x, 2, 5), lambda: pow(x, -1, 5)]:
        with pytest.raises(_ov.PyOrvelaError, match="^the 'modulo' parameter is not supported.$"):
            call()
    with pytest.raises(TypeError):
        pow(x, 2, 2.5)
    with pytest.raises(TypeError):
        2**x
    with pytest.raises(OverflowError):
        x ** (2**70)


@pytest.mark.parametrize("operator", ["+", "-", "*"])
def test_refused_operands(var, operator):
    x = var("x")
    for other in ["a", None, [1]]:
        with pytest.raises(TypeError):
            eval(f"x {operator} other")
        with pytest.raises(TypeError):
            eval(f"other {operator} x")
    with pytest.raises(TypeError):
        x / 2
    with pytest.raises(TypeError):
        +x


def test_different_environments(var):
    x = var("x")
    other_env = _ov.PyEnvironment()
    y = V("y", Vt.Binary, env=other_env)
    for build in [lambda: x + y, lambda: x - y, lambda: x * y, lambda: x + (y + 0),
                  lambda: x - (y + 0), lambda: (y + 0) - x, lambda: x * (y + 0)]:
        with pytest.raises(_ov.PyDifferentEnvsError, match="^different environments encountered$"):
            build()


def test_removed_variable(env):
    gone = removed_variable(env)
    for build in [lambda: gone + 1, lambda: -gone, lambda: gone**2, lambda: gone * 2,
                  lambda: 1 - gone, lambda: str(gone), lambda: repr(gone)]:
        with pytest.raises(_ov.PyVariableNotExistingError, match="^variable does not exist: 0$"):
            build()
    assert gone.is_equal(gone)


def test_operands_never_change(env, var):
    x = var("x")
    model = _ov.PyModel("m", _ov.PySense.Min, env)
    model.objective = x + 1
    expr = x + 2
    x + expr, x - expr, x * expr, x * model.objective
    assert str(expr) == "x + 2" and str(model.objective) == "x + 1"


# --- comparisons -----------------------------------------------------------------------------


def test_comparisons_build_constraints(var):
    x, y = var("x"), var("y")
    le = x <= 3
    assert le.comparator == Cmp.Le and le.rhs == 3.0 and terms(le.lhs) == {("x",): 1.0}
    ge = x >= y
    assert ge.comparator == Cmp.Ge and terms(ge.lhs) == {("x",): 1.0, ("y",): -1.0}
    eq = x == 2.5
    assert eq.comparator == Cmp.Eq and eq.rhs == 2.5
    named = x <= (4, "limit")
    assert named.name == "limit" and named.rhs == 4.0
    reflected = 3 <= x
    assert reflected.comparator == Cmp.Ge and reflected.rhs == 3.0
    same = x <= x
    assert same.lhs.linear_items() == [] and same.lhs.get_linear(x) == 0.0
    assert ((x + 0) == y).comparator == Cmp.Eq


def test_equality_between_variables_refused(var):
    x, y = var("x"), var("y")
    for call in [lambda: x == y, lambda: x == x, lambda: x != y, lambda: x == (y, "name"),
                 lambda: x == Holder(_v=y)]:
        with pytest.raises(_ov.PyOrvelaError) as info:
            call()
        assert str(info.value) == "cannot use '__eq__' on two PyVariables directly. Use '.is_equal'"


def test_comparison_fallbacks(var):
    x = var("x")
    assert (x != 3) is False
    assert (x != "s") is True
    assert (x == None) is False  # noqa: E711
    with pytest.raises(TypeError):
        x < 3
    with pytest.raises(TypeError):
        x <= "s"


# --- identity test and texts -----------------------------------------------------------------


def test_is_equal(env, var):
    x, y = var("x"), var("y")
    assert x.is_equal(x) and not x.is_equal(y)
    copy = _ov.PyEnvironment.decode(env.encode())
    assert x.is_equal(copy.get_variable("x"))
    assert x.is_equal(Holder(_v=x))
    with pytest.raises(TypeError) as info:
        x.is_equal(3)
    assert str(info.value) == "Expected (Py)Variable"
    assert info.value.__notes__ == ["while processing 'other'"]


def test_texts(env, var):
    x = var("x")
    n = var("n", Vt.Integer)
    assert str(x) == "x: Binary"
    assert repr(x) == f'Variable(name="x", vtype=Binary, id=0, env={env.id})'
    assert str(n).startswith("n: Integer")
