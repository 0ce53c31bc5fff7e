"""The test of a Ctrl-C table's row (the tables and their inputs are the Ctrl-C benchmark's, in
`bench/ctrl_c_tables`, here at a scale where each call runs for a tenth of a second or so):

- the call polls from its first step to its last: no stretch between two polls, or before the
  first or after the last, takes more than `SHARE` of the call, on the thread's own clock, in the
  best of up to three runs, so that neither the machine's speed nor its load decides (where the
  stops come at scale is the benchmark's to measure);
- a real SIGINT, raised at the poll in the middle of the call, stops it with KeyboardInterrupt and
  leaves its input as it was;
- the call run again gives the result a call that no signal reached gives.

Under AddressSanitizer the inputs are an eighth as large, or as large as here where an eighth polls
too seldom to be stopped in its middle; the stretches are not timed, and the results of the runs
are not compared (the run after the stop still runs): the release run checks both."""

import gc
import math
import os
import signal
import sys

import numpy as np
import pytest

import _ov_testing
from orvela import _ov

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench"))
from ctrl_c_tables.table import grouped, held, release  # noqa: E402

SANITIZED = os.environ.get("ORVELA_SANITIZED") == "1"
SCALE = 0.125 if SANITIZED else 1.0
SHARE = 0.4


class Polls:
    """Counts and times the polls of `_ov`'s calls made inside; a real SIGINT is raised at poll
    `sigint_at` (none when 0), with Python's own handler in place."""

    def __init__(self, sigint_at=0):
        self.sigint_at = sigint_at

    def __enter__(self):
        self.previous = signal.signal(signal.SIGINT, signal.default_int_handler)
        _ov_testing.count_polls(self.sigint_at, True)
        return self

    def __exit__(self, *exc):
        self.polls, self.whole, self.longest, self.ends = _ov_testing.poll_stretches()
        _ov_testing.stop_counting_polls()
        signal.signal(signal.SIGINT, self.previous)


def outcome(value):
    """What stands for a call's result: equal for equal results, of every kind a call returns."""
    if value is None or isinstance(value, (bool, int, str, bytes)):
        return value
    if isinstance(value, float):
        return repr(value)
    if isinstance(value, np.ndarray):
        if value.dtype == object:
            return value.shape, outcome(value.tolist())
        return value.dtype.str, value.shape, value.tobytes()
    if isinstance(value, (list, tuple)):
        return type(value).__name__, [outcome(item) for item in value]
    if isinstance(value, dict):
        return "dict", [(outcome(k), outcome(v)) for k, v in value.items()]
    if isinstance(value, _ov.PyVariable):
        return "variable", value.name, int(value.vtype), str(value.bounds)
    if isinstance(value, _ov.PyTransformationOutput):
        return "output", value.model.encode(False), value.record.encode(False)
    if isinstance(value, _ov.PySolution):
        # Its byte form holds the instants of its timing.
        return ("solution", value.variable_names, outcome(value.samples), outcome(value.counts),
                outcome(value.raw_energies), outcome(value.obj_values), str(value.sense))
    if hasattr(value, "__next__"):
        return "iterator", [outcome(item) for item in value]
    encode = getattr(value, "encode", None)
    if callable(encode) and not isinstance(value, type):
        try:
            return type(value).__name__, encode(False)
        except TypeError:
            return type(value).__name__, encode()
    text = str(value)
    if " object at 0x" in text:
        # No text of its own: its attributes stand for it.
        return type(value).__name__, [(name, outcome(getattr(value, name)))
                                      for name in dir(value) if not name.startswith("_")
                                      and not callable(getattr(value, name))]
    return type(value).__name__, text


class PolledTooSeldom(AssertionError):
    """The call polled fewer than twice: it cannot be stopped in its middle."""


def check_row(call, state, prepare=None, unpolled=None):
    """The row's three checks (see the module's text). `state()` reads the input; `prepare()`
    runs before each run: a call that changes its receiver gets a fresh one. `unpolled` is the
    share of the call that may pass without a poll, where not `SHARE`."""
    fresh = prepare if prepare is not None else (lambda: None)
    gc.disable()
    try:
        fresh()
        with Polls() as undisturbed:
            result = call()
        finished = None if SANITIZED else outcome(result)
        del result
        if undisturbed.polls < 2:
            raise PolledTooSeldom(f"the call polled {undisturbed.polls} times")
        finished_state = state() if prepare is not None else None
        allowed = unpolled or SHARE
        if not SANITIZED:
            # A stretch can be charged a stall of the kernel's (reclaiming memory for a page
            # fault, say) on a busy machine: the best of three runs, where a missing poll fails
            # each time.
            timed = undisturbed
            for _ in range(2):
                if timed.longest / timed.whole <= allowed:
                    break
                fresh()
                with Polls() as timed:
                    call()
            share = timed.longest / timed.whole
            where = ("before the first poll" if timed.ends == 1 else
                     "after the last poll" if timed.ends > timed.polls else
                     f"between polls {timed.ends - 1} and {timed.ends}")
            assert share <= allowed, (
                f"{share:.0%} of the call ({timed.longest * 1e3:.1f} ms of "
                f"{timed.whole * 1e3:.1f} ms) runs {where} of {timed.polls}, in each of three runs")

        fresh()
        before = state()
        middle = math.ceil(undisturbed.polls / 2)
        with pytest.raises(KeyboardInterrupt):
            with Polls(middle):
                call()
        after = state()
        # A call that has made its change is not stopped: the signal is raised once it returns.
        assert after == before or (prepare is not None and after == finished_state), (
            f"a stop at poll {middle} of {undisturbed.polls} changed the input")

        fresh()
        again = call()
        assert SANITIZED or outcome(again) == finished, "a run after the stop gave another result"
    finally:
        gc.enable()


def rows_of(tables):
    """The tables' rows as parameters, grouped by input, the rows of one input in one process."""
    return [pytest.param(table, r, id=f"{table.name}.{r.name}",
                         marks=pytest.mark.xdist_group(f"{table.name}:{r.input}"))
            for table in tables for r in grouped(table.rows)]


_whole_inputs = set()  # inputs a row needed at the whole of the tests' scale


def check_table_row(table, r):
    """`check_row` of a table's row on its input at the tests' scale (see the module's text)."""
    key = (table.name, r.input)
    for scale in (SCALE, 1.0) if SCALE != 1.0 and key not in _whole_inputs else (1.0,):
        value = held(table, r.input, table.test_scales[r.input] * scale)
        try:
            check_row(lambda: r.call(value), lambda: r.state(value),
                      None if r.prepare is None else lambda: r.prepare(value), r.unpolled)
            return
        except PolledTooSeldom:
            if scale == 1.0:
                raise
            _whole_inputs.add(key)


@pytest.fixture(scope="module")
def inputs_released():
    """Frees the input `held` for a module's rows after them."""
    yield
    release()
