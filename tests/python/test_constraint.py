"""Constraints: building from operands, the constraint class, its comparisons and capsules."""

import pytest

from orvela import _ov

from helpers import Holder

C = _ov.PyConstraint
V = _ov.PyVariable
Vt = _ov.PyVtype
Cmp = _ov.PyComparator


def linear(expr):
    return {v.name: c for v, c in expr.linear_items()}


# --- building from operands ------------------------------------------------------------------


def test_operand_table(xy):
    x, y = xy
    e = x + 5
    cases = [
        # lhs, rhs, comparator, left side terms, left offset, right side
        (3.0, x, Cmp.Le, {"x": -1.0}, 0.0, -3.0),
        (3.0, x, Cmp.Ge, {"x": -1.0}, 0.0, -3.0),
        (x, x, Cmp.Le, {}, 0.0, 0.0),
        (e, 7.0, Cmp.Le, {"x": 1.0}, 0.0, 2.0),
        (5.0, x + 1, Cmp.Eq, {"x": -1.0}, 0.0, -4.0),
        (e, y, Cmp.Le, {"x": 1.0, "y": -1.0}, 0.0, -5.0),
        (y, e, Cmp.Ge, {"x": -1.0, "y": 1.0}, 0.0, 5.0),
        (e, y + 2, Cmp.Eq, {"x": 1.0, "y": -1.0}, 0.0, -3.0),
        (x, y, Cmp.Le, {"x": 1.0, "y": -1.0}, 0.0, 0.0),
        (x, 2, Cmp.Le, {"x": 1.0}, 0.0, 2.0),
        (True, x, Cmp.Le, {"x": -1.0}, 0.0, -1.0),
        (Holder(_v=x), Holder(_expr=y + 1), Cmp.Le, {"x": 1.0, "y": -1.0}, 0.0, 1.0),
    ]
    for lhs, rhs, cmp, terms, offset, right in cases:
        constraint = C(lhs, rhs, cmp)
        assert linear(constraint.lhs) == terms
        assert constraint.lhs.get_offset() == offset
        assert constraint.rhs == right and constraint.comparator == cmp
    same = C(x, x, Cmp.Le)
    assert same.lhs.get_linear(x) == 0.0 and same.lhs.variables() == []


@pytest.mark.parametrize("operand", ["a", None, [1], 2**2000])
def test_operand_refusal_message(xy, operand):
    with pytest.raises(TypeError) as info:
        C(operand, xy[0], Cmp.Le)
    lines = str(info.value).split("\n")
    assert lines[0] == "failed to extract enum OpsOther ('Expr | Var | Num')"
    assert lines[1].startswith("- variant Expr (Expr): TypeError: failed to extract field OpsOther::Expr.0, caused by TypeError: Expected (Py)Expression")
    assert lines[2].startswith("- variant Var (Var): TypeError: failed to extract field OpsOther::Var.0, caused by TypeError: Expected (Py)Variable")
    assert lines[3].startswith("- variant Num (Num): TypeError: failed to extract field OpsOther::Num.0, caused by ")
    assert len(lines) == 4
    assert info.value.__notes__ == ["while processing 'lhs'"]


def test_operand_refusal_texts(xy):
    with pytest.raises(TypeError) as info:
        C(xy[0], "a", Cmp.Le)
    assert str(info.value).endswith("caused by TypeError: must be real number, not str")
    assert info.value.__notes__ == ["while processing 'rhs'"]
    with pytest.raises(TypeError):
        C(xy[0], C(xy[0], 1, Cmp.Le), Cmp.Le)
    with pytest.raises(TypeError) as info:
        C(xy[0], 2**2000, Cmp.Le)
    assert "OverflowError" in str(info.value)


def test_building_errors(env, xy):
    x, _ = xy
    other = V("z", Vt.Binary, env=_ov.PyEnvironment())
    with pytest.raises(_ov.PyOrvelaError) as info:
        C(1.0, 2.0, Cmp.Le)
    assert str(info.value) == "cannot create a constraint from two numerical values."
    for lhs, rhs in [(x, other), (other, x), (x + 0, other), (other, x + 0), (x + 0, other + 0)]:
        with pytest.raises(_ov.PyDifferentEnvsError):
            C(lhs, rhs, Cmp.Le)
    # Environments are checked before the name.
    with pytest.raises(_ov.PyDifferentEnvsError):
        C(x, other, Cmp.Le, "1bad")
    with pytest.raises(_ov.PyIllegalConstraintNameError, match="^constraint name invalid: "):
        C(x, 1, Cmp.Le, "infeasible")


