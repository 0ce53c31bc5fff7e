"""Ctrl-C latency: a real SIGINT sent to this process by another one at a chosen moment of a
call, and the time from the kill to the KeyboardInterrupt reaching the caller. Python code cannot
send it from a thread of this process while the core holds the interpreter, and a timer signal
is no Ctrl-C: its handler may run only once the call has returned."""

import math
import os
import signal
import subprocess
import sys
import threading
import time

# The sender: per request ("delay\n") it waits that long unless "done\n" comes first, then
# sends SIGINT to its parent and answers with the monotonic time of the kill and its parent's main
# thread's time on a core and waiting for one, in nanoseconds, read just after it ("-" when none).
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
def scheduled():
    try:
        with open(f"/proc/{parent}/schedstat") as f:
            return " ".join(f.read().split()[:2])
    except OSError:
        return "- -"
os.write(1, b"ready\n")
while True:
    delay = float(line())
    if select.select([0], [], [], delay)[0]:
        line()
        os.write(1, b"-\n")
        continue
    sent = time.monotonic()
    os.kill(parent, signal.SIGINT)
    times = scheduled()
    line()
    os.write(1, f"{sent!r} {times}\n".encode())
"""


def _scheduled():
    """This thread's time on a core and time waiting for one, in nanoseconds, or None (the
    sender reads those of the main thread)."""
    if threading.get_native_id() != os.getpid():
        return None
    try:
        with open(f"/proc/self/task/{threading.get_native_id()}/schedstat") as f:
            return [int(field) for field in f.read().split()[:2]]
    except (OSError, ValueError):
        return None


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
        `delay` seconds after its start; None when fn returned first, or when the signal came
        before fn started (a short delay on a busy machine). `elapsed` is then the time fn()
        took, from its start to its return or its exception (infinite when it never started),
        and `waited` the part of the latency this thread spent ready to run while the machine
        gave the cores to other work (0 where the system does not tell)."""
        caught = None
        begun = returned = False
        noted = []

        def note(*_):
            noted.append(True)

        previous = signal.signal(signal.SIGINT, signal.default_int_handler)
        try:
            try:
                os.write(self.process.stdin.fileno(), f"{delay!r}\n".encode())
                start = time.perf_counter()
                begun = True
                fn()
                self.elapsed = time.perf_counter() - start
                returned = True
                # A signal sent as fn returned is only noted from here on.
                signal.signal(signal.SIGINT, note)
            except KeyboardInterrupt:
                signal.signal(signal.SIGINT, note)
                if begun and not returned:
                    caught = time.monotonic()
                    at_catch = _scheduled()
                    self.elapsed = time.perf_counter() - start
                else:
                    noted.append(True)
                    if not begun:
                        self.elapsed = math.inf
            os.write(self.process.stdin.fileno(), b"done\n")
            answer = self._line().split()
            if answer[0] != "-" and caught is None:
                # The kill came once fn had returned, and its handler may not have run yet: the
                # thread the kernel gave it to (this one, or an I/O or BLAS worker) need not have
                # run since on a busy machine. Wait for it, so that it never meets the handler
                # restored below.
                deadline = time.monotonic() + 30
                while not noted and time.monotonic() < deadline:
                    time.sleep(0.001)
        finally:
            signal.signal(signal.SIGINT, previous)
        if answer[0] == "-" or caught is None:
            return None
        self.waited = 0.0
        if at_catch is not None and answer[2] != "-":
            self.waited = (at_catch[1] - int(answer[2])) / 1e9
        return caught - float(answer[0])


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
