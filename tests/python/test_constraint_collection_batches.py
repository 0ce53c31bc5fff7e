import numpy as np
import pytest

from orvela import _ov

CC = _ov.PyConstraintCollection
Le = _ov.PyComparator.Le

MESSAGE_A = (
    "internal Orvela error: 'names sequence is not allowed when constraints are provided as "
    "ConstraintCollection or as a sequence of (name, constraint)/(constraint, name) \nitems'"
)


@pytest.fixture
def x(env):
    return _ov.PyVariable("x", _ov.PyVtype.Binary, env=env)


def named(x, name, rhs=1):
    return _ov.PyConstraint(x, rhs, Le, name)


def keys(c):
    return [name for name, _ in c]


def batch_of(form, x):
    p, q = named(x, "p"), named(x, "q", 2)
    if form == "Ca":
        return np.array([p, q], dtype=object)
    if form == "Cc":
        source = CC()
        source.add_constraint(p, "k1")
        source.add_constraint(q, "k2")
        return source
    if form == "Cv":
        return [p, q]
    return [("x", p), (q, "y")]


# The procedure is chosen by (constraints form, names form).
@pytest.mark.parametrize(
    "form, names, expected",
    [
        ("Ca", None, ["p", "q"]),
        ("Ca", "g", ["g_0", "g_1"]),
        ("Ca", ["a", "b"], ["a", "b"]),
        ("Cc", None, ["k1", "k2"]),
        ("Cc", "g", ["gk1", "gk2"]),
        ("Cc", ["a", "b"], MESSAGE_A),
        ("Cv", None, ["p", "q"]),
        ("Cv", "g", ["g_0", "g_1"]),
        ("Cv", ["a", "b"], ["a", "b"]),
        ("Ncv", None, ["x", "y"]),
        ("Ncv", "g", ["g_x", "g_y"]),
        ("Ncv", ["a", "b"], MESSAGE_A),
    ],
)
@pytest.mark.parametrize("target", ["collection", "model"])
def test_forms_and_names(env, x, form, names, expected, target):
    if target == "collection":
        dest = CC()
        add, stored = dest.add_constraints, lambda: keys(dest)
    else:
        dest = _ov.PyModel("m", _ov.PySense.Min, env)
        add, stored = dest.add_constraints, lambda: keys(dest.constraints)
    batch = batch_of(form, x)
    if isinstance(expected, str):
        with pytest.raises(_ov.PyOrvelaError) as info:
            add(batch, names)
        assert type(info.value) is _ov.PyOrvelaError
        assert str(info.value) == expected
        assert stored() == []
    else:
        assert add(batch, names) == expected
        assert stored() == expected
        rhs = [c.rhs for _, c in (dest if target == "collection" else dest.constraints)]
        assert rhs == [1.0, 2.0]


def test_message_a_is_148_bytes():
    inner = MESSAGE_A[len("internal Orvela error: '"):-1]
    assert len(inner.encode()) == 148


def test_maybe_named_with_a_plain_element(x):
    auto = x <= 0
    own = auto.name
    c = CC()
    assert c.add_constraints([("x", named(x, "p")), (named(x, "q"), "y"), auto], None) == [
        "x", "y", "c2"]
    assert auto.name == own
    d = CC()
    assert d.add_constraints([("x", named(x, "p")), (named(x, "q"), "y"), named(x, "r")], "g") == [
        "g_x", "g_y", "g_2"]


@pytest.mark.parametrize(
    "names, got, expected",
    [(["a", "b"], 2, 1), ([], 0, 1)],
)
@pytest.mark.parametrize("form", ["Ca", "Cv"])
def test_length_mismatch(x, form, names, got, expected):
    constraints = [named(x, "p")]
    if form == "Ca":
        constraints = np.array(constraints, dtype=object)
    c = CC()
    with pytest.raises(_ov.PyOrvelaError) as info:
        c.add_constraints(constraints, names)
    assert str(info.value) == (
        "internal Orvela error: 'names and constraints must have the same length "
        f"(got {got}, expected {expected})'")
    assert len(c) == 0


def test_empty_batches():
    assert CC().add_constraints([], None) == []
    with pytest.raises(_ov.PyOrvelaError) as info:
        CC().add_constraints([], ["a"])
    assert str(info.value).endswith("(got 1, expected 0)'")


