"""Ctrl-C latency: a real SIGINT sent to this process by another one at a chosen moment of a
call, and the time from the kill to the KeyboardInterrupt reaching the caller. Python code cannot
send it from a thread of this process while the core holds the interpreter, and a timer signal
is no Ctrl-C: its handler may run only once the call has returned."""

import os
import signal
import subprocess
import sys
import time

# The sender: per request ("delay\n") it waits that long unless "done\n" comes first, then
# sends SIGINT to its parent and answers with the monotonic time of the kill ("-" when none).
_SENDER = r"""
import os, select, signal, sys, time
parent = os.getppid()
def line():
    text = b""
    while not text.endswith(b"\n"):
        chunk = os.read(0, 1)
        if not chunk:
            sys.exit(0)
        text += chunk
    return text.decode()
os.write(1, b"ready\n")
while True:
    delay = float(line())
    if select.select([0], [], [], delay)[0]:
        line()
        os.write(1, b"-\n")
        continue
    sent = time.monotonic()
    os.kill(parent, signal.SIGINT)
    line()
    os.write(1, f"{sent!r}\n".encode())
"""


class Sender:
    """A process that sends SIGINT to this one after a delay; used as a context manager."""

    def __enter__(self):
        self.process = subprocess.Popen([sys.executable, "-c", _SENDER], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, bufsize=0)
        assert self._line() == "ready"
        return self

    def __exit__(self, *exc):
        self.process.stdin.close()
        self.process.wait()

    def _line(self):
        text = b""
        while not text.endswith(b"\n"):
            text += os.read(self.process.stdout.fileno(), 1)
        return text.decode().strip()

    def latency(self, fn, delay):
        """Seconds from the kill to the KeyboardInterrupt out of fn(), which the SIGINT reaches
        `delay` seconds after its start; None when fn returned first. `elapsed` is then the time
        fn() took, from its start to its return or its exception."""
        caught = None
        returned = False
        noted = []
        previous = signal.signal(signal.SIGINT, signal.default_int_handler)
        try:
            os.write(self.process.stdin.fileno(), f"{delay!r}\n".encode())
            start = time.perf_counter()
            try:
                fn()
                self.elapsed = time.perf_counter() - start
                returned = True
                # A signal sent as fn returned is only noted from here on.
                signal.signal(signal.SIGINT, lambda *_: noted.append(True))
            except KeyboardInterrupt:
                signal.signal(signal.SIGINT, lambda *_: noted.append(True))
                if returned:
                    noted.append(True)
                else:
                    caught = time.monotonic()
                    self.elapsed = time.perf_counter() - start
            os.write(self.process.stdin.fileno(), b"done\n")
            answer = self._line()
            if answer != "-" and caught is None:
                # The kill came once fn had returned, and its handler has not run yet where the
                # kernel gave the signal to another thread (an I/O or BLAS worker) that a busy
                # machine has not run since: wait for it, so that it never meets the handler
                # restored below.
                deadline = time.monotonic() + 30
                while not noted and time.monotonic() < deadline:
                    time.sleep(0.001)
        finally:
            signal.signal(signal.SIGINT, previous)
        if answer == "-" or caught is None:
            return None
        return caught - float(answer)


# Ten moments spread over a call, 5 % to 95 % of its length: a phase that never polls and takes a
# tenth of the call is hit by one of them.
TEN_POINTS = tuple((k + 0.5) / 10 for k in range(10))


def freeing(build):
    """Seconds to free what `build()` makes: what a stopped call frees at most."""
    if build is None:
        return 0.0
    made = build()
    start = time.perf_counter()
    del made
    return time.perf_counter() - start


def worst_latency(fn, whole, points=9, before=None, after=None):
    """The worst latency over SIGINTs sent at `points` moments spread over fn's `whole` run time
    (`TEN_POINTS` when there are ten), and how many of them interrupted it. `before()` runs before each call, `after(interrupted)`
    after it."""
    fractions = (TEN_POINTS if points == len(TEN_POINTS)
                 else [k / (points + 1) for k in range(1, points + 1)])
    late = []
    with Sender() as sender:
        for fraction in fractions:
            if before is not None:
                before()
            seconds = sender.latency(fn, whole * fraction)
            if after is not None:
                after(seconds is not None)
            if seconds is not None:
                late.append(seconds)
    return max(late, default=0.0), len(late)
