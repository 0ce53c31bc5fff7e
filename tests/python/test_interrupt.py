"""Ctrl-C during a long operation: the core's poll notes the SIGINT and stops, taking back what it
did; the call frame then runs the handler. Its exception is raised as itself; a handler that
returns leaves the call's result as if no signal had come. Handlers of other signals run when the
call returns. A call drawing items from an iterator answers Ctrl-C in place and never draws
again."""

import itertools
import operator
import os
import random
import signal
import sys
import time
import types

import pytest

from orvela import _ov

import _ov_testing
from helpers import Alarm, CtrlC, thread_count
from reentrancy import SigintAtPoll

# Under AddressSanitizer, where every call runs many times slower, the products and the pipeline
# take a fraction of their inputs: each call still polls many times.
SANITIZED = os.environ.get("ORVELA_SANITIZED") == "1"


@pytest.fixture
def factors(env):
    # Two sums whose product takes a few hundred milliseconds: 4 * 10**6 products.
    n = 1000 if SANITIZED else 2000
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
    # 6 * 10**5 integer variables: the unconstrained pipeline takes about a second on them, so
    # both delays fall inside the run.
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    n = 150_000 if SANITIZED else 600_000
    xs = [m.add_variable(f"x{i}", _ov.PyVtype.Integer, 0, 10) for i in range(n)]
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


# ---- calls that draw items, with a handler that returns ----

class Wrapped:
    def __init__(self, held):
        self.held = held

    @property
    def _expr(self):
        return self.held


@pytest.fixture(scope="module")
def items():
    # Several polls in the drawing and in the adding of each call.
    n = 20_000
    env = _ov.PyEnvironment()
    xs = [_ov.PyVariable(f"x{i}", _ov.PyVtype.Binary, env=env) for i in range(n)]
    terms = [(i % 7 + 1) * x for i, x in enumerate(xs)]
    rows_env = _ov.PyEnvironment()
    for i in range(2000):
        _ov.PyVariable(f"z{i}", _ov.PyVtype.Binary, env=rows_env)
    rows = [{f"z{i}": float((i + r) % 2) for i in range(2000)} for r in range(10)]
    return types.SimpleNamespace(
        xs=xs, terms=terms, wrapped=[Wrapped(t) for t in terms],
        pairs=[xs[i] + xs[i + 1] for i in range(n - 1)],
        constraints=[xs[i] + xs[i + 1] <= 1 for i in range(0, n - 1, 4)],
        rows=rows, rows_env=rows_env,
        solution=_ov.PySolution.from_dicts(rows, rows_env, None, None, None, None, None, None))


def into_start(items, source):
    start = items.xs[0] + 3.0
    return _ov.quicksum(source, start=start)


# Each: the call on `items`, with a result to compare (bytes, or a list of them).
DRAWING = {
    "quicksum list": lambda d: _ov.quicksum(d.terms),
    "quicksum iterator": lambda d: _ov.quicksum(iter(d.terms)),
    "quicksum generator": lambda d: _ov.quicksum(t for t in d.terms),
    "quicksum map of temporaries": lambda d: _ov.quicksum(
        map(operator.mul, itertools.cycle(range(1, 8)), d.xs)),
    "quicksum map of products": lambda d: _ov.quicksum(map(operator.mul, d.xs, d.xs[1:])),
    "quicksum generator of wrappers": lambda d: _ov.quicksum(w for w in d.wrapped),
    "quicksum iterator into start": lambda d: into_start(d, iter(d.terms)),
    "quicksum generator into start": lambda d: into_start(d, (t for t in d.terms)),
    "deep_clone_many": lambda d: _ov.PyExpression.deep_clone_many(d.pairs),
    "separate": lambda d: d.terms[5].separate(d.xs),
    "add_constraints": lambda d: _ov.PyConstraintCollection().add_constraints(d.constraints, "c"),
    "from_dicts": lambda d: _ov.PySolution.from_dicts(d.rows, d.rows_env, None, None, None, None,
                                                      None, None),
    "from_many": lambda d: _ov.PySolution.from_many([d.solution] * 20, None, None),
}
QUICKSUM_FROM_ITERATORS = [name for name in DRAWING
                           if name.startswith("quicksum") and name != "quicksum list"]


def comparable(result):
    if isinstance(result, (list, tuple)):
        return [comparable(item) for item in result]
    if isinstance(result, _ov.PySolution):
        result.runtime = _ov.PyTiming(0.0)
    if isinstance(result, (_ov.PyExpression, _ov.PySolution)):
        return result.encode(compress=False)
    return result