@pytest.mark.parametrize(
    "constraints",
    [
        lambda x: np.array([[named(x, "p")]], dtype=object),
        lambda x: np.array([1.0, 2.0]),
        lambda x: [["x", named(x, "p")]],
        lambda x: "ab",
        lambda x: {"p": named(x, "p")},
        lambda x: 5,
    ],
    ids=["2d-array", "float-array", "list-pair", "str", "dict", "int"],
)
def test_constraints_that_do_not_convert(x, constraints):
    c = CC()
    with pytest.raises(TypeError) as info:
        c.add_constraints(constraints(x), None)
    text = str(info.value)
    assert text.startswith("failed to extract enum ConstraintsIn ('Ca | Cc | Cv | Ncv')\n"
                           "- variant Ca (Ca): TypeError: failed to extract field "
                           "ConstraintsIn::Ca.0, caused by TypeError: ")
    assert "\n- variant Ncv (Ncv): TypeError: failed to extract field ConstraintsIn::Ncv.0" in text
    assert info.value.__notes__ == ["while processing 'constraints'"]
    assert len(c) == 0


def test_maybe_named_failure_lists_its_variants(x):
    with pytest.raises(TypeError) as info:
        CC().add_constraints([named(x, "p"), ["x", named(x, "q")]], None)
    text = str(info.value)
    assert ("caused by TypeError: failed to extract enum MaybeNamedVariants "
            "('NamedA | NamedB | Not')") in text


def test_name_that_does_not_convert(x):
    with pytest.raises(TypeError) as info:
        CC().add_constraints([named(x, "p")], 5)
    assert str(info.value) == (
        "failed to extract enum NameIn ('S | SV')\n"
        "- variant S (S): TypeError: failed to extract field NameIn::S.0, caused by TypeError: "
        "'int' object is not an instance of 'str'\n"
        "- variant SV (SV): TypeError: failed to extract field NameIn::SV.0, caused by TypeError: "
        "'int' object is not an instance of 'Sequence'")
    assert info.value.__notes__ == ["while processing 'name'"]


def test_array_element_that_is_no_constraint(x):
    c = CC()
    with pytest.raises(_ov.PySampleColCreationError) as info:
        c.add_constraints(np.array([named(x, "p"), 3], dtype=object), None)
    assert str(info.value) == "invalid data type: TypeError: Expected (Py)Constraint"
    assert type(info.value.__cause__) is TypeError
    assert str(info.value.__cause__) == "Expected (Py)Constraint"
    assert len(c) == 0


def test_strided_array(x):
    arr = np.array([named(x, "a"), named(x, "skip"), named(x, "b")], dtype=object)[::2]
    assert CC().add_constraints(arr, None) == ["a", "b"]


def test_failure_keeps_earlier_additions(x):
    c = CC()
    c.add_constraint(named(x, "taken"), None)
    with pytest.raises(_ov.PyDuplicateConstraintNameError) as info:
        c.add_constraints([named(x, "a"), named(x, "b"), named(x, "taken")], None)
    assert str(info.value) == "duplicate constraint name: taken"
    assert keys(c) == ["taken", "a", "b"]


def test_empty_prefix_breaks_the_name_rules_at_once(x):
    c = CC()
    with pytest.raises(_ov.PyIllegalConstraintNameError):
        c.add_constraints([named(x, "a"), named(x, "b")], "")
    assert len(c) == 0


def test_same_constraint_twice(x):
    fixed = named(x, "k")
    c = CC()
    with pytest.raises(_ov.PyDuplicateConstraintNameError):
        c.add_constraints([fixed, fixed], None)
    assert keys(c) == ["k"]
    auto = x <= 1
    assert CC().add_constraints([auto, auto], None) == ["c0", "c1"]


def test_stored_copies_do_not_follow_the_source(x):
    c = named(x, "k")
    coll = CC()
    coll.add_constraints([c], "g")
    c.name = "renamed"
    assert coll["g_0"].name == "g_0"


def test_sources_sharing_the_target(env, x):
    m = _ov.PyModel("m", _ov.PySense.Min, env)
    m.add_constraint(named(x, "a"))
    view = m.constraints
    with pytest.raises(_ov.PyDuplicateConstraintNameError):
        view.add_constraints(m.constraints, None)
    assert view.add_constraints(m.constraints, "p_") == ["p_a"]
    assert m.add_constraints(m.constraints, "q_") == ["q_a", "q_p_a"]
    assert m.num_constraints == 4


def test_model_batches_check_the_environment_first(env, x):
    m = _ov.PyModel("m", _ov.PySense.Min, env)
    stranger = _ov.PyVariable("s", _ov.PyVtype.Binary, env=_ov.PyEnvironment())
    with pytest.raises(_ov.PyDifferentEnvsError):
        m.add_constraints([named(x, "a"), named(stranger, "b")], None)
    assert m.num_constraints == 0


def test_arguments_are_read_before_sequences_change(x):
    # Elements are read once, before anything is added: a generator-like sequence would not do.
    class Seq:
        def __init__(self, items):
            self.items = items

        def __len__(self):
            return len(self.items)

        def __getitem__(self, i):
            return self.items[i]

    import collections.abc
    collections.abc.Sequence.register(Seq)
    assert CC().add_constraints(Seq([named(x, "a"), named(x, "b")]), None) == ["a", "b"]
