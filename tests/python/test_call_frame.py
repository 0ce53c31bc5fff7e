import collections.abc

import pytest

from orvela import _ov

import _ov_testing

t = _ov_testing


# parse(a, b, /, c, d=None, *, e, f=None) echoes (a, b, c, d, e, f).
@pytest.mark.parametrize(
    "args, kwargs, echoed",
    [
        ((1, 2, 3), {"e": 5}, (1, 2, 3, None, 5, None)),
        ((1, 2), {"c": 3, "d": 4, "e": 5, "f": 6}, (1, 2, 3, 4, 5, 6)),
        ((1, 2, 3, 4), {"f": 6, "e": 5}, (1, 2, 3, 4, 5, 6)),
    ],
)
def test_arguments_fill_parameters_by_position_and_name(args, kwargs, echoed):
    assert t.parse(*args, **kwargs) == echoed


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((1, 2, 3, 4, 5), {}, "parse() takes from 3 to 4 positional arguments but 5 were given"),
        ((1, 2, 3), {"e": 1, "g": 2}, "parse() got an unexpected keyword argument 'g'"),
        ((1, 2, 3), {"c": 3, "e": 1}, "parse() got multiple values for argument 'c'"),
        ((1,), {"b": 2, "c": 3, "e": 1}, "parse() got some positional-only arguments passed as keyword arguments: 'b'"),
        ((), {"a": 1, "b": 2, "c": 3, "e": 1},
         "parse() got some positional-only arguments passed as keyword arguments: 'a' and 'b'"),
        ((), {}, "parse() missing 3 required positional arguments: 'a', 'b', and 'c'"),
        ((1,), {"e": 1}, "parse() missing 2 required positional arguments: 'b' and 'c'"),
        ((1, 2), {"e": 1}, "parse() missing 1 required positional argument: 'c'"),
        ((1, 2, 3), {}, "parse() missing 1 required keyword argument: 'e'"),
        ((1, 2, 3), {"f": 0}, "parse() missing 1 required keyword argument: 'e'"),
    ],
)
def test_argument_errors_use_the_interpreter_messages(args, kwargs, message):
    with pytest.raises(TypeError) as info:
        t.parse(*args, **kwargs)
    assert str(info.value) == message
    assert not hasattr(info.value, "__notes__")


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: _ov.PySense._from_capsule(), "PySense._from_capsule() missing 1 required positional argument: 'capsule'"),
        (lambda: _ov.PyVtype._from_capsule("a", "b"), "PyVtype._from_capsule() takes 1 positional arguments but 2 were given"),
        (lambda: _ov.PyUnbounded._from_capsule(text="x"), "PyUnbounded._from_capsule() got an unexpected keyword argument 'text'"),
        (lambda: t.Probe().read(1, 2), "_TestProbe.read() takes from 0 to 1 positional arguments but 2 were given"),
        (lambda: t.Probe(1), "_TestProbe.__new__() takes 0 positional arguments but 1 was given"),
    ],
)
def test_messages_name_the_class_and_function(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


@pytest.mark.parametrize(
    "kwargs, exc, message, note",
    [
        ({"text": 1}, TypeError, "'int' object is not an instance of 'str'", "text"),
        ({"text": None}, TypeError, "'None' is not an instance of 'str'", "text"),
        ({"flag": 1}, TypeError, "'int' object is not an instance of 'bool'", "flag"),
        ({"number": "x"}, TypeError, "must be real number, not str", "number"),
        ({"small": 2**31}, OverflowError, "out of range integral type conversion attempted", "small"),
        ({"small": 1.5}, TypeError, "'float' object cannot be interpreted as an integer", "small"),
        ({"index": -1}, OverflowError, "out of range integral type conversion attempted", "index"),
        ({"index": 2**32}, OverflowError, "out of range integral type conversion attempted", "index"),
        ({"pair": [1, 2]}, TypeError, "'list' object is not an instance of 'tuple'", "pair"),
        ({"pair": (1, 2, 3)}, ValueError, "expected tuple of length 2, but got tuple of length 3", "pair"),
    ],
)
def test_conversion_errors_keep_type_and_message_and_add_the_note(kwargs, exc, message, note):
    with pytest.raises(exc) as info:
        t.convert(**kwargs)
    assert type(info.value) is exc
    assert str(info.value) == message
    assert info.value.__notes__ == [f"while processing '{note}'"]


def test_conversions_in_range_pass():
    assert t.convert(text="é", flag=True, number=2, small=-(2**31), index=2**32 - 1, pair=(1, 2)) == [
        "é", True, 2.0, -(2**31), 2**32 - 1, (1, 2)
    ]


def test_str_subclass_is_accepted_as_text():
    class Name(str):
        pass

    assert t.convert(text=Name("abc")) == ["abc"]


def test_conversion_note_names_the_first_failing_parameter():
    with pytest.raises(TypeError) as info:
        t.convert(text=1, flag=1)
    assert info.value.__notes__ == ["while processing 'text'"]


@pytest.fixture
def probe():
    return t.Probe()


def test_reading_while_held_exclusively_is_refused(probe):
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        probe.edit(lambda: probe.read())
    assert probe.borrow_count == 0
    assert probe.read() == 0  # the failed edit changed nothing


@pytest.mark.parametrize("outer", ["read", "edit"])
def test_editing_while_held_at_all_is_refused(probe, outer):
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        getattr(probe, outer)(lambda: probe.edit())
    assert probe.borrow_count == 0


def test_shared_borrows_nest(probe):
    seen = []
    probe.read(lambda: seen.append((probe.borrow_count, probe.read())))
    assert seen == [(1, 0)]
    assert probe.borrow_count == 0


def test_internal_failure_in_scope_releases_lock_and_borrow(probe):
    with pytest.raises(_ov.PyInternalPanicError) as info:
        probe.panic("invariant broken")
    assert info.value.args == ("internal panic: invariant broken",)
    assert probe.borrow_count == 0
    assert probe.edit() == 2  # the write lock was released by the failure


def test_internal_failure_without_text_payload():
    with pytest.raises(_ov.PyInternalPanicError) as info:
        t.panic_in_scope()
    assert str(info.value) == "internal panic: rust panic occurred"


def test_internal_failure_is_reported_on_standard_error(capfd):
    with pytest.raises(_ov.PyInternalPanicError):
        t.panic_in_scope("reported")
    err = capfd.readouterr().err
    assert "panicked at" in err and "test_hooks.cpp" in err and "reported" in err


@pytest.mark.parametrize("message, text", [("escaped", "escaped"), (None, "rust panic occurred")])
def test_failure_outside_scope_raises_the_generic_panic_exception(message, text):
    args = () if message is None else (message,)
    with pytest.raises(BaseException) as info:
        try:
            t.panic_outside_scope(*args)
        except Exception:
            pytest.fail("the generic panic exception must not be caught by except Exception")
    panic_type = t.panic_type()
    assert type(info.value) is panic_type
    assert panic_type.__bases__ == (BaseException,)
    assert info.value.args == (text,)


@pytest.mark.parametrize(
    "items, total",
    [([], 0.0), ([1, 2.5], 3.5), ((1,), 1.0), (range(3), 3.0)],
)
def test_sequence_extraction(items, total):
    assert t.convert(items=items) == [total]


class _ClaimsHugeLength(collections.abc.Sequence):
    """Reports a length no memory could hold; really holds two items."""

    def __len__(self):
        return 2**62

    def __getitem__(self, index):
        if index >= 2:
            raise IndexError(index)
        return 1.5


def test_sequence_claimed_length_does_not_size_the_allocation():
    assert t.convert(items=_ClaimsHugeLength()) == [3.0]


@pytest.mark.parametrize(
    "items, message",
    [
        ("ab", "Can't extract `str` to `Vec`"),
        ({1: 2}, "'dict' object is not an instance of 'Sequence'"),
        ({1.0}, "'set' object is not an instance of 'Sequence'"),
        ((x for x in [1]), "'generator' object is not an instance of 'Sequence'"),
        ([1, "x"], "must be real number, not str"),
    ],
)
def test_sequence_extraction_errors(items, message):
    with pytest.raises(TypeError) as info:
        t.convert(items=items)
    assert str(info.value) == message
    assert info.value.__notes__ == ["while processing 'items'"]


def test_argument_of_several_forms():
    assert t.convert(either="x") == ["x"]
    assert t.convert(either=3) == [3]
    with pytest.raises(TypeError) as info:
        t.convert(either=None)
    assert str(info.value) == (
        "failed to extract enum Demo ('Text | Number')\n"
        "- variant Text (Text): TypeError: failed to extract field Demo::Text.0, "
        "caused by TypeError: 'None' is not an instance of 'str'\n"
        "- variant Number (Number): TypeError: failed to extract field Demo::Number.0, "
        "caused by TypeError: 'NoneType' object cannot be interpreted as an integer"
    )
    assert info.value.__notes__ == ["while processing 'either'"]


def test_a_cause_chain_that_loops_is_quoted_once():
    class Looping:
        def __index__(self):
            a, b = ValueError("a"), ValueError("b")
            a.__cause__, b.__cause__ = b, a
            raise a

    with pytest.raises(TypeError) as info:
        t.convert(either=Looping())
    assert str(info.value).endswith(
        "- variant Number (Number): TypeError: failed to extract field Demo::Number.0, "
        "caused by ValueError: a, caused by ValueError: b"
    )


def test_borrow_held_by_another_thread_is_refused_at_once(probe):
    import threading

    entered, release = threading.Event(), threading.Event()

    def hold():
        entered.set()
        release.wait(10)

    holder = threading.Thread(target=probe.edit, args=(hold,))
    holder.start()
    try:
        assert entered.wait(10)
        with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
            probe.read()
        with pytest.raises(RuntimeError, match="^Already borrowed$"):
            probe.edit()
    finally:
        release.set()
        holder.join()
    assert probe.value == 1 and probe.borrow_count == 0


@pytest.mark.parametrize(
    "operand, expected",
    [
        (lambda p: p, 6),  # the receiver itself
        (lambda p: t.Probe._from_capsule(p._to_capsule()), 6),  # another object, same core value
        (lambda p: t.Probe(), 3),
    ],
)
def test_operand_sharing_the_receiver_takes_no_lock_twice(operand, expected):
    probe = t.Probe()
    probe.value = 3
    assert probe.add_from(operand(probe)) == expected
    assert probe.borrow_count == 0


def test_operand_of_the_wrong_class():
    with pytest.raises(TypeError) as info:
        t.Probe().add_from(1)
    assert str(info.value) == "'int' object is not an instance of '_TestProbe'"
    assert info.value.__notes__ == ["while processing 'other'"]