def test_argument_errors(xy):
    x, _ = xy
    with pytest.raises(TypeError) as info:
        C(x, 1, 1)
    assert str(info.value) == "'int' object is not an instance of 'PyComparator'"
    assert info.value.__notes__ == ["while processing 'cmp'"]
    with pytest.raises(TypeError) as info:
        C(x, 1, Cmp.Le, 3)
    assert info.value.__notes__ == ["while processing 'name'"]
    with pytest.raises(TypeError):
        C(x, 1)


def test_objective_view_operand_is_copied(env, xy):
    x, _ = xy
    model = _ov.PyModel("m", _ov.PySense.Min, env)
    model.objective = x + 1
    constraint = C(model.objective, 3, Cmp.Le)
    model.objective += x
    assert linear(constraint.lhs) == {"x": 1.0} and constraint.rhs == 2.0
    assert str(model.objective) == "2 x + 1"


# --- the class -------------------------------------------------------------------------------


def test_names(xy):
    x, _ = xy
    first = C(x, 1.0, Cmp.Le)
    second = C(x, 1.0, Cmp.Le)
    assert first.name.startswith("c") and int(second.name[1:]) > int(first.name[1:])
    named = C(x, 1.0, Cmp.Le, "limit")
    assert named.name == "limit"
    named.name = "other"
    assert named.name == "other"
    with pytest.raises(_ov.PyIllegalConstraintNameError):
        named.name = ""
    assert named.name == "other"
    with pytest.raises(TypeError) as info:
        named.name = 3
    assert info.value.__notes__ == ["while processing 'name'"]
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        del named.name
    for attribute in ["lhs", "rhs", "comparator"]:
        with pytest.raises(AttributeError):
            setattr(named, attribute, 1)


def test_lhs_is_a_copy(xy):
    x, _ = xy
    constraint = x + 2 <= 5
    assert constraint.rhs == 3.0
    lhs = constraint.lhs
    lhs += 10
    assert constraint.lhs.get_offset() == 0.0 and constraint.lhs is not constraint.lhs


def test_equality(env, xy):
    x, y = xy
    a = C(x + y, 1, Cmp.Le, "a")
    assert a == a and a == C(x + y, 1, Cmp.Le, "a")
    assert a != C(x + y, 1, Cmp.Le, "b")
    assert a.equal_contents(C(x + y, 1, Cmp.Le, "b"))
    assert a != C(x + y, 1, Cmp.Ge, "a") and a != C(x + y, 2, Cmp.Le, "a")
    nan = C(x, float("nan"), Cmp.Le, "n")
    assert (nan == nan) is False
    assert (a == 3) is False and (a != 3) is True
    assert a == Holder(_c=a)
    with pytest.raises(TypeError):
        a < a
    with pytest.raises(TypeError, match="unhashable"):
        hash(a)
    assert bool(a) is True


def test_equal_contents_across_environments(env, xy):
    x, y = xy
    other_env = _ov.PyEnvironment()
    ox, oy = V("x", Vt.Binary, env=other_env), V("y", Vt.Binary, env=other_env)
    here, there = C(x + y, 1, Cmp.Le, "a"), C(ox + oy, 1, Cmp.Le, "a")
    assert here.equal_contents(there) and here != there
    assert here.equal_contents(Holder(_c=there))
    with pytest.raises(TypeError) as info:
        here.equal_contents(3)
    assert str(info.value) == "Expected (Py)Constraint"
    assert info.value.__notes__ == ["while processing 'other'"]


def test_texts(xy):
    x, y = xy
    constraint = C(2 * x + y, 3, Cmp.Ge, "k")
    assert str(constraint) == repr(constraint) == "2 x + y >= 3"
    assert str(C(x, 0, Cmp.Eq)) == "x == 0"


def test_capsule_shares_the_constraint(xy):
    x, _ = xy
    constraint = C(x, 1, Cmp.Le, "a")
    twin = C._from_capsule(constraint._to_capsule())
    twin.name = "b"
    assert constraint.name == "b" and constraint == twin
    with pytest.raises(ValueError):
        C._from_capsule(x.environment._to_capsule())


def test_subclass(xy):
    class Sub(C):
        pass

    sub = Sub(xy[0], 1, Cmp.Le)
    assert type(sub) is Sub and sub.rhs == 1.0
    assert C.__text_signature__ == "(lhs, rhs, cmp, name=None)"
