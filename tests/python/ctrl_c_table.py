"""The check of the Ctrl-C tables: a real SIGINT, sent by another process at ten points of a
call's measured run (5 % to 95 % of it), stops the call with KeyboardInterrupt itself soon after,
and leaves its inputs as they were.

Soon means within `BOUND`, or within twice the time it takes to free the finished call's result
where that is longer (a stopped call frees what it built, at most as much). A point that ends
late is tried again, up to `ATTEMPTS` times, for a busy machine; a call that never polls in some
phase fails at every attempt of the points that land in it. Under AddressSanitizer (CI's second
run) every call is several times slower: one point, early (a measured run may be slow), a looser
bound, and `SCALE` for the inputs of the shape tables."""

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
ATTEMPTS = 3


@pytest.fixture(scope="module")
def sender():
    with Sender() as s:
        yield s


def check_stops(sender, call, state, prepare=None):
    """Signals `call()` at every point of `FRACTIONS`. `state()` reads the inputs (compared before
    and after each stopped call; a stopped call leaves them as they were, a finished one may not);
    `prepare()` runs before each run, outside the measured time: a call that changes its receiver
    gets a fresh one, so that what a finished run leaves is known. The collector stays out of the
    runs: a full collection over millions of fixture objects is a pause of its own, not the
    call's."""
    gc.disable()
    try:
        if prepare is not None:
            prepare()
        start = time.perf_counter()
        result = call()
        whole = time.perf_counter() - start
        finished = state() if prepare is not None else None
        start = time.perf_counter()
        del result
        bound = max(BOUND, 2 * (time.perf_counter() - start))
        late, hits = [], 0
        before = None
        for fraction in FRACTIONS:
            for _ in range(ATTEMPTS):
                if prepare is not None:
                    prepare()
                    before = None
                if before is None:
                    before = state()
                latency = sender.latency(call, whole * fraction)
                if latency is None:
                    before = None  # the call ended first, and may have changed its receiver
                    break
                after = state()
                if after != before:
                    # A signal that comes once the call has made its change (while its result is
                    # made, say) is raised after it returns: the call ended first. Any other
                    # change is a stop that left its inputs changed.
                    assert prepare is not None and after == finished, (
                        f"a stop at {fraction:.0%} changed the inputs")
                    before = None
                    break
                if latency <= bound:
                    hits += 1
                    break
            else:
                late.append(f"{fraction:.0%}: {latency:.3f} s")
    finally:
        gc.enable()
    if late:
        pytest.fail(f"stops later than {bound:.2f} s after the signal, of a call of "
                    f"{whole:.2f} s, at " + "; ".join(late))
    # The measured run may have been slow (a first touch of fresh pages): the early points must
    # still have landed inside the call.
    assert hits >= (len(FRACTIONS) + 1) // 2, f"the call ({whole:.2f} s) ended before the signal"
