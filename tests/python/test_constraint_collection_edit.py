import random

import pytest

from orvela import _ov

CC = _ov.PyConstraintCollection
Le = _ov.PyComparator.Le


@pytest.fixture
def x(env):
    return _ov.PyVariable("x", _ov.PyVtype.Binary, env=env)


@pytest.fixture
def y(env):
    return _ov.PyVariable("y", _ov.PyVtype.Binary, env=env)


def keys(c):
    return [name for name, _ in c]


def test_add_constraint_names(x):
    c = CC()
    k = _ov.PyConstraint(x, 1, Le, "k")
    assert c.add_constraint(k, None) == "k"
    with pytest.raises(_ov.PyDuplicateConstraintNameError) as info:
        c.add_constraint(k, name=None)
    assert str(info.value) == "duplicate constraint name: k"
    assert len(c) == 1
    assert c.add_constraint(k, "x") == "x"
    auto = x <= 0
    auto_name = auto.name
    assert c.add_constraint(auto, None) == "c2"
    assert auto.name == auto_name
    assert keys(c) == ["k", "x", "c2"]
    assert c["c2"].name == "c2"


@pytest.mark.parametrize(
    "name, message",
    [
        ("", "constraint name invalid: constraint names cannot be empty strings"),
        ("1abc", "constraint name invalid: constraint names must start with an alphabetical "
                 "character, is 1"),
        ("Nanny", "constraint name invalid: constraint names cannot start with one of "
                  "'inf, nan', is Nanny"),
        ("\u200babc", "constraint name invalid: constraint names must start with an alphabetical "
                      "character, is {U+200B}"),
        ("inf\tx", "constraint name invalid: constraint names cannot start with one of "
                   "'inf, nan', is inf{U+0009}x"),
    ],
)
def test_add_constraint_name_rules(x, name, message):
    c = CC()
    with pytest.raises(_ov.PyIllegalConstraintNameError) as info:
        c.add_constraint(x <= 1, name)
    assert str(info.value) == message
    assert len(c) == 0


@pytest.mark.parametrize(
    "call, message, note",
    [
        (lambda c, x: c.add_constraint(x <= 1),
         "PyConstraintCollection.add_constraint() missing 1 required positional argument: 'name'",
         None),
        (lambda c, x: c.add_constraint(x, None), "Expected (Py)Constraint", "constr"),
        (lambda c, x: c.add_constraint(x <= 1, 3), "'int' object is not an instance of 'str'",
         "name"),
        (lambda c, x: c.remove(1), "'int' object is not an instance of 'str'", "key"),
    ],
)
def test_argument_errors(x, call, message, note):
    with pytest.raises(TypeError) as info:
        call(CC(), x)
    assert str(info.value) == message
    assert getattr(info.value, "__notes__", None) == (None if note is None else
                                                      [f"while processing '{note}'"])


def test_inplace_add_forms(x, y):
    c = CC()
    before = c
    c += _ov.PyConstraint(x, 1, Le, "k")
    c += (_ov.PyConstraint(y, 1, Le, "k"), "n")
    c += [_ov.PyConstraint(x, 0, Le, "p"), _ov.PyConstraint(y, 0, Le, "q")]
    assert c is before
    assert keys(c) == ["k", "n", "p", "q"]
    with pytest.raises(TypeError) as info:
        c += ("n2", _ov.PyConstraint(x, 1, Le, "z"))
    assert "unsupported operand type(s) for +=" in str(info.value)
    with pytest.raises(TypeError):
        c += c
    with pytest.raises(_ov.PyDuplicateConstraintNameError):
        c += _ov.PyConstraint(x, 1, Le, "k")
    assert len(c) == 4


def test_item_assignment_replaces_in_place(x, y):
    c = CC()
    c.add_constraint(x <= 1, "a")
    c.add_constraint(x <= 1, "k")
    c.add_constraint(x <= 1, "b")
    replacement = _ov.PyConstraint(y, 0, _ov.PyComparator.Ge, "other")
    c["k"] = replacement
    assert keys(c) == ["a", "k", "b"]
    assert str(c["k"]) == "y >= 0" and c["k"].name == "other"
    with pytest.raises(_ov.PyNoConstraintForKeyError) as info:
        c["new"] = replacement
    assert str(info.value) == "no constraint for key: new"
    for key in ("k", 5):  # refused before the key is converted
        with pytest.raises(NotImplementedError) as info:
            del c[key]
        assert str(info.value) == "can't delete item"
    with pytest.raises(TypeError) as info:
        c["k"] = 3
    assert info.value.__notes__ == ["while processing 'constr'"]
    assert len(c) == 3


def test_remove_keeps_order(x):
    c = CC()
    for k in "abc":
        c.add_constraint(x <= 1, k)
    assert c.remove("b") is None
    assert keys(c) == ["a", "c"]
    with pytest.raises(_ov.PyNoConstraintForKeyError) as info:
        c.remove(key="zz")
    assert str(info.value) == "no constraint for key: zz"


def test_self_as_batch_does_not_convert(x):
    c = CC()
    c.add_constraint(x <= 1, "a")
    with pytest.raises(TypeError) as info:
        c.add_constraints(c, None)
    assert str(info.value).startswith("failed to extract enum ConstraintsIn ('Ca | Cc | Cv | Ncv')")
    assert "Already mutably borrowed" in str(info.value)


