"""What the Ctrl-C benchmarks of input shapes share: a digest of a call's inputs, and the row of
the worst delay from a real SIGINT to the KeyboardInterrupt, with how many points stopped the call
and its verdict ("ok" within the bound or the time to free what the call built, else "late", or
"changed" when the inputs changed)."""

import gc
import hashlib

from ctrl_c import freeing, worst_latency
from harness import report, time_best, workload

BOUND = 0.3


def digest(*parts):
    """One hash of byte strings and of the reprs of anything else."""
    h = hashlib.sha256()
    for part in parts:
        h.update(part if isinstance(part, bytes) else repr(part).encode())
    return h.digest()


def latency_row(name, size, call, state, points, build, prepare=None):
    """Reports the worst delay over `points` signals of `call()`. `build()` makes what a stopped
    call frees at most; `prepare()` runs before each run, outside the measured time. A result is
    kept until the next run: freeing it is not part of the call."""
    gc.disable()
    try:
        before = state()
        kept = []

        def again():
            kept.clear()
            if prepare is not None:
                prepare()

        again()
        whole = time_best(1, lambda: kept.append(call()))
        again()
        bound = max(BOUND, freeing(build))
        worst, hits = worst_latency(lambda: kept.append(call()), whole, points, again)
        kept.clear()
        verdict = "changed" if state() != before else "ok" if worst <= bound else "late"
    finally:
        gc.enable()
    report(name, f"{size} {hits}/{points} {verdict}", worst, 1)


def register(prefix, calls, points):
    """For each maker of `calls` (giving `(size, call, state, build)` at a scale): the workloads
    `<prefix>.<name>.run`, `.ctrl_c_latency` and `.x2.ctrl_c_latency` (at twice the size)."""

    def timed(make):
        def run(name):
            size, call, state, build = make(1.0)
            report(name, size, time_best(3, call), 1)

        return run

    def latency(make, scale):
        def run(name):
            size, call, state, build = make(scale)
            latency_row(name, size, call, state, points, build)

        return run

    for name, make in calls.items():
        workload(f"{prefix}.{name}.run")(timed(make))
        workload(f"{prefix}.{name}.ctrl_c_latency")(latency(make, 1.0))
        workload(f"{prefix}.{name}.x2.ctrl_c_latency")(latency(make, 2.0))
