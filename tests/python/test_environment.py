import threading

import pytest

from orvela import _ov

Env = _ov.PyEnvironment
Vt = _ov.PyVtype


class Holder:
    def __init__(self, env):
        self._env = env


def raised(call):
    with pytest.raises(BaseException) as info:
        call()
    return info.value


# ---- construction, identifier, queries -------------------------------------------------------

def test_new_environments_are_distinct_and_empty():
    a, b = Env(), Env()
    assert a.id != b.id
    assert a != b and not (a == b)
    assert a.equal_contents(b)
    assert a.num_variables == 0 and a.variables() == [] and "x" not in a


def test_id_is_a_version_4_uuid():
    value = Env().id
    assert isinstance(value, int) and 0 <= value < 2**128
    digits = format(value, "032x")
    assert digits[12] == "4" and digits[16] in "89ab"


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: Env(1), "PyEnvironment.__new__() takes 0 positional arguments but 1 was given"),
        (lambda: Env(x=1), "PyEnvironment.__new__() got an unexpected keyword argument 'x'"),
        (lambda: Env().__exit__(None, None),
         "PyEnvironment.__exit__() missing 1 required positional argument: '_traceback'"),
    ],
)
def test_argument_parsing(call, message):
    error = raised(call)
    assert type(error) is TypeError and str(error) == message


@pytest.mark.parametrize(
    "call, kind, message, note",
    [
        (lambda e: e.get_variable("zz"), _ov.PyVariableNotExistingError,
         "variable does not exist: zz", None),
        (lambda e: e.get_variable(" x"), _ov.PyVariableNotExistingError,
         "variable does not exist:  x", None),
        (lambda e: e.get_variable(5), TypeError, "'int' object is not an instance of 'str'", "name"),
        (lambda e: 5 in e, TypeError, "'int' object is not an instance of 'str'", "varname"),
        (lambda e: e.equal_contents(5), TypeError, "Expected (Py)Environment", "other"),
        (lambda e: e < e, TypeError, None, None),
        (lambda e: e >= e, TypeError, None, None),
        (lambda e: hash(e), TypeError, "unhashable type: 'builtins.PyEnvironment'", None),
    ],
)
def test_query_errors(env, call, kind, message, note):
    error = raised(lambda: call(env))
    assert type(error) is kind
    if message is not None:
        assert str(error) == message
    assert getattr(error, "__notes__", None) == (None if note is None else [f"while processing '{note}'"])


def test_variables_in_insertion_order_with_twin(env):
    x = _ov.PyVariable("x", Vt.Binary, env=env)
    _ov.PyVariable("y", Vt.Real, env=env)
    twin = ~x
    assert env.num_variables == 3
    assert [v.name for v in env.variables()] == ["x", "y", "~x"]
    assert [v.id for v in env.variables()] == [0, 1, 2]
    assert "~x" in env and "y" in env and "z" not in env
    assert env.get_variable("~x").id == twin.id
    first, second = env.variables(), env.variables()
    assert first[0] is not second[0]


def test_variable_lookup_shares_the_environment(env):
    _ov.PyVariable("x", Vt.Integer, env=env)
    found = env.get_variable("x")
    assert found.environment == env and found.name == "x" and found.vtype == Vt.Integer


def test_membership_takes_str_subclasses(env):
    class Name(str):
        pass

    _ov.PyVariable("x", Vt.Binary, env=env)
    assert Name("x") in env


# ---- comparison ------------------------------------------------------------------------------

def test_equality_is_identity_of_the_environment(env):
    other = Env()
    assert env == Env._from_capsule(env._to_capsule())
    assert env == Holder(env) and Holder(env) == env
    assert env != other
    assert env.equal_contents(Holder(other))
    assert (env == 5) is False and (env != 5) is True


def test_equal_contents_compares_names_types_and_bounds():
    a, b = Env(), Env()
    _ov.PyVariable("x", Vt.Integer, env=a, upper=5)
    _ov.PyVariable("x", Vt.Integer, env=b, upper=5)
    assert a.equal_contents(b) and a != b
    _ov.PyVariable("y", Vt.Real, env=a)
    _ov.PyVariable("y", Vt.Integer, env=b)
    assert not a.equal_contents(b)


def test_nan_bound_makes_an_environment_unequal_to_itself(env):
    _ov.PyVariable("r", Vt.Real, env=env, lower=float("nan"))
    assert not (env == env)
    assert env != env
    assert not env.equal_contents(env)


