import pytest

from orvela import _ov

CC = _ov.PyConstraintCollection


@pytest.fixture
def coll(env):
    x = _ov.PyVariable("x", _ov.PyVtype.Binary, env=env)
    y = _ov.PyVariable("y", _ov.PyVtype.Integer, env=env, upper=5.0)
    c = CC()
    c.add_constraint(x + 2 * y <= 3, "b")
    c.add_constraint(x * y == 1, "a")
    c.add_constraint(y >= 1, "c")
    return c


def keys(c):
    return [name for name, _ in c]


@pytest.mark.parametrize("method", ["decode", "deserialize"])
@pytest.mark.parametrize("kwargs", [{}, {"compress": False}, {"compress": None}, {"level": None},
                                    {"compress": True, "level": 19}])
def test_round_trip_on_the_same_environment(coll, env, method, kwargs):
    back = getattr(CC, method)(coll.encode(**kwargs), env=env)
    assert type(back) is CC
    assert back == coll and back.equal_contents(coll)
    assert keys(back) == ["b", "a", "c"]


def test_encoded_environment_gives_a_new_one(coll, env):
    back = CC.decode(coll.serialize(), env.encode())
    assert back.equal_contents(coll) and back != coll


def test_twins_and_options(coll):
    assert coll.encode() == coll.serialize()
    assert coll.encode(compress=False) == coll.encode(compress=None)
    assert coll.encode(level=None) == coll.encode()
    assert coll.encode(compress=False) != coll.encode()


def test_model_view_writes_only_constraints(env, coll):
    m = _ov.PyModel("m", _ov.PySense.Min, env)
    m.constraints = coll
    back = CC.decode(m.constraints.encode(), env)
    assert back == coll


def test_wrapper_environment(coll, env):
    class W:
        _env = env

    assert CC.decode(coll.encode(), W()) == coll


def test_env_that_does_not_convert(coll):
    with pytest.raises(TypeError) as info:
        CC.decode(coll.encode(), None)
    assert str(info.value) == (
        "failed to extract enum DecodeEnvData ('Env | Bytes')\n"
        "- variant Env (Env): TypeError: failed to extract field DecodeEnvData::Env.0, caused by "
        "TypeError: Expected (Py)Environment\n"
        "- variant Bytes (Bytes): TypeError: failed to extract field DecodeEnvData::Bytes.0, "
        "caused by TypeError: 'None' is not an instance of 'bytes'")
    assert info.value.__notes__ == ["while processing 'env'"]


@pytest.mark.parametrize("data", [bytearray(b"x"), memoryview(b"x"), None])
def test_data_must_be_bytes_and_is_checked_first(data):
    with pytest.raises(TypeError) as info:
        CC.decode(data, None)
    assert info.value.__notes__ == ["while processing 'data'"]


@pytest.mark.parametrize(
    "kwargs, error, note",
    [({"compress": 1}, TypeError, "compress"), ({"level": 2**31}, OverflowError, "level"),
     ({"level": "3"}, TypeError, "level")],
)
def test_encode_argument_errors(coll, kwargs, error, note):
    with pytest.raises(error) as info:
        coll.encode(**kwargs)
    assert info.value.__notes__ == [f"while processing '{note}'"]


def short_message(field_one, data):
    assert len(data) < 128
    return bytes([0x08, field_one, 0x12, len(data)]) + data


def test_cut_stream_and_garbage(coll, env):
    blob = coll.encode()
    # Versioned (version 1) around compressed (flag set) around a zstd stream.
    assert blob[:2] == b"\x08\x01" and blob[4:6] == b"\x08\x01"
    stream = blob[8:]
    cut = short_message(1, short_message(1, stream[:-4]))
    with pytest.raises(OSError) as info:
        CC.decode(cut, env)
    assert str(info.value) == "incomplete frame"
    with pytest.raises(_ov.PyDecodeError) as info:
        CC.decode(b"\xff\xff\xff", env)
    assert str(info.value).startswith("decoding failed: ")
