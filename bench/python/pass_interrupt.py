"""The unconstrained-binary pipeline on 3*10^5 integer variables and 10^5 linear constraints
(inequalities both ways and equalities): the run itself, and how long a Ctrl-C takes to stop it
(a real SIGINT sent by another process at nine points of the run; the latency is the worst time
from the kill to the KeyboardInterrupt, and the size column counts the points that interrupted
the run). (The stops of every pass of the Ctrl-C table, on its model, are the Ctrl-C
benchmark's: bench/ctrl_c.) And a pipeline that holds the one before twice, 40 deep (2^40
analyses): its declarations, its text refused at the text limit, and the Ctrl-C latency of its
run, which never ends by itself."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from ctrl_c import Sender, worst_latency  # noqa: E402
from harness import main, report, time_best, workload  # noqa: E402

from orvela import _ov  # noqa: E402

NUM_VARIABLES = 300_000
NUM_CONSTRAINTS = 100_000
POINTS = 9
SIZE = f"{NUM_VARIABLES} integers"


def build_model():
    model = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    xs = [model.add_variable(f"x{i}", _ov.PyVtype.Integer, 0, 10) for i in range(NUM_VARIABLES)]
    model.set_objective(_ov.quicksum((i % 7 + 1) * x for i, x in enumerate(xs)))
    third = NUM_VARIABLES // 3
    for k in range(NUM_CONSTRAINTS):
        lhs = xs[k] + 2 * xs[k + third] - xs[k + 2 * third]
        constraint = (lhs <= 12, lhs >= 3, lhs == 5)[k % 3]
        model.add_constraint(constraint, f"c{k}")
    return model


def manager():
    return _ov.PyPassManager([_ov.PyToUnconstrainedBinaryPipeline(1.0)])


@workload("unconstrained_pipeline.run")
def run(name):
    model, pm = build_model(), manager()
    report(name, SIZE, time_best(2, lambda: pm.run(model)), 1)


@workload("unconstrained_pipeline.ctrl_c_latency")
def latency(name):
    model, pm = build_model(), manager()
    # An output is kept until the next run: freeing it is not part of the run.
    kept = []
    whole = time_best(1, lambda: kept.append(pm.run(model)))
    worst, hits = worst_latency(lambda: kept.append(pm.run(model)), whole, POINTS, kept.clear)
    report(name, f"{SIZE} {hits}/{POINTS}", worst, 1)


SHARED_DEPTH = 40
SHARED_SIZE = f"2^{SHARED_DEPTH} places"


def shared_pipeline():
    p = _ov.PyPipeline("p0", [_ov.PyMaxBiasAnalysis()])
    for i in range(1, SHARED_DEPTH + 1):
        p = _ov.PyPipeline(f"p{i}", [p, p])
    return p


@workload("shared_pipelines.declarations")
def shared_declarations(name):
    p = shared_pipeline()

    def declare():
        p.requires(), p.provides(), p.invalidates()
        _ov.PyIfElsePass(lambda model, ctx: True, [p], [], "ie")

    report(name, SHARED_SIZE, time_best(5, declare), 1)


@workload("shared_pipelines.text_refused")
def shared_text(name):
    p = shared_pipeline()

    def text():
        try:
            str(p)
        except _ov.PyOrvelaError:
            pass

    report(name, SHARED_SIZE, time_best(3, text), 1)


@workload("shared_pipelines.ctrl_c_latency")
def shared_latency(name):
    model = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    x = model.add_variable("x", _ov.PyVtype.Binary)
    model.set_objective(2 * x)
    pm = _ov.PyPassManager([shared_pipeline()])
    with Sender() as sender:
        worst = max(sender.latency(lambda: pm.run(model), delay) for delay in (0.1, 0.5, 1.0, 2.0))
    report(name, SHARED_SIZE, worst, 1)


if __name__ == "__main__":
    main()