def test_text(env):
    _ov.PyVariable("x", Vt.Binary, env=env)
    _ov.PyVariable("y", Vt.Spin, env=env)
    assert str(env) == f"Environment {env.id}\n  x, y"
    assert repr(env).startswith("<builtins.PyEnvironment object at ")
    # A text of megabytes grows and becomes a str a piece at a time.
    large = Env()
    xs = _ov.PyModel("m", _ov.PySense.Min, large).add_variables("x", 150_000, Vt.Binary)
    assert str(large) == f"Environment {large.id}\n  " + ", ".join(x.name for x in xs)


# ---- active environment ----------------------------------------------------------------------

def test_context_sets_and_clears_the_active_environment(env):
    with env as entered:
        assert entered is not env and entered == env
        assert Env._from_ctx() == env
        x = _ov.PyVariable("x", Vt.Binary)
    assert x.environment == env
    error = raised(Env._from_ctx)
    assert type(error) is _ov.PyNoActiveEnvironmentFoundError
    assert str(error) == "no active environment found."


@pytest.mark.parametrize("inner", ["same", "other"])
def test_nested_context_is_refused(env, inner):
    nested = env if inner == "same" else Env()
    with env:
        error = raised(lambda: nested.__enter__())
        assert type(error) is _ov.PyMultipleActiveEnvironmentsError
        assert str(error) == "multiple active environments are not allowed"
        assert Env._from_ctx() == env
    assert type(raised(Env._from_ctx)) is _ov.PyNoActiveEnvironmentFoundError


def test_exit_clears_whatever_is_active(env):
    assert env.__exit__(None, None, None) is None
    with env:
        Env().__exit__(1, 2, 3)
        assert type(raised(Env._from_ctx)) is _ov.PyNoActiveEnvironmentFoundError


def test_exception_in_block_is_not_suppressed(env):
    with pytest.raises(KeyError):
        with env:
            raise KeyError("k")
    assert type(raised(Env._from_ctx)) is _ov.PyNoActiveEnvironmentFoundError


def test_active_environment_is_per_thread(env):
    seen = {}

    def other_thread():
        seen["error"] = raised(Env._from_ctx)
        second = Env()
        with second:
            seen["inner"] = Env._from_ctx() == second

    with env:
        worker = threading.Thread(target=other_thread)
        worker.start()
        worker.join()
        assert Env._from_ctx() == env
    assert type(seen["error"]) is _ov.PyNoActiveEnvironmentFoundError
    assert seen["inner"] is True


def test_active_slot_keeps_the_environment_alive():
    with Env():
        _ov.PyVariable("x", Vt.Binary)
        assert Env._from_ctx().get_variable("x").name == "x"


# ---- capsule ---------------------------------------------------------------------------------

def test_capsule_shares_the_environment(env):
    capsule = env._to_capsule()
    again = Env._from_capsule(capsule)
    _ov.PyVariable("late", Vt.Binary, env=env)
    assert again is not env and "late" in again
    assert Env._from_capsule(capsule=capsule).num_variables == 1


# ---- byte form -------------------------------------------------------------------------------

@pytest.fixture
def filled():
    env = Env()
    x = _ov.PyVariable("x", Vt.Binary, env=env)
    _ov.PyVariable("s", Vt.Spin, env=env)
    _ov.PyVariable("n", Vt.Integer, env=env, lower=-2, upper=7)
    _ov.PyVariable("r", Vt.Real, env=env, lower=_ov.PyUnbounded, upper=2.5)
    ~x
    return env


@pytest.mark.parametrize(
    "kwargs",
    [{}, {"compress": True}, {"compress": False}, {"compress": None}, {"level": None},
     {"level": 19}, {"compress": True, "level": 1}],
)
@pytest.mark.parametrize("reader", ["decode", "deserialize"])
def test_round_trip(filled, kwargs, reader):
    data = filled.encode(**kwargs)
    assert type(data) is bytes
    back = getattr(Env, reader)(data)
    assert type(back) is Env
    assert back.equal_contents(filled) and back != filled
    assert [(v.name, v.id, v.vtype) for v in back.variables()] == [
        (v.name, v.id, v.vtype) for v in filled.variables()
    ]
    assert back.get_variable("~x").inv().name == "x"
    assert str(back.get_variable("r").bounds) == "Bounds(lower=Unbounded, upper=2.5)"


def test_next_index_survives_decoding(filled):
    back = Env.decode(filled.encode())
    assert _ov.PyVariable("new", Vt.Binary, env=back).id == 5


