"""Building a model from Python: 10^4 binary variables, a dense quadratic objective over 10^3 of
them, 10^3 linear constraints of 100 terms each, a batch of 10^4 constraints from a NumPy object
array, and the model's byte form. dimod's ConstrainedQuadraticModel built the same way is timed
beside it when dimod is importable (it is never required)."""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
from harness import main, report, time_best, workload  # noqa: E402

from orvela import _ov  # noqa: E402

try:
    import dimod
except ImportError:  # the peer is optional
    dimod = None

NUM_VARIABLES = 10_000
DENSE = 1_000
NUM_CONSTRAINTS = 1_000
TERMS = 100
BATCH = 10_000
PAIRS = DENSE * (DENSE - 1) // 2


def constraint_rows():
    rng = np.random.default_rng(7)
    return [rng.choice(NUM_VARIABLES, TERMS, replace=False).tolist() for _ in range(NUM_CONSTRAINTS)]


ROWS = constraint_rows()


def build_variables():
    model = _ov.PyModel("bench", _ov.PySense.Min, _ov.PyEnvironment())
    return model, model.add_variables("x", NUM_VARIABLES)


def build_objective(model, x):
    objective = _ov.PyExpression(model.environment)
    for i in range(DENSE):
        xi = x[i]
        for j in range(i + 1, DENSE):
            objective += xi * x[j]
    model.objective = objective


def build_constraints(model, x):
    for k, row in enumerate(ROWS):
        model.add_constraint(_ov.quicksum(x[i] for i in row) <= 50, f"r{k}")


def full_model():
    model, x = build_variables()
    build_objective(model, x)
    build_constraints(model, x)
    return model


@workload("python.model.add_variables")
def add_variables(name):
    report(name, f"{NUM_VARIABLES}", time_best(5, build_variables), NUM_VARIABLES)


@workload("python.model.dense_objective")
def dense_objective(name):
    model, x = build_variables()
    report(name, f"{DENSE}x{DENSE}", time_best(3, lambda: build_objective(model, x)), PAIRS)


@workload("python.model.linear_constraints")
def linear_constraints(name):
    def run():
        model, x = build_variables()
        build_constraints(model, x)

    report(name, f"{NUM_CONSTRAINTS}x{TERMS}", time_best(3, run), NUM_CONSTRAINTS)


@workload("python.model.add_constraints_array")
def add_constraints_array(name):
    model, x = build_variables()
    batch = np.empty(BATCH, dtype=object)
    for k in range(BATCH):
        batch[k] = x[k] + x[(k + 1) % NUM_VARIABLES] <= 1

    def run():
        target = _ov.PyModel("batch", _ov.PySense.Min, model.environment)
        target.add_constraints(batch, "c")

    report(name, f"{BATCH}", time_best(5, run), BATCH)


@workload("python.model.encode")
def encode(name):
    model = full_model()
    report(name, f"{PAIRS}+{NUM_CONSTRAINTS * TERMS}", time_best(5, model.encode), 1)


@workload("python.model.decode")
def decode(name):
    blob = full_model().encode()
    report(name, f"{len(blob)}B", time_best(5, lambda: _ov.PyModel.decode(blob)), 1)


if dimod is not None:

    def peer_variables():
        cqm = dimod.ConstrainedQuadraticModel()
        labels = [f"x{i}" for i in range(NUM_VARIABLES)]
        for label in labels:
            cqm.add_variable("BINARY", label)
        return cqm, labels

    def peer_objective(cqm, labels):
        qm = dimod.QuadraticModel()
        qm.add_variables_from("BINARY", labels[:DENSE])
        for i in range(DENSE):
            for j in range(i + 1, DENSE):
                qm.add_quadratic(labels[i], labels[j], 1.0)
        cqm.set_objective(qm)

    def peer_constraints(cqm, labels):
        for k, row in enumerate(ROWS):
            cqm.add_constraint_from_iterable(((labels[i], 1.0) for i in row), "<=", 50,
                                             label=f"r{k}")

    @workload("python.model.peer.add_variables")
    def peer_add_variables(name):
        report(name, f"{NUM_VARIABLES}", time_best(5, peer_variables), NUM_VARIABLES)

    @workload("python.model.peer.dense_objective")
    def peer_dense_objective(name):
        cqm, labels = peer_variables()
        report(name, f"{DENSE}x{DENSE}", time_best(3, lambda: peer_objective(cqm, labels)), PAIRS)

    @workload("python.model.peer.linear_constraints")
    def peer_linear_constraints(name):
        def run():
            cqm, labels = peer_variables()
            peer_constraints(cqm, labels)

        report(name, f"{NUM_CONSTRAINTS}x{TERMS}", time_best(3, run), NUM_CONSTRAINTS)

    @workload("python.model.peer.add_constraints_array")
    def peer_add_constraints_array(name):
        cqm, labels = peer_variables()
        pairs = [(labels[k], labels[(k + 1) % NUM_VARIABLES]) for k in range(BATCH)]

        def run():
            # dimod's constraints may only use variables the model holds already.
            target = dimod.ConstrainedQuadraticModel()
            target.add_variables("BINARY", labels)
            for k, (u, v) in enumerate(pairs):
                target.add_constraint_from_iterable([(u, 1.0), (v, 1.0)], "<=", 1, label=f"c_{k}")

        report(name, f"{BATCH}", time_best(5, run), BATCH)

    def peer_full():
        cqm, labels = peer_variables()
        peer_objective(cqm, labels)
        peer_constraints(cqm, labels)
        return cqm

    @workload("python.model.peer.encode")
    def peer_encode(name):
        cqm = peer_full()
        report(name, f"{PAIRS}+{NUM_CONSTRAINTS * TERMS}",
               time_best(5, lambda: cqm.to_file().read()), 1)

    @workload("python.model.peer.decode")
    def peer_decode(name):
        blob = peer_full().to_file().read()
        report(name, f"{len(blob)}B",
               time_best(5, lambda: dimod.ConstrainedQuadraticModel.from_file(blob)), 1)


if __name__ == "__main__":
    main()
