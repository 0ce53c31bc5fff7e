"""Expressions: construction, text, comparisons into constraints, arithmetic and in-place edits."""

import math
import operator
import sys

import pytest

from orvela import _ov

from helpers import Holder, terms

E = _ov.PyExpression
V = _ov.PyVariable
Vt = _ov.PyVtype
Cmp = _ov.PyComparator


# --- construction and text -------------------------------------------------------------------


def test_constructor_uses_active_or_given_environment(env):
    with env:
        active = E()
    assert str(active) == "0" and active.get_offset() == 0.0
    assert active.environment == env
    other = _ov.PyEnvironment()
    with env:
        given = E(env=other)
    assert given.environment == other
    assert E(Holder(_env=other)).environment == other


def test_constructor_errors():
    with pytest.raises(_ov.PyNoActiveEnvironmentFoundError, match="^no active environment found.$"):
        E()
    with pytest.raises(TypeError) as info:
        E(env=3)
    assert str(info.value) == "Expected (Py)Environment"
    assert info.value.__notes__ == ["while processing 'env'"]


@pytest.mark.parametrize(
    "value, offset",
    [(-0.0, 0.0), (True, 1.0), (2, 2.0), (1.5, 1.5), (float("inf"), float("inf"))],
)
def test_const(env, value, offset):
    expr = E.const(value, env)
    assert expr.get_offset() == offset
    assert math.copysign(1.0, expr.get_offset()) == 1.0
    assert expr.is_constant() and expr.environment == env


def test_const_errors(env):
    with pytest.raises(TypeError) as info:
        E.const("a", env)
    assert info.value.__notes__ == ["while processing 'val'"]
    with pytest.raises(_ov.PyNoActiveEnvironmentFoundError):
        E.const(1.0)


def test_subclass_instances_and_results_of_base_class(env):
    class Sub(E):
        pass

    sub = Sub(env)
    assert type(sub) is Sub
    assert type(sub + 1) is E
    assert type(sub <= 1) is _ov.PyConstraint


def test_dropped_instances_come_back_fresh(env, xyz):
    x, y, _ = xyz

    class Sub(E):
        pass

    type_refs = sys.getrefcount(E), sys.getrefcount(Sub)
    for _ in range(3):
        # More than are kept for reuse, of the class and a subclass, dropped together.
        held = [float(k) * x for k in range(300)] + [Sub(env) for _ in range(5)]
        assert terms(held[7]) == terms(7.0 * x)
        del held
    assert (sys.getrefcount(E), sys.getrefcount(Sub)) == type_refs
    e = 2.0 * x + y
    assert type(e) is E and terms(e) == terms(y + x * 2.0)
    e += x
    assert e.get_linear(x) == 3.0


def test_class_surface(env):
    expr = E(env)
    assert E.__doc__ == "Python-visible expression wrapper."
    assert E.__text_signature__ == "(env=None)"
    with pytest.raises(TypeError, match="unhashable"):
        hash(expr)
    assert bool(expr) is True
    with pytest.raises(TypeError):
        len(expr)
    with pytest.raises(TypeError):
        iter(expr)
    with pytest.raises(TypeError):
        +expr
    with pytest.raises(TypeError):
        expr / 2
    assert repr(expr).startswith("<builtins.PyExpression object at ")


def test_text_of_terms(xyz):
    x, y, z = xyz
    assert str(2 * x + 3 * x * y - z + 5) == "3 x y + 2 x - z + 5"


# --- deep_clone_many -------------------------------------------------------------------------


def test_deep_clone_many_moves_copies_into_one_new_environment(env, xyz):
    x, y, _ = xyz
    first, second = E.deep_clone_many([x + 1, 2 * y])
    assert first.environment == second.environment
    new_env = first.environment
    assert new_env != env and new_env.id != env.id and new_env.equal_contents(env)
    assert str(first + second) == "x + 2 y + 1"
    with pytest.raises(_ov.PyDifferentEnvsError, match="^different environments encountered$"):
        first + x
    assert E.deep_clone_many([]) == []
    assert E.deep_clone_many(()) == []


def test_deep_clone_many_compares_every_environment_by_value(env):
    # A NaN bound equals nothing: by value its environment differs even from itself.
    n = V("n", Vt.Real, _ov.PyBounds(float("nan"), 5.0), env=env)
    with pytest.raises(_ov.PyDifferentEnvsError):
        E.deep_clone_many([n + 1, 2 * n])


