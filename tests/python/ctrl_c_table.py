"""The check of the Ctrl-C tables: a real SIGINT, sent by another process at ten points of a
call's run (5 % to 95 % of it), stops the call with KeyboardInterrupt itself soon after, and
leaves its inputs as they were.

Soon means within `BOUND`, or within twice the time it takes to free the finished call's result
(and the copy of its inputs that it takes, where a table names it) where that is longer (a
stopped call frees what it built, at most as much; a table may allow a fixed `slack` past that
time instead of doubling it, at the points from 10 % to 90 % of the run),
not counting the time the call's thread spent ready to run while other processes held the
cores. The points are placed on the shortest
run seen: the first run may pay for fresh pages and a cold cache, and another process may slow
any run down. A point that the call outran (it returned before the signal) is
tried again on the new shortest run, up to `OUTRUNS` times, and is passed over after that; a
point that ends late is tried again, up to `ATTEMPTS` times, for a busy machine. A row fails for
a stop that stays late or leaves its inputs changed, or when no signal reaches the call at all; a
call that never polls in some phase fails at every attempt of the points that land in it. Under
AddressSanitizer (CI's second run) every call is several times slower: one point, early, a
looser bound, and `SCALE` for the inputs of the shape tables.

`held` gives the tables' inputs one at a time: a table's rows come grouped by input (`grouped`),
and the rows of one input run in one process."""

import gc
import os
import sys
import time

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench", "python"))
from ctrl_c import TEN_POINTS, Sender  # noqa: E402

SANITIZED = os.environ.get("ORVELA_SANITIZED") == "1"
FRACTIONS = (0.25,) if SANITIZED else TEN_POINTS
BOUND = 1.5 if SANITIZED else 0.3
SCALE = 0.25 if SANITIZED else 1.0
MEASURES = 1 if SANITIZED else 2
ATTEMPTS = 3
OUTRUNS = 4


@pytest.fixture(scope="module")
def sender():
    """The signal sender of a table's module; the input `held` for its rows is freed with it."""
    with Sender() as s:
        yield s
    _held.clear()


def _measure(call, state, prepare, taken):
    """The shortest of `MEASURES` undisturbed runs, the longest time to free a result (and the
    copy `taken()` makes), and the state a finished run leaves (None for a call that changes no
    receiver)."""
    whole, freeing, finished = float("inf"), 0.0, None
    copying = 0.0
    if taken is not None:
        copy = taken()
        start = time.perf_counter()
        del copy
        copying = time.perf_counter() - start
    for _ in range(MEASURES):
        if prepare is not None:
            prepare()
        start = time.perf_counter()
        result = call()
        whole = min(whole, time.perf_counter() - start)
        if prepare is not None:
            finished = state()
        start = time.perf_counter()
        del result
        freeing = max(freeing, time.perf_counter() - start)
    return whole, freeing + copying, finished


def check_stops(sender, call, state, prepare=None, slack=None, taken=None):
    """Signals `call()` at every point of `FRACTIONS`. `state()` reads the inputs (compared before
    and after each stopped call; a stopped call leaves them as they were, a finished one may not);
    `prepare()` runs before each run, outside the measured time: a call that changes its receiver
    gets a fresh one, so that what a finished run leaves is known. `taken()` makes the copy of its
    inputs that the call takes and a stop frees: the time to free it counts with the result's.
    The collector stays out of the runs: a full collection over millions of fixture objects is a
    pause of its own, not the call's."""
    gc.disable()
    try:
        whole, freeing, finished = _measure(call, state, prepare, taken)
        doubled = max(BOUND, 2 * freeing)
        slackened = doubled if slack is None or SANITIZED else max(BOUND, freeing + slack)
        late, hits = [], 0
        before = None
        for fraction in FRACTIONS:
            bound = slackened if 0.1 <= fraction <= 0.9 else doubled
            attempts = outruns = 0
            while attempts < ATTEMPTS and outruns < OUTRUNS:
                if prepare is not None:
                    prepare()
                    before = None
                if before is None:
                    before = state()
                latency = sender.latency(call, whole * fraction)
                if latency is not None:
                    after = state()
                    if after != before:
                        # A signal that comes once the call has made its change (while its result
                        # is made, say) is raised after it returns: the call ended first. Any
                        # other change is a stop that left its inputs changed.
                        assert prepare is not None and after == finished, (
                            f"a stop at {fraction:.0%} changed the inputs")
                        latency = None
                if latency is None:
                    # The call ended before the signal: this run is the shortest yet, or another
                    # process held the sender back. Either way the point is tried again.
                    whole = min(whole, sender.elapsed)
                    before = None
                    outruns += 1
                    continue
                # The time the machine kept the thread from a core is not the call's.
                own = latency - sender.waited
                if own <= bound:
                    hits += 1
                    break
                attempts += 1
            if attempts == ATTEMPTS:
                late.append(f"{fraction:.0%}: {own:.3f} s"
                            + (f" ({latency:.3f} s in all)" if own != latency else "")
                            + f" against {bound:.2f} s")
    finally:
        gc.enable()
    if late:
        pytest.fail(f"stops late after the signal, of a call of {whole:.2f} s, at "
                    + "; ".join(late))
    assert hits, f"the call ({whole:.2f} s at its shortest) ended before every signal"


_held = {}


def held(build, *args):
    """`build(*args)`, made once and kept until another input is asked for, which frees it
    first: the tables' inputs take up to gigabytes each, and a process may run the rows of
    several of them."""
    key = (build, args)
    if key not in _held:
        _held.clear()
        gc.collect()
        _held[key] = build(*args)
    return _held[key]


def grouped(rows, table, input_of=lambda row: row.values[0]):
    """`rows` (`pytest.param`s) ordered by their input, in the order each input first appears,
    each marked to run in one process with the other rows of its input."""
    order = {}
    for r in rows:
        order.setdefault(input_of(r), len(order))
    return [pytest.param(*r.values, id=r.id,
                         marks=[*r.marks, pytest.mark.xdist_group(f"{table}:{input_of(r)}")])
            for r in sorted(rows, key=lambda r: order[input_of(r)])]