@pytest.mark.parametrize("call", DRAWING)
def test_a_handler_that_returns_at_any_poll_leaves_the_result_whole(items, call):
    run = DRAWING[call]
    expected = comparable(run(items))
    with SigintAtPoll() as undisturbed:
        run(items)
    assert undisturbed.polls > 1
    for k in range(1, undisturbed.polls + 1):
        calls = []
        with SigintAtPoll(k, lambda signum, frame: calls.append(signum)):
            result = comparable(run(items))
        assert calls == [signal.SIGINT], k
        assert result == expected, k


SOURCES = {
    "iterator": lambda d: iter(d.terms),
    "generator": lambda d: (t for t in d.terms),
    "map of temporaries": lambda d: map(operator.mul, itertools.cycle(range(1, 8)), d.xs),
    "generator of wrappers": lambda d: (w for w in d.wrapped),
}


@pytest.mark.parametrize("source", SOURCES)
def test_a_handler_that_raises_at_any_poll_is_raised_and_leaves_start(items, source):
    with SigintAtPoll() as undisturbed:
        into_start(items, SOURCES[source](items))
    for k in range(1, undisturbed.polls + 1):
        start = items.xs[0] + 3.0
        before = start.encode()
        raised = KeyboardInterrupt("from the handler")
        with pytest.raises(KeyboardInterrupt) as info:
            with SigintAtPoll(k, raising(raised)):
                _ov.quicksum(SOURCES[source](items), start=start)
        assert info.value is raised, k
        assert start.encode() == before, k


def test_a_stop_at_any_poll_of_a_sum_of_a_list_lets_each_item_go_once(items):
    # The sum lets its references go between polls at its end: a stop there, as anywhere, leaves
    # each item with the references it had.
    terms = items.terms
    counts = [sys.getrefcount(t) for t in terms]
    with SigintAtPoll() as undisturbed:
        _ov.quicksum(terms)
    for k in range(1, undisturbed.polls + 1):
        raised = KeyboardInterrupt("from the handler")
        with pytest.raises(KeyboardInterrupt) as info:
            with SigintAtPoll(k, raising(raised)):
                _ov.quicksum(terms)
        assert info.value is raised, k
        assert [sys.getrefcount(t) for t in terms] == counts, k


@pytest.mark.parametrize("call", QUICKSUM_FROM_ITERATORS)
def test_a_handler_that_returns_wherever_ctrl_c_lands_leaves_the_sum_whole(items, call):
    run = DRAWING[call]
    expected = comparable(run(items))
    lengths = []
    for _ in range(3):
        started = time.perf_counter()
        run(items)
        lengths.append(time.perf_counter() - started)
    length = min(lengths)
    rng = random.Random(61)
    for _ in range(40):
        delay = rng.uniform(0, 1.2 * length)
        with CtrlC(lambda signum, frame: None, delay=delay):
            result = comparable(run(items))
        assert result == expected, delay


# ---- additions that give what they added ----

@pytest.fixture(scope="module")
def rows():
    # Several polls in each phase of each addition (a stop at each poll runs it again).
    n = 20_000 if SANITIZED else 40_000
    env = _ov.PyEnvironment()
    xs = model_of(env).add_variables("x", n)
    return env, [xs[i] + xs[i + 1] <= 1 for i in range(0, n - 1, 2)]


def model_of(env):
    return _ov.PyModel("m", _ov.PySense.Min, env)


# Each: a fresh receiver, given the environment of the rows, and the addition to it, with a result
# to compare. The objects of the result are made before the model changes, with polls of their own.
ADDING = {
    "add_variables": (lambda env: model_of(_ov.PyEnvironment()),
                      lambda m, cs: [v.name for v in m.add_variables("y", (2, 10_000)).flat]),
    "add_constraints": (model_of, lambda m, cs: m.add_constraints(cs, "c")),
    "add_constraints without names": (model_of, lambda m, cs: m.add_constraints(cs, None)),
    "add_constraints to its collection": (
        model_of, lambda m, cs: m.constraints.add_constraints(cs, "c")),
}


@pytest.mark.parametrize("call", ADDING)
def test_ctrl_c_at_any_poll_of_an_addition_leaves_the_model(rows, call):
    env, cs = rows
    fresh, run = ADDING[call]
    m = fresh(env)
    with SigintAtPoll() as undisturbed:
        expected = run(m, cs)
    assert undisturbed.polls > 2
    for k in range(1, undisturbed.polls + 1):
        m = fresh(env)
        before = m.encode(False)
        with pytest.raises(KeyboardInterrupt):
            with SigintAtPoll(k):
                run(m, cs)
        assert m.encode(False) == before, k
        assert run(m, cs) == expected, k