def test_deep_clone_many_errors(env, xyz):
    x = xyz[0]
    other = V("x", Vt.Binary, env=_ov.PyEnvironment())
    with pytest.raises(_ov.PyDifferentEnvsError):
        E.deep_clone_many([x + 0, other + 0])
    for exprs, message in [
        ("ab", "Can't extract `str` to `Vec`"),
        ({1: x}, "'dict' object is not an instance of 'Sequence'"),
        ([x + 0, 3], "Expected (Py)Expression"),
    ]:
        with pytest.raises(TypeError) as info:
            E.deep_clone_many(exprs)
        assert str(info.value) == message
        assert info.value.__notes__ == ["while processing 'exprs'"]


# --- comparisons -----------------------------------------------------------------------------


def test_comparisons_build_constraints(xyz):
    x, y, _ = xyz
    expr = 2 * x + 5
    le = expr <= 7
    assert le.comparator == Cmp.Le and le.rhs == 2.0 and str(le.lhs) == "2 x"
    ge = expr >= (1, "named")
    assert ge.comparator == Cmp.Ge and ge.name == "named" and ge.rhs == -4.0
    eq = expr == y
    assert eq.comparator == Cmp.Eq and terms(eq.lhs) == {("x",): 2.0, ("y",): -1.0}
    assert eq.rhs == -5.0
    with_expr = expr <= x + y
    assert terms(with_expr.lhs) == {("x",): 1.0, ("y",): -1.0} and with_expr.rhs == -5.0
    reflected = 3 >= expr
    assert reflected.comparator == Cmp.Le and reflected.rhs == -2.0
    assert str(expr) == "2 x + 5"


def test_comparison_declines_and_identity_fallback(xyz):
    expr = xyz[0] + 1
    assert (expr != 1) is False
    assert (expr == None) is False  # noqa: E711
    assert (expr != None) is True  # noqa: E711
    for other in [(5, 3), [5, "s"], "x", None]:
        with pytest.raises(TypeError):
            expr <= other
    with pytest.raises(TypeError):
        expr < 1
    with pytest.raises(TypeError):
        expr > 1


def test_comparison_errors(env, xyz):
    x = xyz[0]
    other = V("x", Vt.Binary, env=_ov.PyEnvironment())
    with pytest.raises(_ov.PyDifferentEnvsError):
        x + 1 <= other
    with pytest.raises(_ov.PyIllegalConstraintNameError):
        x + 1 <= (1, "1bad")


def test_automatic_names_increase(xyz):
    x = xyz[0]
    first, second = (x + 0 <= 1), (x + 0 <= 2)
    a, b = int(first.name[1:]), int(second.name[1:])
    assert first.name.startswith("c") and b > a


def test_subclass_operand_gets_first_turn(env, xyz):
    class Sub(E):
        pass

    x = xyz[0]
    sub = Sub(env)
    sub += 2 * x
    constraint = (x + 0) <= sub  # taken as sub >= x + 0
    assert constraint.comparator == Cmp.Ge
    assert terms(constraint.lhs) == {("x",): 1.0}


# --- arithmetic ------------------------------------------------------------------------------


def test_addition_and_subtraction_with_numbers(xyz):
    x = xyz[0]
    expr = 2 * x + 1
    assert terms(expr + 3) == terms(3 + expr) == {("x",): 2.0, (): 4.0}
    assert terms(3 - expr) == {("x",): -2.0, (): 2.0}
    assert terms(expr - 3) == {("x",): 2.0, (): -2.0}
    assert (expr + True).get_offset() == 2.0
    nan = (expr + float("nan")).get_offset()
    assert nan != nan
    assert terms(expr) == {("x",): 2.0, (): 1.0}


def test_arithmetic_with_variables_and_expressions(xyz):
    x, y, z = xyz
    expr = x + y
    assert terms(expr + z) == {("x",): 1.0, ("y",): 1.0, ("z",): 1.0}
    assert terms(expr - y) == {("x",): 1.0}
    assert terms(expr * expr) == {("x",): 1.0, ("y",): 1.0, ("x", "y"): 2.0}
    assert terms(expr * z) == {("x", "z"): 1.0, ("y", "z"): 1.0}
    assert terms(-expr) == {("x",): -1.0, ("y",): -1.0}
    assert terms(expr * 0) == {} and (expr * 0).linear_items() == []
    difference = expr - expr
    assert terms(difference) == {} and difference.get_offset() == 0.0
    assert terms(expr) == {("x",): 1.0, ("y",): 1.0}


