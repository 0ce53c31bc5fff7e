"""Python code that runs in the middle of a core call: a finaliser of a pending garbage
collection, or a signal handler, doing something to the call's operands; and a SIGINT made
pending at a chosen poll of a call."""

import gc
import signal
import threading

import _ov_testing


class PendingCollection:
    """Arms a garbage collection whose finaliser runs `action` once.

    `arm()` makes cyclic garbage with a finaliser and sets the threshold so that the next
    allocation of a tracked object schedules a collection. The interpreter runs it at its next
    check for pending work: between bytecodes, or whenever Python code runs inside a call. To have
    it pending during a call, arm it and make the call in the same statement with no Python-level
    call in between, e.g. `gc_armed.arm(); r = t * [v][0]` (the list schedules it) or
    `r = m.encode()` after `arm()` and a `[None]`. `ran` tells whether the finaliser ran, `thread`
    on which thread, `at_disarm` whether only `disarm()` ran it, and `errors` holds what `action`
    raised (a finaliser's exception is otherwise only printed).

    Another thread that runs Python code (a test runner's I/O thread) may take the collection: it
    allocates first and collects on its own thread, or it is collecting when `arm()` runs, and
    no collection is due on this thread until `disarm()`. Such a run says nothing of the call."""

    def __init__(self, action):
        self.action, self.ran, self.errors = action, False, []
        self.thread, self.disarming, self.at_disarm = None, False, False

    def _finalise(self):
        if self.ran:
            return
        self.ran = True
        self.thread = threading.get_ident()
        self.at_disarm = self.disarming
        try:
            self.action()
        except BaseException as error:  # noqa: B036 - recorded for the test to inspect
            self.errors.append(error)

    def arm(self):
        owner = self

        class Cyclic:
            def __init__(self):
                self.me = self

            def __del__(self):
                owner._finalise()

        self.previous = gc.get_threshold()
        gc.collect()
        gc.set_threshold(10**6)
        for _ in range(50):
            Cyclic()
        gc.set_threshold(1)
        return self

    def disarm(self):
        gc.set_threshold(*self.previous)
        self.disarming = True
        gc.collect()


class SigintAtPoll:
    """Counts the polls of `_ov`'s calls made inside, and makes a SIGINT pending at poll `k` (at
    none when 0), as if Ctrl-C came right before it: `handler` runs wherever the call answers it.
    `polls` is the count on exit."""

    def __init__(self, k=0, handler=signal.default_int_handler):
        self.k, self.handler, self.polls = k, handler, None

    def __enter__(self):
        self.previous = signal.signal(signal.SIGINT, self.handler)
        _ov_testing.count_polls(self.k)
        return self

    def __exit__(self, *exc):
        self.polls = _ov_testing.polls()
        _ov_testing.stop_counting_polls()
        signal.signal(signal.SIGINT, self.previous)