def test_text(x, y):
    c = CC()
    assert str(c) == "{}"
    c.add_constraint(x + y <= 1, "a")
    assert str(c) == "{a: x + y <= 1}"
    assert repr(c).startswith("<builtins.PyConstraintCollection object at ")


def test_edits_through_a_model_view_reach_the_model(env, x):
    m = _ov.PyModel("m", _ov.PySense.Min, env)
    view = m.constraints
    view.add_constraint(x <= 1, "a")
    view += (x >= 0, "b")
    assert m.num_constraints == 2 and keys(m.constraints) == ["a", "b"]
    view.remove("a")
    assert keys(m.constraints) == ["b"]


@pytest.mark.parametrize(
    "edit",
    [
        lambda view, c: view.add_constraint(c, "z"),
        lambda view, c: view.add_constraints([c], None),
        lambda view, c: view.__iadd__(c),
        lambda view, c: view.__setitem__("b", c),
    ],
)
def test_model_view_refuses_other_environments(env, x, edit):
    m = _ov.PyModel("m", _ov.PySense.Min, env)
    m.add_constraint(x >= 0, "b")
    stranger = _ov.PyVariable("s", _ov.PyVtype.Binary, env=_ov.PyEnvironment())
    with pytest.raises(_ov.PyDifferentEnvsError) as info:
        edit(m.constraints, stranger <= 1)
    assert str(info.value) == "different environments encountered"
    assert keys(m.constraints) == ["b"] and str(m.constraints["b"]) == "x >= 0"


def test_standalone_collections_take_any_environment(x):
    stranger = _ov.PyVariable("s", _ov.PyVtype.Binary, env=_ov.PyEnvironment())
    c = CC()
    c.add_constraint(x <= 1, "a")
    c.add_constraint(stranger <= 1, "b")
    assert len(c) == 2


# --- against a plain Python list of entries --------------------------------------------------

KEYS = ["a", "b", "k", "c0", "c1", "c2", "c3", "c5"]


class Reference:
    """The entries of a collection as (key, lhs text, comparator, rhs, own name), in order."""

    def __init__(self):
        self.entries = []

    def index(self, key):
        return next((i for i, e in enumerate(self.entries) if e[0] == key), None)

    def add(self, sides, own, auto, name):
        key = name if name is not None else self.free_name() if auto else own
        if self.index(key) is not None:
            return _ov.PyDuplicateConstraintNameError
        self.entries.append((key, *sides, key))
        return None

    def free_name(self):
        """An automatic name: the first free c{n}, counting up from the number of entries."""
        n = len(self.entries)
        while self.index(f"c{n}") is not None:
            n += 1
        return f"c{n}"

    def remove(self, key):
        at = self.index(key)
        if at is None:
            return _ov.PyNoConstraintForKeyError
        del self.entries[at]
        return None

    def assign(self, key, sides, own):
        at = self.index(key)
        if at is None:
            return _ov.PyNoConstraintForKeyError
        self.entries[at] = (key, *sides, own)
        return None


def random_constraint(rng, xyz):
    lhs = sum((rng.randint(-2, 2) * v for v in xyz), rng.randint(-1, 1))
    comparator = rng.choice([Le, _ov.PyComparator.Eq, _ov.PyComparator.Ge])
    auto = rng.random() < 0.4
    c = _ov.PyConstraint(lhs, rng.randint(-3, 3), comparator, None if auto else rng.choice(KEYS))
    return c, (str(c.lhs), c.comparator, c.rhs), c.name, auto


def checked(call, error):
    if error is None:
        call()
    else:
        with pytest.raises(error):
            call()


@pytest.mark.parametrize("seed", range(4))
@pytest.mark.parametrize("standalone", [True, False], ids=["standalone", "model view"])
def test_edits_match_a_plain_list(env, seed, standalone):
    """Random adds, removals, item assignments and byte round trips, each checked against the
    list: every key in order, with its constraint and that constraint's own name."""
    rng = random.Random(seed)
    xyz = [_ov.PyVariable(name, _ov.PyVtype.Integer, env=env, upper=3.0) for name in "xyz"]
    m = _ov.PyModel("m", _ov.PySense.Min, env)
    c = CC() if standalone else m.constraints
    ref = Reference()
    for _ in range(400):
        op = rng.randrange(6)
        key = rng.choice(KEYS)
        constraint, sides, own, auto = random_constraint(rng, xyz)
        if op == 0:
            name = rng.choice([None, key])
            checked(lambda: c.add_constraint(constraint, name), ref.add(sides, own, auto, name))
        elif op == 1:
            checked(lambda: c.__iadd__((constraint, key)), ref.add(sides, own, auto, key))
        elif op in (2, 3):
            checked(lambda: c.remove(key), ref.remove(key))
        elif op == 4:
            checked(lambda: c.__setitem__(key, constraint), ref.assign(key, sides, own))
        else:
            # Bytes name each constraint by its key.
            back = CC.decode(c.encode(compress=rng.random() < 0.5), env)
            if standalone:
                c = back
            else:
                m.constraints = back
            ref.entries = [(k, *rest[:-1], k) for k, *rest in ref.entries]
        assert [(k, str(v.lhs), v.comparator, v.rhs, v.name) for k, v in c] == ref.entries
        assert len(c) == len(ref.entries) and (key in c) == (ref.index(key) is not None)