@pytest.mark.parametrize("operator", ["+", "-", "*"])
def test_arithmetic_refusals(xyz, operator):
    expr = xyz[0] + 1
    for other in ["a", None, [1]]:
        with pytest.raises(TypeError):
            eval(f"expr {operator} other")
        with pytest.raises(TypeError):
            eval(f"other {operator} expr")


def test_arithmetic_errors_leave_operands(env, xyz):
    x = xyz[0]
    expr = x + 1
    foreign_env = _ov.PyEnvironment()
    foreign = V("x", Vt.Binary, env=foreign_env)
    for build in [lambda: expr + foreign, lambda: expr * foreign, lambda: expr - (foreign + 0)]:
        with pytest.raises(_ov.PyDifferentEnvsError):
            build()
    assert terms(expr) == {("x",): 1.0, (): 1.0}


def test_wrapper_operand_preferred_as_expression(xyz):
    x = xyz[0]

    class Both:
        _expr = x + 5

        def __float__(self):
            return 100.0

    assert (x + 0 + Both()).get_offset() == 5.0
    assert (Both() + (x + 0)).get_offset() == 5.0


def test_power(env):
    n = V("n", Vt.Integer, env=env)
    expr = n + 1
    assert terms(expr**0) == {(): 1.0}
    assert terms(expr**1) == terms(expr**True) == terms(expr)
    assert (expr**1) is not expr
    assert terms(expr**2) == {("n", "n"): 1.0, ("n",): 2.0, (): 1.0}
    assert terms(pow(expr, 2, None)) == terms(expr**2)
    with pytest.raises(ValueError, match="^Expected a non-negative number, received: -1$"):
        expr**-1
    for modulo_call in [lambda: pow(expr, 2, 3), lambda: pow(expr, -1, 3)]:
        with pytest.raises(_ov.PyOrvelaError, match="^the 'modulo' parameter is not supported.$"):
            modulo_call()
    for refused in [lambda: expr**2.0, lambda: expr**"a", lambda: expr ** (2**63),
                    lambda: pow(expr, 2, 2.5), lambda: 2**expr]:
        with pytest.raises(TypeError):
            refused()


# --- in-place --------------------------------------------------------------------------------


def test_in_place_edits_the_same_object_and_its_other_handles(xyz):
    x, y, _ = xyz
    expr = x + 0
    alias = E._from_capsule(expr._to_capsule())
    before = id(expr)
    expr += 1
    expr -= y
    expr *= 2
    assert id(expr) == before
    assert terms(alias) == {("x",): 2.0, ("y",): -2.0, (): 2.0}
    expr **= 0
    assert terms(alias) == {(): 1.0}


def test_in_place_with_expression_operands(xyz):
    x, y, _ = xyz
    expr = x + 0
    expr += y + 1
    expr -= 2 * x
    assert terms(expr) == {("x",): -1.0, ("y",): 1.0, (): 1.0}
    expr *= x + 1
    assert terms(expr) == {("x",): -1.0, ("x", "y"): 1.0, ("y",): 1.0, (): 1.0}


# An unshared expression on the right (a temporary, or a named one nothing else shares) is read
# where it lies; it gives what the operator building a new expression gives, term order and
# bits included.
@pytest.mark.parametrize("make", [
    lambda x, y, z: 2.5 * x,
    lambda x, y, z: 0.1 * z + 0.7,
    lambda x, y, z: 0 * x,
    lambda x, y, z: 0.5 * x * y + 3,
    lambda x, y, z: x * y * z - y + 0.25,
], ids=["one_term", "one_term_offset", "zero", "quadratic", "higher_order"])
@pytest.mark.parametrize("subtract", [False, True], ids=["add", "sub"])
def test_in_place_temporary_operands_match_new_expressions(xyz, make, subtract):
    x, y, z = xyz
    expected = (y + 0.3 - make(x, y, z)) if subtract else (y + 0.3 + make(x, y, z))
    expr = y + 0.3
    if subtract:
        expr -= make(x, y, z)
    else:
        expr += make(x, y, z)
    named = y + 0.3
    held = make(x, y, z)
    if subtract:
        named -= held
    else:
        named += held
    for result in [expr, named]:
        assert str(result) == str(expected)
        assert terms(result) == terms(expected)
        assert result.get_offset() == expected.get_offset()


