"""Solutions from a NumPy array of samples, evaluated against a model with a dense quadratic
objective: 10^4 samples of 10^3 binary variables, 499500 quadratic and 10^3 linear terms.

Workloads: `PySolution.from_arrays` with the model (conversion, merging, evaluation), the same
without a model (conversion and merging alone), and `PyModel.evaluate` of a built solution. When
dimod is importable (it is never required), its `BinaryQuadraticModel.energies` on the same array
is timed too, and the `ratio` workload runs both in one process, checks that the energies agree
bit for bit and prints the throughput ratio. The biases are small integers, so every summation
order gives the exact same floats and the two can be compared bit for bit."""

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

NUM_VARIABLES = 1_000
NUM_SAMPLES = 10_000
PAIRS = NUM_VARIABLES * (NUM_VARIABLES - 1) // 2
SIZE = f"{NUM_SAMPLES}x{NUM_VARIABLES}"


def biases():
    rng = np.random.default_rng(3)
    linear = rng.integers(-8, 9, NUM_VARIABLES).astype(float)
    quadratic = rng.integers(-8, 9, (NUM_VARIABLES, NUM_VARIABLES)).astype(float)
    return linear, quadratic


def samples():
    rng = np.random.default_rng(5)
    return rng.integers(0, 2, (NUM_SAMPLES, NUM_VARIABLES)).astype(np.float64)


def build_model(linear, quadratic):
    model = _ov.PyModel("dense", _ov.PySense.Min, _ov.PyEnvironment())
    x = model.add_variables("x", NUM_VARIABLES)
    objective = _ov.PyExpression(model.environment)
    for i in range(NUM_VARIABLES):
        xi = x[i]
        objective += linear[i] * xi
        row = quadratic[i]
        for j in range(i + 1, NUM_VARIABLES):
            objective += row[j] * (xi * x[j])
    model.objective = objective
    return model


def ours_end_to_end(model, data):
    return _ov.PySolution.from_arrays(data, None, None, model, None, None, None, None, None)


@workload("python.solution.from_arrays.model")
def from_arrays_model(name):
    model, data = build_model(*biases()), samples()
    seconds = time_best(3, lambda: ours_end_to_end(model, data))
    report(name, f"{SIZE}+{PAIRS}", seconds, NUM_SAMPLES)


@workload("python.solution.from_arrays")
def from_arrays(name):
    model, data = build_model(*biases()), samples()
    env = model.environment
    seconds = time_best(5, lambda: _ov.PySolution.from_arrays(data, None, env, None, None, None,
                                                              None, None, None))
    report(name, SIZE, seconds, NUM_SAMPLES)


@workload("python.solution.model_evaluate")
def model_evaluate(name):
    model, data = build_model(*biases()), samples()
    solution = _ov.PySolution.from_arrays(data, None, model.environment, None, None, None, None,
                                          None, None)
    seconds = time_best(3, lambda: model.evaluate(solution))
    report(name, f"{SIZE}+{PAIRS}", seconds, NUM_SAMPLES)


if dimod is not None:

    def peer_model(linear, quadratic):
        upper = np.triu(quadratic, 1)
        return dimod.BinaryQuadraticModel(linear, upper, 0.0, "BINARY")

    @workload("python.solution.peer.energies")
    def peer_energies(name):
        bqm, data = peer_model(*biases()), samples()
        seconds = time_best(3, lambda: bqm.energies(data))
        report(name, f"{SIZE}+{PAIRS}", seconds, NUM_SAMPLES)

    @workload("python.solution.ratio")
    def ratio(name):
        linear, quadratic = biases()
        model, bqm, data = build_model(linear, quadratic), peer_model(linear, quadratic), samples()
        ours = ours_end_to_end(model, data)
        evaluated = model.evaluate(_ov.PySolution.from_arrays(data, None, model.environment, None,
                                                              None, None, None, None, None))
        theirs = bqm.energies(data)
        # Rows are distinct, so merging keeps the array's order.
        assert len(ours) == NUM_SAMPLES
        assert np.array_equal(ours.obj_values, theirs), "energies differ from dimod's"
        assert np.array_equal(evaluated.obj_values, theirs), "evaluate differs from dimod's"
        t_ours = time_best(3, lambda: ours_end_to_end(model, data))
        t_eval = time_best(3, lambda: model.evaluate(ours))
        t_peer = time_best(3, lambda: bqm.energies(data))
        report("python.solution.ratio.from_arrays.model", f"{SIZE}+{PAIRS}", t_ours, NUM_SAMPLES)
        report("python.solution.ratio.model_evaluate", f"{SIZE}+{PAIRS}", t_eval, NUM_SAMPLES)
        report("python.solution.ratio.peer.energies", f"{SIZE}+{PAIRS}", t_peer, NUM_SAMPLES)
        print(f"{name}: from_arrays+model {t_peer / t_ours:.2f}x, evaluate {t_peer / t_eval:.2f}x "
              "dimod's throughput; energies equal bit for bit", flush=True)


if __name__ == "__main__":
    main()
