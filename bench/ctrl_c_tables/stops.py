"""The stops of one row at scale: a real SIGINT, sent by another process at ten points of the
call's run (5 % to 95 % of it), must stop the call with KeyboardInterrupt itself soon after, and
leave its input as it was (read at the first, middle and last points: reading an input of
gigabytes takes as long as the call, and the tests check it at two sizes).

Soon means within `BOUND`, or within twice the time it takes to free the finished call's result
(and the copy of its input that it takes, where the row names it) where that is longer: a stopped
call frees what it built, at most as much. A row may allow a fixed `slack` past that time
instead of doubling it, at the points from 10 % to 90 % of the run. The time the call's thread
spent ready to run while other processes held the cores is not counted. The points are placed on
the shortest run seen: the first run may pay for fresh pages and a cold cache, and another process
may slow any run down. A point that the call outran (it returned before the signal) is tried
again on the new shortest run, up to `OUTRUNS` times, and is passed over after that. A point
whose stop is late is signalled twice more: its stop is the median of the three, so that one
disturbance of a busy machine does not decide it. The collector stays out of the runs: a full
collection over millions of objects is a pause of its own, not the call's."""

import gc
import statistics
import time
from typing import NamedTuple

from ctrl_c import TEN_POINTS

BOUND = 0.3
LATE_TRIES = 3
OUTRUNS = 4
MEASURES = 2


class Stops(NamedTuple):
    whole: float  # the shortest run, in seconds
    bound: float  # the bound from 10 % to 90 % of the run (nearer its ends it may be less)
    medians: list  # (fraction, median stop, bound) of each point that stopped the call
    worst: float  # the longest single stop
    changed: list  # the points whose stop left the input changed

    @property
    def late(self):
        return [(f, m, b) for f, m, b in self.medians if m > b]

    @property
    def verdict(self):
        if self.changed:
            return "changed"
        if not self.medians:
            return "missed"
        return "late" if self.late else "ok"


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


def row_stops(sender, call, state, prepare=None, slack=None, taken=None, fractions=TEN_POINTS):
    """Signals `call()` at every point of `fractions`. `state()` reads the input (compared before
    and after each stopped call; a stopped call leaves it as it was, a finished one may not);
    `prepare()` runs before each run, outside the measured time. `taken()` makes the copy of its
    input that the call takes and a stop frees."""
    gc.disable()
    try:
        whole, freeing, finished = _measure(call, state, prepare, taken)
        doubled = max(BOUND, 2 * freeing)
        slackened = doubled if slack is None else max(BOUND, freeing + slack)
        medians, changed, worst = [], [], 0.0
        before = None
        # The points after whose stops the input is read.
        checked = {fractions[0], fractions[len(fractions) // 2], fractions[-1]}
        for fraction in fractions:
            bound = slackened if 0.1 <= fraction <= 0.9 else doubled
            check = fraction in checked
            stops, outruns = [], 0
            while len(stops) < LATE_TRIES and outruns < OUTRUNS:
                if prepare is not None:
                    prepare()
                    before = None
                if check and before is None:
                    before = state()
                latency = sender.latency(call, whole * fraction)
                if latency is not None and check:
                    after = state()
                    if after != before:
                        # A signal that comes once the call has made its change (while its result
                        # is made, say) is raised after it returns: the call ended first. Any
                        # other change is a stop that left its input changed.
                        if prepare is None or after != finished:
                            changed.append(fraction)
                            before = None
                            break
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
                stops.append(own)
                worst = max(worst, own)
                if len(stops) == 1 and own <= bound:
                    break
            if stops:
                medians.append((fraction, statistics.median(stops), bound))
    finally:
        gc.enable()
    return Stops(whole, slackened, medians, worst, changed)
