import pytest

from orvela import _ov

import _ov_testing


def test_final_classes_refuse_subclassing():
    with pytest.raises(TypeError, match="is not an acceptable base type"):
        type("Sub", (_ov.PySense,), {})


def test_subclassable_class_subclass_gets_its_own_instances():
    class Sub(_ov_testing.Probe):
        pass

    sub = Sub()
    assert type(sub) is Sub
    assert sub.edit() == 1
    assert _ov_testing.Probe._from_capsule(sub._to_capsule()).value == 1


def test_classes_without_constructor_refuse_instantiation():
    with pytest.raises(TypeError, match="cannot create 'builtins.PyVtype' instances"):
        _ov.PyVtype()


@pytest.mark.parametrize("name", ["PyVtype", "PyUnbounded"])
def test_class_naming(name):
    cls = getattr(_ov, name)
    assert cls.__name__ == cls.__qualname__ == name
    assert cls.__module__ == "builtins"


def test_signature_only_docstring():
    assert _ov.PyUnbounded.__text_signature__ == "()"
    assert _ov.PyUnbounded.__doc__ == ""  # the interpreter strips the signature block


def test_property_setter_and_deletion():
    probe = _ov_testing.Probe()
    probe.value = 5
    assert probe.value == 5
    assert type(probe).value.__doc__ == "The shared value."
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        del probe.value
    with pytest.raises(TypeError):
        probe.value = "x"
    with pytest.raises(AttributeError):
        probe.borrow_count = 1


def test_instances_have_no_dict():
    with pytest.raises(AttributeError):
        _ov.PySense.Min.x = 1


def test_failed_class_attribute_is_reported_and_retried():
    with pytest.raises(RuntimeError) as info:
        _ov_testing.broken_class(False)
    assert str(info.value) == "An error occurred while initializing class _TestBroken"
    middle = info.value.__cause__
    assert type(middle) is RuntimeError
    assert str(middle) == "An error occurred while initializing `_TestBroken.broken`"
    assert type(middle.__cause__) is ValueError and str(middle.__cause__) == "no value"
    cls = _ov_testing.broken_class(True)
    assert (cls.__name__, cls.fine, cls.broken) == ("_TestBroken", 1, 2)
    assert _ov_testing.broken_class(False) is cls  # filled once, never again


def test_item_lookup_also_serves_the_sequence_protocol():
    probe = _ov_testing.Probe()
    probe.value = 5
    assert probe[2] == 10
    assert list(probe) == [0, 5, 10]  # iteration falls back to the derived sequence item slot