def test_empty_environment_round_trip(env):
    back = Env.deserialize(env.serialize())
    assert back.num_variables == 0 and back.equal_contents(env)


def test_twins_give_equal_bytes(filled):
    assert filled.encode() == filled.serialize()
    assert filled.encode(False) == filled.serialize(compress=False)
    assert filled.encode(compress=None) == filled.encode(compress=False)
    assert filled.encode(level=None) == filled.encode(level=3) == filled.encode()
    assert filled.encode() != filled.encode(compress=False)


def test_uncompressed_layout(env):
    # Version 1 envelope around an uncompressed container.
    data = env.encode(compress=False)
    assert data[:2] == b"\x08\x01" and data[2] == 0x12


def split_envelope(data):
    # version field, then one length-delimited data field (lengths below 128 here)
    assert data[0:2] == b"\x08\x01" and data[2] == 0x12 and data[3] < 128
    inner = data[4:4 + data[3]]
    assert inner[0:2] == b"\x08\x01" and inner[2] == 0x12 and inner[3] < 128
    return inner[4:4 + inner[3]]


def envelope(frame):
    inner = b"\x08\x01\x12" + bytes([len(frame)]) + frame
    return b"\x08\x01\x12" + bytes([len(inner)]) + inner


def test_truncated_stream_is_an_os_error(filled):
    frame = split_envelope(filled.encode())
    assert Env.decode(envelope(frame)).equal_contents(filled)
    error = raised(lambda: Env.decode(envelope(frame[:-3])))
    assert type(error) is OSError and str(error) == "incomplete frame"


@pytest.mark.parametrize(
    "data",
    [b"\x08\x01\x12\x04\x12\x02\xff\xff", b"\x0a\x05abc"],
)
def test_malformed_message_is_a_decode_error(data):
    error = raised(lambda: Env.decode(data))
    assert type(error) is _ov.PyDecodeError
    assert str(error).startswith("decoding failed: failed to decode Protobuf message: ")


@pytest.mark.parametrize(
    "call, kind, message, note",
    [
        (lambda e: e.encode(compress=1), TypeError, "'int' object is not an instance of 'bool'",
         "compress"),
        (lambda e: e.serialize(compress="yes"), TypeError,
         "'str' object is not an instance of 'bool'", "compress"),
        (lambda e: e.encode(level="a"), TypeError, "'str' object cannot be interpreted as an integer",
         "level"),
        (lambda e: e.encode(level=2**31), OverflowError,
         "out of range integral type conversion attempted", "level"),
        (lambda e: Env.decode(bytearray(b"")), TypeError,
         "'bytearray' object is not an instance of 'bytes'", "data"),
        (lambda e: Env.deserialize(memoryview(b"")), TypeError,
         "'memoryview' object is not an instance of 'bytes'", "data"),
        (lambda e: Env.decode(None), TypeError, "'None' is not an instance of 'bytes'", "data"),
    ],
)
def test_byte_form_argument_errors(env, call, kind, message, note):
    error = raised(lambda: call(env))
    assert type(error) is kind and str(error) == message
    assert error.__notes__ == [f"while processing '{note}'"]


def test_numpy_bool_is_accepted_for_compress(filled):
    np = pytest.importorskip("numpy")
    assert filled.encode(compress=np.bool_(False)) == filled.encode(compress=False)


def test_decode_of_bytes_subclass(filled):
    class Blob(bytes):
        pass

    assert Env.decode(Blob(filled.encode())).equal_contents(filled)


def test_docstrings():
    assert Env.__doc__ == ""
    assert Env.__text_signature__ == "()"
    assert Env.encode.__doc__.splitlines()[:3] == [
        "Serialize the environment into a compact binary format.",
        "",
        "This is the preferred method for persisting an environment's state.",
    ]
    assert Env.encode.__doc__.endswith("IOError\n    If serialization fails.")
    assert Env.serialize.__doc__ == "Alias for `encode()`.\n\nSee `encode()` for full usage details."
    assert Env.deserialize.__doc__ == "Alias for `decode()`.\n\nSee `decode()` for full usage details."
    assert Env.get_variable.__doc__ == "Look up a variable by name and wrap the resulting `VarRef`."
    assert Env.__exit__.__doc__ == "Clear the active thread-local construction context on block exit."
    assert Env.num_variables.__doc__ == (
        "Return the number of variables currently registered in the environment."
    )
    assert Env.__enter__.__text_signature__ == "($self)"
    assert Env._from_ctx.__text_signature__ == "($cls)"
