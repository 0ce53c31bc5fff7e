"""QUBO matrices and BQM arrays: an unconstrained binary model of 2,500 variables and 1.2·10^5
quadratic terms exported to a dense matrix and to BQM arrays, and imported back. When they are
importable (never required), the same conversions in dimod (to_numpy_vectors and
from_numpy_vectors, a dense BinaryQuadraticModel) and PyQUBO (to_qubo of the compiled model)
are timed in the same run; each prints its time over ours (above 1: we are faster)."""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
from harness import main, report, speedup, time_best, try_import, workload  # noqa: E402

from orvela import _ov  # noqa: E402

N = 2_500
PAIRS = 120_000
REPEATS = 5


def arrays():
    """Names, linear coefficients of every variable, and PAIRS distinct pairs (i < j)."""
    rng = np.random.default_rng(3)
    names = [f"x{i}" for i in range(N)]
    linear = rng.uniform(-1.0, 1.0, N)
    codes = rng.choice(N * (N - 1) // 2, PAIRS, replace=False)
    # Pair code -> (i, j) with i < j: row i holds N - 1 - i pairs.
    starts = np.cumsum(np.arange(N - 1, 0, -1)) - np.arange(N - 1, 0, -1)
    rows = np.searchsorted(starts, codes, side="right") - 1
    cols = codes - starts[rows] + rows + 1
    quads = rng.uniform(-1.0, 1.0, PAIRS)
    return names, linear, rows.astype(np.uint64), cols.astype(np.uint64), quads


NAMES, LINEAR, ROWS, COLS, QUADS = arrays()
INDICES = np.arange(N, dtype=np.uint64)


def import_bqm():
    return _ov.PyBqmTranslator.to_ov(NAMES, _ov.PyVtype.Binary, 0.5, LINEAR, INDICES, QUADS,
                                     ROWS, COLS, "bench")


MODEL = import_bqm()
MATRIX = _ov.PyQuboTranslator.from_ov(MODEL).matrix


dimod = try_import("dimod")
pyqubo = try_import("pyqubo")

_peer_models = {}


def dimod_bqm():
    if "dimod" not in _peer_models:
        _peer_models["dimod"] = dimod.BinaryQuadraticModel.from_numpy_vectors(
            LINEAR, (ROWS.astype(np.int64), COLS.astype(np.int64), QUADS), 0.5, "BINARY",
            variable_order=NAMES)
    return _peer_models["dimod"]


def pyqubo_model():
    if "pyqubo" not in _peer_models:
        x = [pyqubo.Binary(name) for name in NAMES]
        h = sum(float(c) * x[i] for i, c in enumerate(LINEAR))
        h += sum(float(q) * x[int(i)] * x[int(j)] for i, j, q in zip(ROWS, COLS, QUADS))
        _peer_models["pyqubo"] = (h + 0.5).compile()
    return _peer_models["pyqubo"]


def dimod_dense(bqm):
    """dimod's road to a dense matrix: its vectors, spread by NumPy (Q[i][j] = Q[j][i] = c/2)."""
    (linear, (rows, cols, quads), offset, labels) = bqm.to_numpy_vectors(return_labels=True)
    matrix = np.zeros((len(linear), len(linear)))
    matrix[np.arange(len(linear)), np.arange(len(linear))] = linear
    matrix[rows, cols] = quads * 0.5
    matrix[cols, rows] = quads * 0.5
    return matrix, labels, offset


@workload("python.qubo.export")
def qubo_export(name):
    def run():
        q = _ov.PyQuboTranslator.from_ov(MODEL)
        return q.matrix, q.variable_names, q.offset

    ours = time_best(REPEATS, run)
    report(name, f"{N}x{N}, {PAIRS}", ours, 1)
    if dimod is not None:
        bqm = dimod_bqm()
        speedup(name, "dimod_vectors_to_dense", ours, time_best(REPEATS, lambda: dimod_dense(bqm)))
    if pyqubo is not None:
        compiled = pyqubo_model()
        speedup(name, "pyqubo_to_qubo", ours, time_best(REPEATS, compiled.to_qubo))


@workload("python.qubo.import")
def qubo_import(name):
    ours = time_best(REPEATS, lambda: _ov.PyQuboTranslator.to_ov(MATRIX, 0.5, NAMES, "bench", None))
    report(name, f"{N}x{N}, {PAIRS}", ours, 1)
    if dimod is not None:
        speedup(name, "dimod_dense", ours,
                time_best(REPEATS, lambda: dimod.BinaryQuadraticModel(MATRIX, "BINARY")))


@workload("python.bqm.export")
def bqm_export(name):
    ours = time_best(REPEATS, lambda: _ov.PyBqmTranslator.from_ov(MODEL))
    report(name, f"{N}, {PAIRS}", ours, 1)
    if dimod is not None:
        bqm = dimod_bqm()
        speedup(name, "dimod_to_numpy_vectors", ours,
                time_best(REPEATS, lambda: bqm.to_numpy_vectors(return_labels=True)))
    if pyqubo is not None:
        compiled = pyqubo_model()
        speedup(name, "pyqubo_to_qubo", ours, time_best(REPEATS, compiled.to_qubo))


@workload("python.bqm.import")
def bqm_import(name):
    ours = time_best(REPEATS, import_bqm)
    report(name, f"{N}, {PAIRS}", ours, 1)
    if dimod is not None:
        rows, cols = ROWS.astype(np.int64), COLS.astype(np.int64)
        speedup(name, "dimod_from_numpy_vectors", ours, time_best(
            REPEATS, lambda: dimod.BinaryQuadraticModel.from_numpy_vectors(
                LINEAR, (rows, cols, QUADS), 0.5, "BINARY", variable_order=NAMES)))


if __name__ == "__main__":
    main()
