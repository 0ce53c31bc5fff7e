import os
import subprocess
import sys
import threading

import pytest

from orvela import _ov

from helpers import Holder

V = _ov.PyVariable
Vt = _ov.PyVtype
B = _ov.PyBounds
U = _ov.PyUnbounded


def raised(call):
    with pytest.raises(BaseException) as info:
        call()
    return info.value


def sides(bounds):
    return (bounds.lower, bounds.upper)


# ---- construction: (type, bounds input) -> resolved bounds or error --------------------------

CREATION = "invalid bounds: "
BINARY_REFUSED = CREATION + "cannot set bounds for vtype Binary"
SPIN_REFUSED = CREATION + "cannot set bounds for vtype Spin"


@pytest.mark.parametrize(
    "vtype, kwargs, expected",
    [
        (Vt.Binary, {}, (0.0, 1.0)),
        (Vt.Spin, {}, (-1.0, 1.0)),
        (Vt.Integer, {}, (0.0, U)),
        (Vt.Real, {}, (0.0, U)),
        (Vt.Binary, {"lower": None, "upper": None}, (0.0, 1.0)),
        (Vt.Binary, {"bounds": None}, (0.0, 1.0)),
        (Vt.Binary, {"lower": 0.0}, BINARY_REFUSED),
        (Vt.Binary, {"bounds": B(0.0, 1.0)}, BINARY_REFUSED),
        (Vt.Binary, {"bounds": B.binary()}, BINARY_REFUSED),
        (Vt.Binary, {"bounds": B()}, BINARY_REFUSED),
        (Vt.Spin, {"upper": 1}, SPIN_REFUSED),
        (Vt.Integer, {"lower": -3, "upper": 4}, (-3.0, 4.0)),
        (Vt.Integer, {"upper": 4}, (0.0, 4.0)),
        (Vt.Integer, {"lower": 2}, (2.0, U)),
        (Vt.Integer, {"lower": U}, (U, U)),
        (Vt.Integer, {"lower": 0.5}, CREATION + "Invalid lower bound for integer variable."),
        (Vt.Integer, {"upper": 2.5}, CREATION + "Invalid upper bound for integer variable."),
        (Vt.Integer, {"lower": 0.5, "upper": 2.5},
         CREATION + "Invalid lower and upper bound for integer variable."),
        (Vt.Integer, {"bounds": B(-1, 1)}, (-1.0, 1.0)),
        (Vt.Integer, {"bounds": B.spin(), "lower": None, "upper": None}, (-1.0, 1.0)),
        (Vt.Real, {"lower": 5.0, "upper": 1.0}, (5.0, 1.0)),
        (Vt.Real, {"lower": U, "upper": U}, (U, U)),
        (Vt.Real, {"bounds": B(upper=7)}, (0.0, 7.0)),
        (Vt.Real, {"bounds": Holder(_b=B(-2.5, 2.5))}, (-2.5, 2.5)),
        (Vt.Real, {"lower": True, "upper": 9}, (1.0, 9.0)),
    ],
)
def test_construction_bounds(env, vtype, kwargs, expected):
    before = env.num_variables
    if isinstance(expected, str):
        error = raised(lambda: V("v", vtype, env=env, **kwargs))
        assert type(error) is _ov.PyVariableCreationError and str(error) == expected
        assert env.num_variables == before
        return
    v = V("v", vtype, env=env, **kwargs)
    assert v.vtype is vtype and v.name == "v" and v.id == before
    for got, want in zip(sides(v.bounds), expected):
        assert (got is U) if want is U else (type(got) is float and got == want)
    assert repr(v.bounds).startswith("Bounds(")


