import math

import pytest

from orvela import _ov

B = _ov.PyBounds
U = _ov.PyUnbounded
NAN = float("nan")


def unbounded_instance():
    return U._from_capsule("builtins.capsule.unbounded")


class HasFloat:
    def __float__(self):
        return 2.5


class HasIndex:
    def __index__(self):
        return 7


class Holder:
    def __init__(self, b):
        self._b = b


@pytest.mark.parametrize(
    "arg, side",
    [
        (None, None),
        (U, U),
        (unbounded_instance(), U),
        (1.5, 1.5),
        (-1, -1.0),
        (True, 1.0),
        (False, 0.0),
        (HasFloat(), 2.5),
        (HasIndex(), 7.0),
        (math.inf, math.inf),
        (-math.inf, -math.inf),
    ],
)
@pytest.mark.parametrize("which", ["lower", "upper"])
def test_bound_arguments(arg, side, which):
    bounds = B(**{which: arg})
    value = getattr(bounds, which)
    if side is U:
        assert value is U
    else:
        assert value == side and (side is None or type(value) is float)
    other = "upper" if which == "lower" else "lower"
    assert getattr(bounds, other) is None


def test_nan_is_a_value():
    b = B(NAN)
    assert math.isnan(b.lower)
    assert not (b == b) and b != b


@pytest.mark.parametrize("which", ["lower", "upper"])
@pytest.mark.parametrize("arg", ["0", object(), 10**400, [1.0], U.__new__])
def test_bad_bound_argument(which, arg):
    with pytest.raises(_ov.PyOrvelaError) as info:
        B(**{which: arg})
    assert type(info.value) is _ov.PyOrvelaError
    assert str(info.value) == "Expected float, None, or 'Unbounded'"
    assert info.value.__notes__ == [f"while processing '{which}'"]


def test_positional_and_parser_errors():
    assert (B(-1, 3).lower, B(-1, 3).upper) == (-1.0, 3.0)
    with pytest.raises(TypeError, match=r"^PyBounds.__new__\(\) takes"):
        B(1, 2, 3)
    with pytest.raises(TypeError, match="unexpected keyword argument 'low'"):
        B(low=1)


@pytest.mark.parametrize(
    "make, lower, upper, text",
    [
        (B.binary, 0.0, 1.0, "Bounds(lower=0, upper=1)"),
        (B.spin, -1.0, 1.0, "Bounds(lower=-1, upper=1)"),
        (B.integer, 0.0, U, "Bounds(lower=0, upper=Unbounded)"),
        (B.real, 0.0, U, "Bounds(lower=0, upper=Unbounded)"),
    ],
)
def test_resolved_constructors(make, lower, upper, text):
    first, second = make(), make()
    assert first is not second and first == second
    assert first.lower == lower
    assert first.upper is upper if upper is U else first.upper == upper
    assert str(first) == repr(first) == text


@pytest.mark.parametrize(
    "bounds, text, rep",
    [
        (B(), "Bounds(lower=None, upper=None)", "LazyBounds(lower=None, upper=None)"),
        (B(lower=U, upper=5), "Bounds(lower=Unbounded, upper=5)",
         "LazyBounds(lower=Unbounded, upper=5)"),
        (B(0.5), "Bounds(lower=0.5, upper=None)", "LazyBounds(lower=0.5, upper=None)"),
    ],
)
def test_lazy_text(bounds, text, rep):
    assert str(bounds) == text and repr(bounds) == rep


@pytest.mark.parametrize(
    "left, right, equal",
    [
        (B.binary(), B(0, 1), True),
        (B(0, 1), B.binary(), True),
        (B(), B.real(), False),
        (B(), B(), True),
        (B(None, U), B(0, U), False),
        (B.integer(), B.real(), True),
        (B(U, U), B(lower=U, upper=U), True),
        (B(0.0), B(-0.0), True),
        (B(NAN), B(NAN), False),
        (B(1), B(lower=1, upper=None), True),
        (B(1), B(upper=1), False),
    ],
)
def test_equality(left, right, equal):
    assert (left == right) is equal
    assert (left != right) is (not equal)


def test_equality_with_other_objects():
    assert (B.spin() == (-1, 1)) is False
    assert (B.spin() != (-1, 1)) is True
    assert B.binary() == Holder(B(0, 1))
    assert Holder(B(0, 1)) == B.binary()
    with pytest.raises(TypeError):
        B.spin() < B.binary()
    with pytest.raises(TypeError):
        hash(B.binary())


def test_capsule_shares_content():
    b = B(lower=U, upper=3)
    again = B._from_capsule(b._to_capsule())
    assert again is not b and again == b and repr(again) == repr(b)
    with pytest.raises(ValueError):
        B._from_capsule(_ov.PyEnvironment()._to_capsule())


def test_class_surface():
    assert B.__text_signature__ == "(lower=..., upper=...)"
    assert B.__doc__ == "Python-visible bounds wrapper used across the binding layer."
    with pytest.raises(TypeError):
        type("Sub", (B,), {})
    with pytest.raises(AttributeError):
        B().lower = 1.0


# ---- the unbounded marker --------------------------------------------------------------------

def test_unbounded_cannot_be_instantiated():
    with pytest.raises(_ov.PyOrvelaError) as info:
        U()
    assert str(info.value) == "Unbounded cannot be instantiated directly. Use the `Unbounded` type."
    with pytest.raises(TypeError, match=r"^PyUnbounded.__new__\(\) takes 0 positional arguments"):
        U(1)


def test_unbounded_subclass_cannot_be_instantiated_either():
    class Sub(U):
        pass

    with pytest.raises(_ov.PyOrvelaError):
        Sub()


def test_unbounded_instance_text_and_identity():
    one, two = unbounded_instance(), unbounded_instance()
    assert str(one) == repr(one) == "Unbounded"
    assert one != two and one == one