@pytest.mark.parametrize("make", [
    lambda x, y, z: 0.5 * x,
    lambda x, y, z: 0.5 * x + 2,
    lambda x, y, z: 3 * x * y - z,
    lambda x, y, z: 0 * x,
], ids=["one_term", "offset", "quadratic", "zero"])
@pytest.mark.parametrize("op", [operator.mul, operator.add, operator.sub])
def test_temporary_with_variable_matches_shared_expression(xyz, make, op):
    x, y, z = xyz
    held = make(x, y, z)
    alias = E._from_capsule(held._to_capsule())  # a shared core object: read under its lock
    expected = op(alias, y)
    result = op(make(x, y, z), y)
    assert str(result) == str(expected)
    assert terms(result) == terms(expected)
    assert result.get_offset() == expected.get_offset()
    foreign = V("f", Vt.Binary, env=_ov.PyEnvironment())
    with pytest.raises(_ov.PyDifferentEnvsError):
        op(make(x, y, z), foreign)


def test_in_place_temporary_of_another_environment_leaves_target(xyz):
    foreign = V("f", Vt.Binary, env=_ov.PyEnvironment())
    expr = xyz[0] + 1
    for make in [lambda: 2 * foreign, lambda: foreign * foreign + foreign]:
        with pytest.raises(_ov.PyDifferentEnvsError):
            expr += make()
        with pytest.raises(_ov.PyDifferentEnvsError):
            expr -= make()
    assert terms(expr) == {("x",): 1.0, (): 1.0}


def test_self_operand_rebinds_to_new_object(xyz):
    expr = xyz[0] + 1
    old = expr
    expr += expr
    assert expr is not old
    assert terms(expr) == {("x",): 2.0, (): 2.0} and terms(old) == {("x",): 1.0, (): 1.0}


def test_aliased_operand_is_read_as_before(xyz):
    expr = xyz[0] + 1
    alias = E._from_capsule(expr._to_capsule())
    expr += alias
    assert terms(expr) == {("x",): 2.0, (): 2.0}
    expr *= alias
    assert terms(expr) == {("x",): 12.0, (): 4.0}
    expr -= alias
    assert terms(expr) == {} and expr.get_offset() == 0.0


def test_in_place_failures_leave_target(env, xyz):
    x = xyz[0]
    expr = x + 1
    foreign = V("x", Vt.Binary, env=_ov.PyEnvironment())
    with pytest.raises(_ov.PyDifferentEnvsError):
        expr += foreign
    with pytest.raises(ValueError, match="^Expected a non-negative number, received: -1$"):
        expr **= -1
    with pytest.raises(_ov.PyOrvelaError, match="modulo"):
        expr.__ipow__(2, 3)
    for refused in ["a", None]:
        with pytest.raises(TypeError):
            expr += refused
    with pytest.raises(TypeError):
        expr **= 2.0
    assert terms(expr) == {("x",): 1.0, (): 1.0}


def test_in_place_new_variable_term_and_zero_scale(xyz):
    x, y, _ = xyz
    expr = x + 0
    expr -= y
    assert expr.get_linear(y) == -1.0
    expr *= 0
    assert expr.linear_items() == []


def test_in_place_on_a_held_object_is_refused(xyz):
    expr = xyz[0] + 1

    def edit_inside(term, coefficient):
        nonlocal expr
        expr += 1
        return True

    with pytest.raises(_ov.PyComputationError) as info:
        expr.filter(edit_inside)
    assert isinstance(info.value.__cause__, RuntimeError)
    assert str(info.value.__cause__) == "Already borrowed"


def test_objective_view_operands_are_copied(env, xyz):
    x = xyz[0]
    model = _ov.PyModel("m", _ov.PySense.Min, env)
    model.objective = x + 1
    doubled = model.objective * 2
    (copy,) = E.deep_clone_many([model.objective])
    view = model.objective
    view += 1
    assert terms(doubled) == {("x",): 2.0, (): 2.0}
    assert terms(copy) == {("x",): 1.0, (): 1.0}
    model.objective += model.objective  # two views of one objective: no deadlock
    assert terms(model.objective) == {("x",): 2.0, (): 4.0}