@pytest.mark.parametrize(
    "args, kwargs, kind, message, note",
    [
        ((5, Vt.Binary), {}, TypeError, "'int' object is not an instance of 'str'", "name"),
        (("x", 0), {}, TypeError, "'int' object is not an instance of 'PyVtype'", "vtype"),
        (("x", Vt.Real), {"bounds": 5}, TypeError, "Expected (Py)Bounds", "bounds"),
        (("x", Vt.Real), {"bounds": Holder(_b=Holder(_b=B()))}, TypeError, "Expected (Py)Bounds",
         "bounds"),
        (("x", Vt.Real), {"env": 5}, TypeError, "Expected (Py)Environment", "env"),
        (("x", Vt.Real), {"lower": "0"}, _ov.PyOrvelaError,
         "Expected float, None, or 'Unbounded'", "lower"),
        (("x", Vt.Real), {"upper": []}, _ov.PyOrvelaError,
         "Expected float, None, or 'Unbounded'", "upper"),
        # conversion order: name, vtype, bounds, env, lower, upper
        ((5, 0), {"bounds": 5}, TypeError, "'int' object is not an instance of 'str'", "name"),
        (("x", Vt.Real), {"bounds": 5, "env": 5}, TypeError, "Expected (Py)Bounds", "bounds"),
        (("x", Vt.Real), {"env": 5, "lower": "a"}, TypeError, "Expected (Py)Environment", "env"),
    ],
)
def test_conversion_errors(env, args, kwargs, kind, message, note):
    kwargs.setdefault("env", env)
    error = raised(lambda: V(*args, **kwargs))
    assert type(error) is kind and str(error) == message
    assert error.__notes__ == [f"while processing '{note}'"]
    assert env.num_variables == 0


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: V("x"), "PyVariable.__new__() missing 1 required positional argument: 'vtype'"),
        (lambda: V("x", Vt.Real, None, None, None, None, None),
         "PyVariable.__new__() takes from 2 to 6 positional arguments but 7 were given"),
        (lambda: V("x", Vt.Real, low=1), "PyVariable.__new__() got an unexpected keyword argument 'low'"),
    ],
)
def test_parser_errors(call, message):
    error = raised(call)
    assert type(error) is TypeError and str(error) == message


INVERTED_REFUSED = (
    "unsupported operation: cannot create an inverted binary variable directly. "
    "Use the '.inv` method or the '~' operator."
)
COMBINED = (
    "`bounds` cannot be combined with `lower` or `upper`; pass either `bounds=` or "
    "`lower=`/`upper=`"
)


@pytest.mark.parametrize(
    "with_env, args, kwargs, kind, message",
    [
        (True, ("y", Vt.InvertedBinary), {}, _ov.PyUnsupportedOperationError, INVERTED_REFUSED),
        (True, ("y", Vt.InvertedBinary), {"bounds": B(), "lower": 1.0},
         _ov.PyUnsupportedOperationError, INVERTED_REFUSED),
        (False, ("y", Vt.InvertedBinary), {}, _ov.PyUnsupportedOperationError, INVERTED_REFUSED),
        (True, ("y", Vt.Real), {"bounds": B(), "lower": 2.0}, TypeError, COMBINED),
        (True, ("y", Vt.Real), {"bounds": B(), "upper": U}, TypeError, COMBINED),
        (False, ("y", Vt.Real), {"bounds": B(), "upper": 1}, TypeError, COMBINED),
        (False, ("y", Vt.Real), {}, _ov.PyNoActiveEnvironmentFoundError,
         "no active environment found."),
        (True, ("1y", Vt.Real), {}, _ov.PyVariableNamesError,
         "variable name '1y' invalid: must start with an alphabetic character."),
        (True, ("taken", Vt.Real), {}, _ov.PyVariableExistsError, "variable exists: taken"),
    ],
)
def test_construction_errors(env, with_env, args, kwargs, kind, message):
    V("taken", Vt.Binary, env=env)
    if with_env:
        kwargs = dict(kwargs, env=env)
    error = raised(lambda: V(*args, **kwargs))
    assert type(error) is kind and str(error) == message
    assert env.num_variables == 1


def test_environment_choice(env):
    other = _ov.PyEnvironment()
    with env:
        implicit = V("x", Vt.Binary)
        explicit = V("x", Vt.Binary, env=other)
        wrapped = V("y", Vt.Binary, None, Holder(_env=other))
    assert implicit.environment == env
    assert explicit.environment == other and wrapped.environment == other
    assert V("x", Vt.Binary, env=_ov.PyEnvironment()).id == 0


def test_all_parameters_by_position(env):
    v = V("r", Vt.Real, None, env, -1, 1)
    assert sides(v.bounds) == (-1.0, 1.0)


# ---- attributes ------------------------------------------------------------------------------

def test_attributes_read_the_environment(env):
    V("a", Vt.Real, env=env)
    x = V("x", Vt.Integer, env=env, upper=3)
    assert x.id == 1 and type(x.id) is int
    assert x.name == "x" and x.vtype is Vt.Integer
    b = x.bounds
    assert b == B(0, 3) and b is not x.bounds
    assert x.environment == env and x.environment is not x.environment
    V("z", Vt.Binary, env=x.environment)
    assert "z" in env


def test_attributes_are_read_only(env):
    x = V("x", Vt.Binary, env=env)
    for name in ("id", "name", "bounds", "vtype", "environment"):
        with pytest.raises(AttributeError):
            setattr(x, name, 1)


