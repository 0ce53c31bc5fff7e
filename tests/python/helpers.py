"""Small helpers shared by the Python tests."""

import os
import signal

import pytest

from orvela import _ov

import _ov_testing


class Holder:
    """A plain wrapper object: holds whatever attributes it is given (`_env`, `_v`, ...)."""

    def __init__(self, **attributes):
        self.__dict__.update(attributes)


def terms(expr):
    """{tuple of variable names: coefficient} of the nonzero terms, the offset under ()."""
    out = {}
    for term, coefficient in expr.items():
        if isinstance(term, _ov.PyConstant):
            key = ()
        elif isinstance(term, _ov.PyLinear):
            key = (term.var.name,)
        elif isinstance(term, _ov.PyQuadratic):
            key = (term.var_a.name, term.var_b.name)
        else:
            key = tuple(v.name for v in term.vars)
        out[key] = coefficient
    return out


class CtrlC:
    """Sends SIGINT `delay` seconds after entry, handled by `handler` (Python's own Ctrl-C
    handler by default). A native thread sends it, so it arrives while a long call holds the
    interpreter; on exit a signal not yet sent is withdrawn, and one already sent is handled
    before the previous handler comes back."""

    def __init__(self, handler=None, delay=0.01):
        self.handler, self.delay = handler or signal.default_int_handler, delay

    def __enter__(self):
        self.previous = signal.signal(signal.SIGINT, self.handler)
        _ov_testing.sigint_after(self.delay)
        return self

    def __exit__(self, *exc):
        try:
            _ov_testing.cancel_sigint()
        finally:
            signal.signal(signal.SIGINT, self.previous)


class Alarm:
    """Runs `handler` on SIGALRM `delay` seconds after entry; the timer is stopped on exit."""

    def __init__(self, handler, delay=0.01):
        self.handler, self.delay = handler, delay

    def __enter__(self):
        self.previous = signal.signal(signal.SIGALRM, self.handler)
        signal.setitimer(signal.ITIMER_REAL, self.delay)
        return self

    def __exit__(self, *exc):
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, self.previous)


def thread_count():
    """The threads of this process, those the interpreter does not know of included."""
    try:
        return len(os.listdir("/proc/self/task"))
    except OSError:
        pytest.skip("no /proc/self/task")
