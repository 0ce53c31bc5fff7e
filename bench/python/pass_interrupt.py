"""The unconstrained-binary pipeline on 3*10^5 integer variables: the run itself, and how long a
Ctrl-C takes to stop it (a timer signal whose handler raises KeyboardInterrupt, sent at several
points of the run; the latency is the worst time from the signal to the exception)."""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import main, report, time_best, workload  # noqa: E402

from orvela import _ov  # noqa: E402

NUM_VARIABLES = 300_000
SIZE = f"{NUM_VARIABLES} integers"


def build_model():
    model = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    xs = [model.add_variable(f"x{i}", _ov.PyVtype.Integer, 0, 10) for i in range(NUM_VARIABLES)]
    model.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)))
    return model


def manager():
    return _ov.PyPassManager([_ov.PyToUnconstrainedBinaryPipeline(1.0)])


@workload("unconstrained_pipeline.run")
def run(name):
    model, pm = build_model(), manager()
    report(name, SIZE, time_best(2, lambda: pm.run(model)), 1)


def interrupted_after(pm, model, delay):
    """Seconds from the signal to the KeyboardInterrupt; None when the run ended first."""
    sent = {}

    def handler(signum, frame):
        sent.setdefault("at", time.perf_counter())
        raise KeyboardInterrupt

    previous = signal.signal(signal.SIGALRM, handler)
    signal.setitimer(signal.ITIMER_REAL, delay)
    start = time.perf_counter()
    try:
        pm.run(model)
        return None
    except KeyboardInterrupt:
        return time.perf_counter() - (start + delay)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


@workload("unconstrained_pipeline.ctrl_c_latency")
def latency(name):
    model, pm = build_model(), manager()
    whole = time_best(1, lambda: pm.run(model))
    delays = [whole * k / 10 for k in range(1, 10)]
    worst = max((late for late in (interrupted_after(pm, model, d) for d in delays)
                 if late is not None), default=0.0)
    report(name, SIZE, worst, 1)


if __name__ == "__main__":
    main()
