import gc

import pytest

from orvela import _ov

import _ov_testing

Probe = _ov_testing.Probe
NAME = "builtins.capsule._TestProbe"


def test_capsule_shares_the_core_object():
    probe = Probe()
    capsule = probe._to_capsule()
    assert type(capsule).__name__ == "PyCapsule"
    first = Probe._from_capsule(capsule)
    second = Probe._from_capsule(capsule=capsule)
    assert first is not probe and first is not second
    probe.value = 41
    assert first.value == second.value == 41


def test_capsule_keeps_the_core_object_alive():
    probe = Probe()
    probe.value = 7
    capsule = probe._to_capsule()
    del probe
    gc.collect()
    assert Probe._from_capsule(capsule).value == 7


@pytest.mark.parametrize(
    "argument, message",
    [
        (None, "'None' is not an instance of 'PyCapsule'"),
        (NAME, "'str' object is not an instance of 'PyCapsule'"),
    ],
)
def test_from_capsule_needs_a_capsule(argument, message):
    with pytest.raises(TypeError) as info:
        Probe._from_capsule(argument)
    assert str(info.value) == message
    assert info.value.__notes__ == ["while processing 'capsule'"]


def test_capsule_of_another_name_raises_the_interpreter_value_error():
    import datetime

    foreign = datetime.datetime_CAPI
    with pytest.raises(ValueError):
        Probe._from_capsule(foreign)


def test_to_capsule_refused_while_held_exclusively():
    probe = Probe()
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        probe.edit(probe._to_capsule)
    assert probe.borrow_count == 0


def test_capsule_of_either_name():
    import datetime

    read_either = _ov_testing.read_either
    assert read_either(Probe()._to_capsule()) == 0
    assert read_either(datetime.datetime_CAPI) == 1
    import _socket

    with pytest.raises(ValueError, match=r"^input is an unexpected capsule type\.$"):
        read_either(_socket.CAPI)
