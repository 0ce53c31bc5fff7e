import pytest

from orvela import _ov

S = _ov.PyModelSpecs
V, C = _ov.PyVtype, _ov.PyCtype
Min, Max = _ov.PySense.Min, _ov.PySense.Max


def specs(sense=None, vtypes=None, constraints=None, max_degree=None, mcd=None, mnv=None):
    return S(sense, vtypes, constraints, max_degree, mcd, mnv)


def test_class_surface():
    assert S.__text_signature__ == (
        "(sense, vtypes, constraints, max_degree, max_constraint_degree, max_num_variables)")
    with pytest.raises(TypeError):
        type("Sub", (S,), {})
    with pytest.raises(TypeError) as info:
        S(None)
    assert "missing 5 required positional arguments" in str(info.value)


def test_all_unset():
    s = specs()
    assert (s.sense, s.vtypes, s.constraints, s.max_degree, s.max_constraint_degree,
            s.max_num_variables) == (None,) * 6
    assert s.satisfies(specs())
    for limit in [specs(Min), specs(vtypes=[]), specs(constraints=[]), specs(max_degree=9),
                  specs(mcd=9), specs(mnv=9)]:
        assert not s.satisfies(limit)


def test_fields_read_back():
    s = S(sense=Max, vtypes=[V.Real, V.Binary, V.Binary], constraints=(C.Inequality,),
          max_degree=True, max_constraint_degree=2, max_num_variables=2**64 - 1)
    assert s.sense is Max
    assert s.vtypes == [V.Binary, V.Real] and s.vtypes[0] is V.Binary
    assert s.constraints == [C.Inequality, C.LessEqual, C.GreaterEqual]
    assert (s.max_degree, s.max_constraint_degree, s.max_num_variables) == (1, 2, 2**64 - 1)
    assert specs(vtypes=[]).vtypes == []
    assert str(s) == repr(s) == (
        "ModelSpecs(sense=Maximize, vtype=Binary | Real, constraints=Inequality | LessEqual | "
        "GreaterEqual, max_degree=1, max_constraint_degree=2, "
        "max_num_variables=18446744073709551615)")


@pytest.mark.parametrize(
    "kwargs, error, message, note",
    [
        ({"sense": 0}, TypeError, "'int' object is not an instance of 'PySense'", "sense"),
        ({"vtypes": "ab"}, TypeError, "Can't extract `str` to `Vec`", "vtypes"),
        ({"vtypes": {1, 2}}, TypeError, "'set' object is not an instance of 'Sequence'",
         "vtypes"),
        ({"vtypes": [C.Equality]}, TypeError, "'PyCtype' object is not an instance of 'PyVtype'",
         "vtypes"),
        ({"constraints": "x"}, TypeError, "Can't extract `str` to `Vec`", "constraints"),
        ({"constraints": [1]}, TypeError, "'int' object is not an instance of 'PyCtype'",
         "constraints"),
        ({"max_degree": -1}, OverflowError, None, "max_degree"),
        ({"max_degree": 2.0}, TypeError, None, "max_degree"),
        ({"mnv": 2**64}, OverflowError, None, "max_num_variables"),
    ],
)
def test_construction_errors(kwargs, error, message, note):
    with pytest.raises(error) as info:
        specs(**kwargs)
    if message is not None:
        assert str(info.value) == message
    assert info.value.__notes__ == [f"while processing '{note}'"]


@pytest.mark.parametrize(
    "value, limit, expected",
    [
        (specs(max_degree=2), specs(max_degree=2), True),
        (specs(max_degree=2), specs(max_degree=3), True),
        (specs(max_degree=2), specs(max_degree=1), False),
        (specs(), specs(max_degree=2**64 - 1), False),
        (specs(Min), specs(Max), False),
        (specs(), specs(Max), False),
        (specs(Min), specs(), True),
        (specs(vtypes=[]), specs(vtypes=[V.Binary]), True),
        (specs(vtypes=[V.Binary, V.Spin]), specs(vtypes=[V.Binary]), False),
        (specs(constraints=[C.LessEqual]), specs(constraints=[C.Inequality]), True),
        (specs(constraints=[C.Inequality]), specs(constraints=[C.LessEqual]), False),
        (specs(mcd=1, mnv=5), specs(mcd=1, mnv=4), False),
    ],
)
def test_satisfies(value, limit, expected):
    assert value.satisfies(limit) is expected
    assert value.satisfies(other=value)


def test_satisfies_argument():
    class W:
        _sp = specs(Min)

    assert specs(Min).satisfies(W())
    with pytest.raises(TypeError) as info:
        specs().satisfies(5)
    assert str(info.value) == "Expected (Py)ModelSpecs"
    assert info.value.__notes__ == ["while processing 'other'"]


def test_identity_semantics_and_capsules():
    a, b = specs(Min), specs(Min)
    assert a != b and a == a and bool(specs())
    c = S._from_capsule(a._to_capsule())
    assert c is not a and c.sense is Min
