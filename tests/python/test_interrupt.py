"""Ctrl-C during a long operation: the core polls the module's interrupt hook, stops, takes back
what it did, and the signal handler's exception is raised."""

import os
import signal

import pytest

from orvela import _ov

import _ov_testing


@pytest.fixture
def factors(env):
    # Two sums whose product takes a few hundred milliseconds: 4 * 10**6 products.
    n = 2000
    xs = [_ov.PyVariable(f"x{i}", _ov.PyVtype.Real, env=env) for i in range(2 * n)]
    a = _ov.quicksum((i + 1) * xs[i] for i in range(n))
    b = _ov.quicksum((i + 2) * xs[n + i] for i in range(n))
    return a, b


class Alarm:
    """Runs `handler` on SIGALRM `delay` seconds after entry. A thread calling
    `_thread.interrupt_main()` could not run while an operation holds the interpreter; the
    kernel's timer signal arrives as Ctrl-C does."""

    def __init__(self, handler, delay=0.01):
        self.handler, self.delay = handler, delay

    def __enter__(self):
        self.previous = signal.signal(signal.SIGALRM, self.handler)
        signal.setitimer(signal.ITIMER_REAL, self.delay)

    def __exit__(self, *exc):
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, self.previous)


def product_in_place(a, b):
    a *= b


def product(a, b):
    return a * b


@pytest.mark.parametrize("operation", [product_in_place, product])
def test_handler_exception_stops_a_long_product_and_leaves_the_operands(factors, operation):
    a, b = factors
    a_before, b_before = a.encode(), b.encode()
    raised = KeyboardInterrupt("from the handler")

    def handler(signum, frame):
        raise raised

    with pytest.raises(KeyboardInterrupt) as info:
        with Alarm(handler):
            operation(a, b)
    # The very exception the handler raised, not one made for the interruption.
    assert info.value is raised
    # An in-place product that had finished before the signal was seen would have changed `a`.
    assert a.encode() == a_before and b.encode() == b_before
    assert (a * 2).encode() != a_before


def test_ctrl_c_handler_stops_a_long_product(factors):
    a, b = factors
    a_before = a.encode()
    with pytest.raises(KeyboardInterrupt):
        with Alarm(lambda signum, frame: signal.default_int_handler(signal.SIGINT, frame)):
            a *= b
    assert a.encode() == a_before


def test_interruption_without_a_pending_exception_is_keyboard_interrupt():
    with pytest.raises(KeyboardInterrupt) as info:
        _ov_testing.fail(36, "t")
    assert info.value.args == ("interrupted",)


def thread_count():
    """The threads of this process, those the interpreter does not know of included."""
    try:
        return len(os.listdir("/proc/self/task"))
    except OSError:
        pytest.skip("no /proc/self/task")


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

    def handler(signum, frame):
        raise raised

    manager = _ov.PyPassManager([_ov.PyToUnconstrainedBinaryPipeline(1.0)])
    threads = thread_count()
    with pytest.raises(KeyboardInterrupt) as info:
        with Alarm(handler, delay):
            manager.run(integers)
    # What the run built was freed before it returned, on this thread: none was left to do it.
    assert thread_count() == threads
    assert info.value is raised
    assert integers.encode() == before


def test_handler_exception_stops_a_random_solution(env):
    for i in range(50):
        _ov.PyVariable(f"x{i}", _ov.PyVtype.Integer, env=env, lower=0.0, upper=9.0)
    raised = KeyboardInterrupt("from the handler")

    def handler(signum, frame):
        raise raised

    with pytest.raises(KeyboardInterrupt) as info:
        with Alarm(handler):
            _ov.PySolution.from_random(2_000_000, 1, env, None, None, None)
    assert info.value is raised
