import math
import struct

import pytest

from orvela import _ov

Min, Max = _ov.PySense.Min, _ov.PySense.Max


@pytest.fixture
def model():
    m = _ov.PyModel("m", Max, _ov.PyEnvironment())
    x, i = m.add_variable("x"), m.add_variable("i", _ov.PyVtype.Integer, upper=7.0)
    m.objective = 3 * x * i + 2
    m.add_constraint(x + i <= 5, "b")
    m.add_constraint(i >= 1, "a")
    m._metadata["k"] = 1
    return m


@pytest.mark.parametrize("method", ["decode", "deserialize"])
@pytest.mark.parametrize("kwargs", [{}, {"compress": False}, {"compress": None}, {"level": 1}])
def test_round_trip(model, method, kwargs):
    back = getattr(_ov.PyModel, method)(model.encode(**kwargs))
    assert type(back) is _ov.PyModel
    assert back.equal_contents(model) and model.equal_contents(back)
    assert back.name == "m" and back.sense is Max
    assert [n for n, _ in back.constraints] == ["b", "a"]
    assert back.environment.id != model.environment.id
    assert len(back._metadata) == 0
    assert back.hash() == model.hash()


def bits(value):
    return struct.pack("<d", value)


# A constant moves whole to the right side, infinite or NaN too, so the bytes give back the
# constraint bit for bit: x + inf <= 5 is x <= -inf (never met), not a NaN right side.
@pytest.mark.parametrize("offset", [math.inf, -math.inf, math.nan])
@pytest.mark.parametrize("rhs", [5.0, -0.0, math.inf, -math.inf, math.nan])
@pytest.mark.parametrize("compress", [True, False])
def test_non_finite_sides_read_back_bit_for_bit(offset, rhs, compress):
    m = _ov.PyModel("m", Min, _ov.PyEnvironment())
    x = m.add_variable("x")
    m.add_constraint(x + offset <= rhs, "c")
    c = m.constraints["c"]
    assert bits(c.lhs.get_offset()) == bits(0.0)
    if rhs == 5.0 and offset == math.inf:
        assert c.rhs == -math.inf
    for back in (_ov.PyModel.decode(m.encode(compress=compress)).constraints["c"],
                 _ov.PyConstraintCollection.decode(m.constraints.encode(compress=compress),
                                                   env=m.environment)["c"]):
        assert bits(back.rhs) == bits(c.rhs)
        assert bits(back.lhs.get_offset()) == bits(0.0)


def test_twins_and_options(model):
    assert model.serialize() == model.encode()
    assert model.serialize(compress=False, level=5) == model.encode(False, 5)
    assert model.encode(compress=None) == model.encode(compress=False)
    assert model.encode(level=None) == model.encode()
    assert model.encode(compress=False) != model.encode()


@pytest.mark.parametrize("data", [bytearray(b"x"), memoryview(b"x"), "x", None])
def test_decode_takes_only_bytes(model, data):
    with pytest.raises(TypeError) as info:
        _ov.PyModel.decode(data)
    assert info.value.__notes__ == ["while processing 'data'"]
    assert _ov.PyModel.decode(bytes(model.encode())).equal_contents(model)


@pytest.mark.parametrize(
    "kwargs, error, note",
    [({"compress": 1}, TypeError, "compress"), ({"level": 2**31}, OverflowError, "level"),
     ({"level": 1.5}, TypeError, "level")],
)
def test_encode_argument_errors(model, kwargs, error, note):
    with pytest.raises(error) as info:
        model.encode(**kwargs)
    assert info.value.__notes__ == [f"while processing '{note}'"]
    if error is OverflowError:
        assert str(info.value) == "out of range integral type conversion attempted"


def test_malformed_input(model):
    with pytest.raises(_ov.PyDecodeError) as info:
        _ov.PyModel.decode(b"\x0a\xff\xff")
    assert str(info.value).startswith("decoding failed: ")


def test_hash_follows_content(model):
    twin = _ov.PyModel._from_capsule(model._to_capsule())
    assert hash(twin) == hash(model) and twin != model
    h = model.hash()
    assert hash(model) == (h if h < 2**63 else h - 2**64)
    table = {model: 1}
    model.add_constraint(model.get_variable("x") <= 1, "new")
    assert model.hash() != h
    assert model not in table
    assert hash(model) != -1
