import pytest

from orvela import _ov

CC = _ov.PyConstraintCollection
Le, Ge, Eq = _ov.PyComparator.Le, _ov.PyComparator.Ge, _ov.PyComparator.Eq


@pytest.fixture
def xyz(env):
    return [_ov.PyVariable(n, _ov.PyVtype.Binary, env=env) for n in "xyz"]


def con(lhs, cmp, rhs, name=None):
    return _ov.PyConstraint(lhs, rhs, cmp, name)


@pytest.fixture
def filled(xyz):
    x, y, z = xyz
    c = CC()
    c.add_constraint(con(x + y, Le, 1), "a")
    c.add_constraint(con(y, Ge, 0), "b")
    c.add_constraint(con(z, Le, 1), "c")
    return c


class Wrapper:
    def __init__(self, inner):
        self._cc = inner


def test_class_is_final_unhashable_and_documented():
    assert CC.__doc__ == ("Python-visible wrapper around either a standalone collection or a "
                          "model-owned collection.")
    assert CC.__text_signature__ == "()"
    with pytest.raises(TypeError):
        type("Sub", (CC,), {})
    with pytest.raises(TypeError):
        hash(CC())
    with pytest.raises(TypeError):
        CC(1)
    with pytest.raises(TypeError):
        _ov.PyConstraintCollectionIterator()


def test_empty_collection():
    c = CC()
    assert len(c) == 0 and not c
    assert list(c) == [] and c.ctypes() == [] and str(c) == "{}"
    assert c == CC() and c.equal_contents(CC())
    m = _ov.PyModel(None, _ov.PySense.Min, None)
    assert c == m.constraints


def test_lookup_copies(filled, xyz):
    got = filled.get("a")
    assert str(got) == "x + y <= 1" and str(filled["b"]) == "y >= 0"
    assert got == filled.get("a") and got is not filled.get("a")
    got.name = "renamed"
    assert filled["a"].name == "a"
    assert "a" in filled and "zz" not in filled


@pytest.mark.parametrize("call", [lambda c: c.get("nope"), lambda c: c["nope"]])
def test_missing_key(filled, call):
    with pytest.raises(_ov.PyNoConstraintForKeyError) as info:
        call(filled)
    assert str(info.value) == "no constraint for key: nope"


@pytest.mark.parametrize(
    "call, note, message",
    [(lambda c: c[0], "key", "'int' object is not an instance of 'str'"),
     (lambda c: 0 in c, "cname", "'int' object is not an instance of 'str'"),
     (lambda c: c.get(0), "key", "'int' object is not an instance of 'str'"),
     (lambda c: c.get(key=None), "key", "'None' is not an instance of 'str'")],
)
def test_non_str_keys(filled, call, note, message):
    with pytest.raises(TypeError) as info:
        call(filled)
    assert str(info.value) == message
    assert info.value.__notes__ == [f"while processing '{note}'"]


def test_iteration_is_a_snapshot_of_copies(filled, xyz):
    x = xyz[0]
    it = iter(filled)
    assert iter(it) is it
    filled.add_constraint(con(x, Eq, 0), "d")
    names = [name for name, _ in it]
    assert names == ["a", "b", "c"]
    with pytest.raises(StopIteration):
        next(it)
    with pytest.raises(StopIteration):
        next(it)
    items = list(filled.items())
    assert [n for n, _ in items] == ["a", "b", "c", "d"]
    items[0][1].name = "q"
    assert filled["a"].name == "a"


def test_ctypes_keep_first_appearance(xyz):
    x = xyz[0]
    c = CC()
    for i, cmp in enumerate([Le, Ge, Le]):
        c.add_constraint(con(x, cmp, 1), f"n{i}")
    got = c.ctypes()
    assert got == [Le, Ge]
    assert got[0] is _ov.PyComparator.Le and got[1] is _ov.PyComparator.Ge


def test_equality_ignores_order_but_not_environment(xyz):
    x, y, _ = xyz
    a, b = CC(), CC()
    a.add_constraint(con(x, Le, 1), "p")
    a.add_constraint(con(y, Ge, 0), "q")
    b.add_constraint(con(y, Ge, 0), "q")
    b.add_constraint(con(x, Le, 1), "p")
    assert a == b and not (a != b) and a.equal_contents(b)
    other_env = _ov.PyEnvironment()
    x2 = _ov.PyVariable("x", _ov.PyVtype.Binary, env=other_env)
    y2 = _ov.PyVariable("y", _ov.PyVtype.Binary, env=other_env)
    d = CC()
    d.add_constraint(con(x2, Le, 1), "p")
    d.add_constraint(con(y2, Ge, 0), "q")
    assert a != d and a.equal_contents(d)
    assert a.equal_contents(Wrapper(d)) and a == Wrapper(b) and a != Wrapper(d)


def test_comparator_difference_and_nan(xyz):
    x = xyz[0]
    a, b = CC(), CC()
    a.add_constraint(con(x, Le, 1), "p")
    b.add_constraint(con(x, Ge, 1), "p")
    assert a != b and not a.equal_contents(b)
    n = CC()
    n.add_constraint(con(x, Le, float("nan")), "p")
    assert not (n == n) and n != n and not n.equal_contents(n)


def test_comparisons_with_other_objects(filled):
    assert not (filled == 5) and filled != 5
    with pytest.raises(TypeError):
        filled < filled
    with pytest.raises(TypeError) as info:
        filled.equal_contents(5)
    assert str(info.value) == "Expected (Py)ConstraintCollection"
    assert info.value.__notes__ == ["while processing 'other'"]


def test_model_views_compare_with_themselves(env, xyz):
    m = _ov.PyModel("m", _ov.PySense.Min, env)
    m.add_constraint(xyz[0] <= 1, "k")
    assert m.constraints == m.constraints
    assert m.constraints.equal_contents(m.constraints)


def test_capsules_keep_the_variant(filled, env):
    again = CC._from_capsule(filled._to_capsule())
    again.remove("a")
    assert "a" not in filled
    m = _ov.PyModel("m", _ov.PySense.Min, env)
    view = CC._from_capsule(m.constraints._to_capsule())
    view.add_constraint(con(_ov.PyVariable("v", _ov.PyVtype.Binary, env=env), Le, 1), "w")
    assert m.num_constraints == 1
    with pytest.raises(ValueError) as info:
        CC._from_capsule(_ov.PyEnvironment()._to_capsule())
    assert str(info.value) == "input is an unexpected capsule type."
