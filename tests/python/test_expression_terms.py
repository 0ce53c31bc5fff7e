"""Term access of expressions, the term classes and the term iterator."""

import pytest

from orvela import _ov

E = _ov.PyExpression
V = _ov.PyVariable
Vt = _ov.PyVtype


@pytest.fixture
def ints(env):
    return [V(name, Vt.Integer, env=env) for name in "ijk"]


def names(variables):
    return [v.name for v in variables]


def test_lists_and_counts(xyz):
    x, y, z = xyz
    expr = 2 * x + 3 * x * y + z - z + 5
    assert [(v.name, c) for v, c in expr.linear_items()] == [("x", 2.0)]
    assert [(a.name, b.name, c) for a, b, c in expr.quadratic_items()] == [("x", "y", 3.0)]
    assert expr.higher_order_items() == []
    assert names(expr.variables()) == ["x", "y"]
    assert expr.num_variables == 2 and expr.degree() == 2
    assert expr.get_linear(z) == 0.0 and expr.get_offset() == 5.0
    assert expr.has_quadratic() and not expr.has_higher_order() and not expr.is_constant()
    items = list(expr.items())
    assert [type(t) for t, _ in items] == [_ov.PyLinear, _ov.PyQuadratic, _ov.PyConstant]
    assert [c for _, c in items] == [2.0, 3.0, 5.0]
    assert str(items[0][0]) == "Linear(x)" and str(items[1][0]) == "Quadratic(x, y)"
    assert str(items[2][0]) == "Constant()"


@pytest.mark.parametrize("offset, yielded", [(0.0, []), (7.0, [7.0])])
def test_constant_expressions(env, offset, yielded):
    expr = E.const(offset, env)
    assert [c for _, c in expr.items()] == yielded
    assert expr.degree() == 0 and expr.is_constant() and expr.variables() == []
    assert not expr.has_quadratic() and not expr.has_higher_order()


def test_single_coefficients(env, xyz, ints):
    x, y, _ = xyz
    i, j, k = ints
    expr = 3 * x * y + 4 * i * i + 5 * i * j * j * k
    assert expr.get_quadratic(x, y) == expr.get_quadratic(y, x) == 3.0
    assert expr.get_quadratic(i, i) == 4.0
    assert [(a.name, b.name, c) for a, b, c in expr.quadratic_items()][-1] == ("i", "i", 4.0)
    assert expr.get_higher_order([k, j, i, j]) == expr.get_higher_order((i, j, j, k)) == 5.0
    assert expr.get_higher_order([i, j, k]) == 0.0
    assert expr.get_higher_order([x, y]) == 0.0
    assert [(names(vs), c) for vs, c in expr.higher_order_items()] == [(["i", "j", "j", "k"], 5.0)]
    assert expr.degree() == 4 and expr.has_higher_order()
    # Only the index counts: a variable of another environment reads the same slot.
    foreign = V("other", Vt.Binary, env=_ov.PyEnvironment())
    assert (2 * x).get_linear(foreign) == 2.0


def test_single_coefficient_errors(xyz):
    expr = xyz[0] + 1
    cases = [
        (lambda: expr.get_linear(3), "var", "Expected (Py)Variable"),
        (lambda: expr.get_quadratic(xyz[0], "y"), "v", "Expected (Py)Variable"),
        (lambda: expr.get_higher_order("xyz"), "vars", "Can't extract `str` to `Vec`"),
        (lambda: expr.get_higher_order({1: 2}), "vars", "'dict' object is not an instance of 'Sequence'"),
        (lambda: expr.get_higher_order([xyz[0], 1]), "vars", "Expected (Py)Variable"),
    ]
    for call, parameter, message in cases:
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value) == message
        assert info.value.__notes__ == [f"while processing '{parameter}'"]


def test_inverted_twins_count_as_variables_but_not_in_num_variables(xyz):
    x, y, _ = xyz
    expr = x + y + ~x
    assert expr.num_variables == 2
    assert names(expr.variables()) == ["x", "y", "~x"]


def test_environment_is_shared(env, xyz):
    assert (xyz[0] + 1).environment == env


def test_removed_variable_is_reported_by_num_variables(env):
    gone = V("gone", Vt.Binary, env=env)
    kept = V("kept", Vt.Binary, env=env)
    expr = gone + kept
    model = _ov.PyModel("m", _ov.PySense.Min, env)
    model.objective = gone + kept
    model.substitute(gone, kept)
    with pytest.raises(_ov.PyVariableNotExistingError, match="^variable does not exist: 0$"):
        expr.num_variables
    (term, _), _ = list(expr.items())
    with pytest.raises(_ov.PyVariableNotExistingError, match="^variable does not exist: 0$"):
        str(term)
    assert term.var.is_equal(gone)  # reading the handle does not fail


# --- term classes and the iterator -----------------------------------------------------------


def test_iterator_is_a_snapshot(xyz):
    x, y, _ = xyz
    expr = x + 2 * y
    iterator = expr.items()
    expr += 5
    expr *= 0
    assert iter(iterator) is iterator
    assert [c for _, c in iterator] == [1.0, 2.0]
    for _ in range(2):
        with pytest.raises(StopIteration):
            next(iterator)


def test_match_statements(xyz, ints):
    x, y, _ = xyz
    i, j, _ = ints
    expr = x * y + x + 3 + i * i * j

    def kind(term):
        match term:
            case _ov.PyQuadratic(a, b):
                return ("quadratic", a.name, b.name)
            case _ov.PyLinear(v):
                return ("linear", v.name)
            case _ov.PyHigherOrder(vs):
                return ("higher", tuple(v.name for v in vs))
            case _ov.PyConstant():
                return ("constant",)

    assert sorted(kind(t) for t, _ in expr.items()) == sorted(
        [("linear", "x"), ("quadratic", "x", "y"), ("higher", ("i", "i", "j")), ("constant",)]
    )


def test_term_class_surface(ints):
    i, j, _ = ints
    ((term, _),) = list((i * i * j).items())
    assert str(term) == "HigherOrder(i, i, j)" and names(term.vars) == ["i", "i", "j"]
    assert term.vars[0] is not term.vars[0]
    assert _ov.PyLinear.__match_args__ == ("var",)
    assert _ov.PyQuadratic.__match_args__ == ("var_a", "var_b")
    assert _ov.PyHigherOrder.__match_args__ == ("vars",)
    assert not hasattr(_ov.PyConstant, "__match_args__")
    for cls in [_ov.PyConstant, _ov.PyLinear, _ov.PyQuadratic, _ov.PyHigherOrder,
                _ov.PyExpressionIterator]:
        with pytest.raises(TypeError):
            cls()
    type("Sub", (_ov.PyLinear,), {})
    with pytest.raises(TypeError):
        type("Sub", (_ov.PyExpressionIterator,), {})
    with pytest.raises(TypeError):
        _ov.PyLinear(i)
