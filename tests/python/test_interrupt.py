"""Ctrl-C during a long operation: the core's poll notes the SIGINT and stops, taking back what it
did; the call frame then runs the handler. Its exception is raised as itself; a handler that
returns leaves the call's result as if no signal had come. Handlers of other signals run when the
call returns."""

import os
import signal

import pytest

from orvela import _ov

import _ov_testing
from helpers import Alarm, CtrlC, thread_count


@pytest.fixture
def factors(env):
    # Two sums whose product takes a few hundred milliseconds: 4 * 10**6 products.
    n = 2000
    xs = [_ov.PyVariable(f"x{i}", _ov.PyVtype.Real, env=env) for i in range(2 * n)]
    a = _ov.quicksum((i + 1) * xs[i] for i in range(n))
    b = _ov.quicksum((i + 2) * xs[n + i] for i in range(n))
    return a, b


def product_in_place(a, b):
    a *= b
    return a


def product(a, b):
    return a * b


def raising(exception):
    def handler(signum, frame):
        raise exception

    return handler


@pytest.mark.parametrize("operation", [product_in_place, product])
def test_handler_exception_stops_a_long_product_and_leaves_the_operands(factors, operation):
    a, b = factors
    a_before, b_before = a.encode(), b.encode()
    raised = KeyboardInterrupt("from the handler")
    with pytest.raises(KeyboardInterrupt) as info:
        with CtrlC(raising(raised)):
            operation(a, b)
    # The very exception the handler raised, not one made for the interruption.
    assert info.value is raised
    # An in-place product that had finished before the signal was seen would have changed `a`.
    assert a.encode() == a_before and b.encode() == b_before
    assert (a * 2).encode() != a_before


def test_ctrl_c_stops_a_long_product(factors):
    a, b = factors
    a_before = a.encode()
    with pytest.raises(KeyboardInterrupt):
        with CtrlC():
            a *= b
    assert a.encode() == a_before


@pytest.mark.parametrize("operation", [product_in_place, product])
def test_a_handler_that_returns_leaves_the_result_as_without_a_signal(factors, operation):
    a, b = factors
    expected = (a * b).encode()
    calls = []
    with CtrlC(lambda signum, frame: calls.append(signum)):
        result = operation(a, b)
    assert calls == [signal.SIGINT]
    assert result.encode() == expected


def test_other_signals_are_handled_when_the_call_returns(factors):
    a, b = factors
    expected = (a * b).encode()
    seen = []
    with Alarm(lambda signum, frame: seen.append(a.encode()), delay=0.01):
        a *= b
        while not seen:
            pass
    # The handler ran after the product had finished, not in the middle of it.
    assert seen == [expected]


def test_interruption_without_a_pending_signal_is_keyboard_interrupt():
    with pytest.raises(KeyboardInterrupt) as info:
        _ov_testing.fail(36, "t")
    assert info.value.args == ("interrupted",)


@pytest.fixture(scope="module")
def integers():
    # 10**5 integer variables: the unconstrained pipeline takes about a second on them.
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    xs = [m.add_variable(f"x{i}", _ov.PyVtype.Integer, 0, 10) for i in range(100_000)]
    m.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)))
    return m


@pytest.mark.parametrize("delay", [0.01, 0.2])
def test_handler_exception_stops_a_pass_manager_run_and_leaves_the_model(integers, delay):
    before = integers.encode()
    raised = KeyboardInterrupt("from the handler")
    manager = _ov.PyPassManager([_ov.PyToUnconstrainedBinaryPipeline(1.0)])
    threads = thread_count()
    with pytest.raises(KeyboardInterrupt) as info:
        with CtrlC(raising(raised), delay):
            manager.run(integers)
    # What the run built was freed before it returned, on this thread: none was left to do it.
    assert thread_count() == threads
    assert info.value is raised
    assert integers.encode() == before


def test_handler_exception_stops_a_random_solution(env):
    for i in range(50):
        _ov.PyVariable(f"x{i}", _ov.PyVtype.Integer, env=env, lower=0.0, upper=9.0)
    raised = KeyboardInterrupt("from the handler")
    with pytest.raises(KeyboardInterrupt) as info:
        with CtrlC(raising(raised)):
            _ov.PySolution.from_random(2_000_000, 1, env, None, None, None)
    assert info.value is raised
