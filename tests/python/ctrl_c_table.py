"""The test of a Ctrl-C table's row (the tables and their inputs are the Ctrl-C benchmark's, in
`bench/ctrl_c_tables`, here at the tests' scale of each input and at `GROWTH` times that):

- the call polls from its first step to its last, at every size: its longest stretch without a
  poll (between two polls, or before the first or after the last), on the thread's own clock,
  does not grow with the input. From the tests' scale to `GROWTH` times it, that stretch may take
  no more than `LIMIT` of what the call as a whole grows by, in the best of up to three runs. A
  stretch of fixed cost (a first megabyte compressed, a table set up) grows by nothing however
  large a share of a short call it is on a given processor, while a loop that misses its poll
  grows with the call: its stretch takes about its own share of the call's growth;
- a real SIGINT, raised at the poll in the middle of the call, stops it with KeyboardInterrupt and
  leaves its input as it was;
- the call run again gives the result a call that no signal reached gives.

`python ctrl_c_margin.py` prints each row's growth share against its limit. Under
AddressSanitizer the inputs are an eighth as large, or as large as here where an eighth polls too
seldom to be stopped in its middle; the stretches are not timed, and the results of the runs are
not compared (the run after the stop still runs): the release run checks both."""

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
# The larger input is this many times the tests' scale.
GROWTH = 4
# The share of the call's growth that its longest stretch may take: a missing poll of a loop
# that is a third of the call takes about a third.
LIMIT = 0.2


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

    def where(self):
        """Where the longest stretch runs."""
        if self.ends == 1:
            return "before the first poll"
        if self.ends > self.polls:
            return "after the last poll"
        return f"between polls {self.ends - 1} and {self.ends}"

    def __str__(self):
        return (f"{self.longest * 1e3:.1f} ms of {self.whole * 1e3:.1f} ms {self.where()} of "
                f"{self.polls}")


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


def growth_share(small, large):
    """The share of the call's growth, from the run `small` to the run `large` (`Polls`), that its
    longest stretch took: about 0 for a stretch that does not grow with the input."""
    return (large.longest - small.longest) / max(large.whole - small.whole, 1e-9)


def timed(call, fresh):
    """`call()` after `fresh()`, its polls counted and timed (`Polls`), and its result."""
    fresh()
    with Polls() as polls:
        result = call()
    return polls, result


class Growth:
    """The longest stretches of a row's call at the tests' scale and at `GROWTH` times it, in the
    best of `runs` at each size: `share` of the call's growth, against `limit`."""

    def __init__(self, small_runs, large_runs, limit):
        self.small = min(small_runs, key=lambda p: p.longest)
        self.large = min(large_runs, key=lambda p: p.longest)
        self.share = growth_share(self.small, self.large)
        self.limit = limit

    def __str__(self):
        return (f"{self.share:.1%} of the call's growth, past {self.limit:.0%}: {self.small} at "
                f"the tests' scale, {self.large} at {GROWTH} times it")


def check_row(call, state, prepare=None, large_call=None, large_prepare=None, limit=LIMIT):
    """The row's three checks (see the module's text). `state()` reads the input; `prepare()`
    runs before each run: a call that changes its receiver gets a fresh one. `large_call` and
    `large_prepare` are the same on the input `GROWTH` times as large (not called under
    AddressSanitizer)."""
    fresh = prepare if prepare is not None else (lambda: None)
    gc.disable()
    try:
        undisturbed, result = timed(call, fresh)
        finished = None if SANITIZED else outcome(result)
        del result
        if undisturbed.polls < 2:
            raise PolledTooSeldom(f"the call polled {undisturbed.polls} times")
        finished_state = state() if prepare is not None else None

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

        again, result = timed(call, fresh)
        assert SANITIZED or outcome(result) == finished, "a run after the stop gave another result"
        del result
        if not SANITIZED:
            check_growth([undisturbed, again], large_call,
                         large_prepare if large_prepare is not None else (lambda: None), limit)
    finally:
        gc.enable()


def check_growth(small_runs, large_call, large_fresh, limit):
    """Fails where the longest stretch grows with the input (see the module's text). A stretch can
    be charged a stall of the kernel's (reclaiming memory for a page fault, say) on a busy
    machine: the best of up to three runs on the larger input, where a missing poll fails each
    time."""
    large_runs = []
    for _ in range(3):
        polls, result = timed(large_call, large_fresh)
        del result
        large_runs.append(polls)
        growth = Growth(small_runs, large_runs, limit)
        if growth.share <= limit:
            return
    raise AssertionError(f"the longest stretch without a poll grows with the input: {growth}, "
                         "in each of three runs")


def rows_of(tables):
    """The tables' rows as parameters, grouped by input, the rows of one input in one process."""
    return [pytest.param(table, r, id=f"{table.name}.{r.name}",
                         marks=pytest.mark.xdist_group(f"{table.name}:{r.input}"))
            for table in tables for r in grouped(table.rows)]


_whole_inputs = set()  # inputs a row needed at the whole of the tests' scale


def bound(r, value):
    """The row's call, state and preparation on `value`, its input."""
    return (lambda: r.call(value), lambda: r.state(value),
            None if r.prepare is None else lambda: r.prepare(value))


def check_table_row(table, r):
    """`check_row` of a table's row on its input at the tests' scale (see the module's text); the
    input at both sizes stays held for the next row of the same input."""
    key = (table.name, r.input)
    scale = table.test_scales[r.input]
    large_call = large_prepare = None
    if not SANITIZED:
        large_call, _, large_prepare = bound(r, held(table, r.input, GROWTH * scale, sizes=2))
    for part in (SCALE, 1.0) if SCALE != 1.0 and key not in _whole_inputs else (1.0,):
        call, state, prepare = bound(r, held(table, r.input, scale * part, sizes=2))
        try:
            check_row(call, state, prepare, large_call, large_prepare, r.unpolled or LIMIT)
            return
        except PolledTooSeldom:
            if part == 1.0:
                raise
            _whole_inputs.add(key)


@pytest.fixture(scope="module")
def inputs_released():
    """Frees the input `held` for a module's rows after them."""
    yield
    release()
