"""PyTimer, PySubTimer and PyTiming."""

import datetime
import math

import pytest

from orvela import _ov


# ---- PyTiming ----

def test_timing_from_a_total():
    for total, expected in [(None, 0.0), (3, 3.0), (1.5, 1.5)]:
        timing = _ov.PyTiming(total)
        assert timing.total == expected and type(timing.total) is float
        assert timing.start is None and timing.end is None
    assert str(_ov.PyTiming(1.5)) == repr(_ov.PyTiming(1.5)) == "Timing(total=1.5, )"
    assert _ov.PyTiming.__text_signature__ == "(total)" and not _ov.PyTiming.__doc__


def test_timing_from_a_dict():
    timing = _ov.PyTiming.from_dict({"a": 1.0, "b": [2.0, 3.0]}, None)
    assert timing.total == 6.0 and timing.get("a") == [1.0] and timing["b"] == 5.0
    assert timing.total_for("b") == 5.0 and str(timing) == "Timing(total=6.0, a=1.0, b=5.0)"
    assert timing["x"] == 0.0 and timing.total_for("x") is None and timing.get("x") == []
    assert _ov.PyTiming.from_dict({"a": 1.0}, 10).total == 10.0


def test_sums_start_from_negative_zero():
    assert math.copysign(1.0, _ov.PyTiming.from_dict({}, None).total) == -1.0
    empty_list = _ov.PyTiming.from_dict({"a": []}, None)
    assert math.copysign(1.0, empty_list.total) == -1.0
    assert math.copysign(1.0, empty_list.total_for("a")) == -1.0


def test_item_assignment_and_copies():
    timing = _ov.PyTiming.from_dict({"a": 1.0, "b": [2.0, 3.0]}, None)
    timing["b"] = 7
    assert timing.get("b") == [7.0] and str(timing) == "Timing(total=6.0, a=1.0, b=7.0)"
    timing["c"] = 1e-5
    assert str(timing) == "Timing(total=6.0, a=1.0, b=7.0, c=1e-5)"
    listed = timing.get("b")
    listed.append(9.0)
    assert timing.get("b") == [7.0]
    with pytest.raises(NotImplementedError, match="^can't delete item$"):
        del timing["a"]


@pytest.mark.parametrize(
    "call, error, note",
    [(lambda: _ov.PyTiming("1"), TypeError, "total"),
     (lambda: _ov.PyTiming.from_dict([("a", 1.0)], None), TypeError, "timings"),
     (lambda: _ov.PyTiming.from_dict({1: 1.0}, None), TypeError, "timings"),
     (lambda: _ov.PyTiming.from_dict({"a": 1.0}, "x"), TypeError, "total"),
     (lambda: _ov.PyTiming(1.0)[3], TypeError, "key"),
     (lambda: _ov.PyTiming(1.0).__setitem__("a", "b"), TypeError, "value"),
     (lambda: _ov.PyTiming(1.0).total_for(3), TypeError, "timing")],
)
def test_timing_argument_errors(call, error, note):
    with pytest.raises(error) as info:
        call()
    assert info.value.__notes__ == [f"while processing '{note}'"]


def test_a_value_neither_number_nor_list():
    with pytest.raises(TypeError) as info:
        _ov.PyTiming.from_dict({"a": "12"}, None)
    text = str(info.value)
    assert text.startswith("failed to extract enum Item ('Float | List')\n- variant Float (Float): ")
    assert "\n- variant List (List): " in text and "Can't extract `str` to `Vec`" in text


def test_timing_equality():
    a = _ov.PyTiming.from_dict({"a": 1.0, "b": [2.0, 1.0]}, 4.0)
    assert a == _ov.PyTiming.from_dict({"b": [2.0, 1.0], "a": 1.0}, 4.0)
    assert a != _ov.PyTiming.from_dict({"a": 1.0, "b": [1.0, 2.0]}, 4.0)
    assert a == a and (a == 5) is False and (a != 5) is True
    nan = _ov.PyTiming(math.nan)
    assert nan != nan
    with pytest.raises(TypeError):
        a < a


# ---- PyTimer and PySubTimer ----

def test_timer_stops_from_the_same_start():
    timer = _ov.PyTimer()
    first, second = timer.stop(), timer.stop()
    assert first.start == second.start and second.end >= first.end
    assert first.start.tzinfo == datetime.timezone.utc
    span = (first.end - first.start).total_seconds()
    assert abs(span - first.total) < 1e-3
    assert type(_ov.PyTimer.start()) is _ov.PyTimer
    assert _ov.PyTimer.__text_signature__ == "()"
    assert _ov.PyTimer.start.__doc__.startswith("Create a timer that starts counting immediately.")


def test_sub_timers_record_in_stop_order():
    timer = _ov.PyTimer()
    one, two, never = timer.record("step"), timer.record("step"), timer.record("never")
    first = one.stop()
    before = timer.stop()
    second = two.stop()
    after = timer.stop()
    assert before.get("step") == [first] and after.get("step") == [first, second]
    assert after.get("never") == [] and str(after).count("step") == 1
    with pytest.raises(_ov.PyOrvelaError) as info:
        one.stop()
    assert str(info.value) == "internal Orvela error: 'timer already stopped'"
    del never


def test_sub_timer_outlives_its_timer():
    timer = _ov.PyTimer()
    step = timer.record(timing="late")
    capsule_timing = timer.stop()
    del timer
    assert step.stop() >= 0.0 and capsule_timing.get("late") == []


def test_timer_argument_errors():
    timer = _ov.PyTimer()
    with pytest.raises(TypeError):
        timer.record()
    with pytest.raises(TypeError) as info:
        timer.record(1)
    assert info.value.__notes__ == ["while processing 'timing'"]
    with pytest.raises(TypeError):
        _ov.PyTimer(1)
    with pytest.raises(TypeError):
        type(timer.record("x"))()
