"""Expressions to bytes and back."""

import numpy
import pytest

from orvela import _ov

E = _ov.PyExpression
V = _ov.PyVariable
Vt = _ov.PyVtype


@pytest.fixture
def expr(env):
    x, y = V("x", Vt.Binary, env=env), V("y", Vt.Binary, env=env)
    i, j, k = (V(n, Vt.Integer, env=env) for n in "ijk")
    return 2 * x + 3 * x * y + 4 * i * j * k - 1.5


def test_round_trip(env, expr):
    for blob in [expr.encode(), expr.serialize(compress=False), expr.encode(level=9)]:
        back = E.decode(blob, env)
        assert type(back) is E and back.environment == env
        assert back.equal_contents(expr) and expr.equal_contents(back) and back.is_equal(expr)
        assert back.get_offset() == -1.5
    assert E.deserialize(expr.encode(), env=env).is_equal(expr)


def test_compress_and_level_forms(expr):
    plain = expr.encode(compress=False)
    assert expr.encode(compress=None) == plain
    assert expr.encode(compress=numpy.bool_(False)) == plain
    assert plain != expr.encode()
    assert expr.encode(level=None) == expr.encode() == expr.encode(True, 3)
    assert plain[:2] == b"\x08\x01"  # version 1


@pytest.mark.parametrize(
    "kwargs, error, note",
    [
        ({"compress": 1}, TypeError, "compress"),
        ({"compress": "yes"}, TypeError, "compress"),
        ({"level": 2**40}, OverflowError, "level"),
        ({"level": 1.5}, TypeError, "level"),
    ],
)
def test_encode_argument_errors(expr, kwargs, error, note):
    with pytest.raises(error) as info:
        expr.encode(**kwargs)
    assert info.value.__notes__ == [f"while processing '{note}'"]


def test_decode_with_environment_bytes(env, expr):
    blob = expr.encode()
    first = E.decode(blob, env.encode())
    second = E.decode(blob, env.encode())
    assert first.equal_contents(expr) and first.environment.id != env.id
    assert first.environment.id != second.environment.id
    with pytest.raises(_ov.PyDifferentEnvsError):
        first + second


def test_decode_argument_errors(env, expr):
    blob = expr.encode()
    with pytest.raises(TypeError) as info:
        E.decode(bytearray(blob), env)
    assert str(info.value) == "'bytearray' object is not an instance of 'bytes'"
    assert info.value.__notes__ == ["while processing 'data'"]
    with pytest.raises(TypeError) as info:
        E.decode(blob, 5)
    assert str(info.value).startswith("failed to extract enum DecodeEnvData ('Env | Bytes')")
    assert info.value.__notes__ == ["while processing 'env'"]


def test_decode_failures(env):
    assert E.decode(b"", env).get_offset() == 0.0 and list(E.decode(b"", env).items()) == []
    cut = b"\x08\x01\x12\x02\x08\x01"  # version 1, compressed flag set, no data
    with pytest.raises(OSError, match="^incomplete frame$"):
        E.decode(cut, env)
    with pytest.raises(_ov.PyDecodeError, match="^decoding failed: "):
        E.decode(b"\x08\x01\x12\x04\x12\x02\xff\xff", env)
    # The environment is resolved first.
    with pytest.raises(OSError):
        E.decode(b"\x08\x01\x12\x04\x12\x02\xff\xff", cut)


def test_objective_view_decodes_standalone(env, expr):
    model = _ov.PyModel("m", _ov.PySense.Min, env)
    model.objective = expr
    back = E.decode(model.objective.encode(), env)
    model.objective += 1
    assert back.is_equal(expr) and back.get_offset() == -1.5


def test_decode_on_a_subclass_gives_the_base_class(env, expr):
    class Sub(E):
        pass

    assert type(Sub.decode(expr.encode(), env)) is E