def test_class_surface(env):
    assert V.__text_signature__ == "(name, vtype, bounds=None, env=None, lower=..., upper=...)"
    assert V.__doc__ == ""
    assert V.inv.__text_signature__ == "($self)"
    with pytest.raises(TypeError):
        type("Sub", (V,), {})
    x = V("x", Vt.Binary, env=env)
    assert bool(x) is True
    with pytest.raises(TypeError):
        +x
    with pytest.raises(TypeError):
        abs(x)


# ---- inversion -------------------------------------------------------------------------------

@pytest.mark.parametrize("invert", [lambda v: ~v, lambda v: v.inv()])
def test_inversion_creates_one_twin(env, invert):
    x = V("x", Vt.Binary, env=env)
    twin = invert(x)
    assert twin.name == "~x" and twin.vtype is Vt.InvertedBinary and twin.id == 1
    assert sides(twin.bounds) == (0.0, 1.0)
    assert env.num_variables == 2
    again = invert(x)
    assert again.id == twin.id and again is not twin and env.num_variables == 2
    assert invert(twin).id == x.id and (~~x).id == x.id
    assert env.get_variable("~x").id == twin.id


@pytest.mark.parametrize("vtype", [Vt.Spin, Vt.Integer, Vt.Real])
@pytest.mark.parametrize("invert", [lambda v: ~v, lambda v: v.inv()])
def test_inversion_refused(env, vtype, invert):
    s = V("s", vtype, env=env)
    error = raised(lambda: invert(s))
    assert type(error) is _ov.PyUnsupportedOperationError
    assert str(error) == "unsupported operation: not"
    assert env.num_variables == 1


def test_inversion_from_several_threads_agrees(env):
    xs = [V(f"x{i}", Vt.Binary, env=env) for i in range(50)]
    results = [[] for _ in range(4)]

    def work(out):
        for x in xs:
            out.append((~x).id)

    threads = [threading.Thread(target=work, args=(out,)) for out in results]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results[0] == results[1] == results[2] == results[3]
    assert env.num_variables == 100


# ---- hashing ---------------------------------------------------------------------------------

def reference_hashes(names):
    # With hash randomisation off, CPython hashes a one-byte-per-character str with
    # SipHash-1-3 under zero keys over its bytes: the same function over name + 0xFF.
    texts = [(n.encode() + b"\xff").decode("latin-1") for n in names]
    code = f"import sys; print(*[hash(t) for t in {texts!r}])"
    out = subprocess.run(
        [sys.executable, "-c", code], capture_output=True, text=True, check=True,
        env=dict(os.environ, PYTHONHASHSEED="0"),
    ).stdout
    return [int(h) for h in out.split()]


def test_hash_of_the_name(env):
    names = ["x", "abcdefg", "abcdefgh", "long_name_over_sixteen_bytes", "q\u2018"]
    variables = [V(n, Vt.Binary, env=env) for n in names]
    assert [hash(v) for v in variables] == reference_hashes(names)


def test_hash_ignores_the_environment(env):
    a = V("x", Vt.Binary, env=env)
    b = V("x", Vt.Real, env=_ov.PyEnvironment())
    assert hash(a) == hash(b) == hash(env.get_variable("x"))
    assert hash(~a) != hash(a)


# ---- capsule ---------------------------------------------------------------------------------

def test_capsule_round_trip(env):
    x = V("x", Vt.Binary, env=env)
    V("y", Vt.Binary, env=env)
    index, capsule = env.get_variable("y")._to_capsule()
    assert index == 1
    again = V._from_capsule((index, capsule))
    assert again.name == "y" and again.environment == env
    assert V._from_capsule(capsule=x._to_capsule()).name == "x"


@pytest.mark.parametrize(
    "make, kind, message",
    [
        (lambda env, c: (0, env._to_capsule()), ValueError, None),
        (lambda env, c: (-1, c), OverflowError, "out of range integral type conversion attempted"),
        (lambda env, c: (2**32, c), OverflowError,
         "out of range integral type conversion attempted"),
        (lambda env, c: (0, c, 1), ValueError, "expected tuple of length 2, but got tuple of length 3"),
        (lambda env, c: [0, c], TypeError, "'list' object is not an instance of 'tuple'"),
        (lambda env, c: (0, "c"), TypeError, "'str' object is not an instance of 'PyCapsule'"),
        (lambda env, c: ("0", c), TypeError, None),
    ],
)
def test_capsule_errors(env, make, kind, message):
    _, capsule = V("x", Vt.Binary, env=env)._to_capsule()
    error = raised(lambda: V._from_capsule(make(env, capsule)))
    assert type(error) is kind
    if message is not None:
        assert str(error) == message
    if kind is not ValueError or message is not None:
        assert error.__notes__ == ["while processing 'capsule'"]
