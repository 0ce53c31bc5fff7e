"""Models for the passes at scale, with the pass list each is timed under: an objective of n
terms over the variables a pass rewrites, and n rows of two terms where a pass reads rows."""

from typing import Callable, NamedTuple

from orvela import _ov

V = _ov.PyVtype


def _model(vtype, n, lower=None, upper=None):
    m = _ov.PyModel("m", _ov.PySense.Min, _ov.PyEnvironment())
    if lower is None:
        xs = m.add_variables("x", n, vtype)
    else:
        xs = m.add_variables("x", n, vtype, lower, upper)
    return m, xs


def _objective(m, terms):
    m.set_objective(_ov.quicksum((i % 7 + 1) * t for i, t in enumerate(terms)))


# Rows are added a batch at a time: a list of millions of constraints would take gigabytes.
_BATCH = 100_000


def _rows(m, xs, comparison):
    n = len(xs)
    for lo in range(0, n, _BATCH):
        hi = min(n, lo + _BATCH)
        m.add_constraints([comparison(xs[k] + 2 * xs[(k + 1) % n], 1 + k % 3)
                           for k in range(lo, hi)], [f"c_{k}" for k in range(lo, hi)])


def _le(lhs, rhs):
    return lhs <= rhs


def _ge(lhs, rhs):
    return lhs >= rhs


def _eq(lhs, rhs):
    return lhs == rhs


def binaries(n):
    """n binaries in the objective."""
    m, xs = _model(V.Binary, n)
    _objective(m, xs)
    return m


def spins(n):
    """n spins in the objective."""
    m, xs = _model(V.Spin, n)
    _objective(m, xs)
    return m


def integers(n):
    """n integers in [0, 9] in the objective."""
    m, xs = _model(V.Integer, n, 0, 9)
    _objective(m, xs)
    return m


def twins(n):
    """n/2 binaries in the objective through their inverted twins: n variables."""
    m, xs = _model(V.Binary, n // 2)
    _objective(m, [~x for x in xs])
    return m


def rows(vtype, comparison):
    """n binaries or integers in [0, 9] in the objective and n rows over them."""
    def build(n):
        if vtype == V.Integer:
            m, xs = _model(vtype, n, 0, 9)
        else:
            m, xs = _model(vtype, n)
        _objective(m, xs)
        _rows(m, xs, comparison)
        return m

    build.__name__ = f"rows{comparison.__name__}_{int(vtype)}"
    return build


def mixed_rows(n):
    """n integers in [0, 9] in the objective and n rows over them, a third each <=, >= and ==."""
    m, xs = _model(V.Integer, n, 0, 9)
    _objective(m, xs)
    kinds = (_le, _ge, _eq)
    m.add_constraints([kinds[k % 3](xs[k] + 2 * xs[(k + 1) % n], 3 + k % 5) for k in range(n)],
                      "c")
    return m


def mixed(n):
    """n/2 integers in [0, 9] and n/2 spins in a maximised objective: n variables."""
    m = _ov.PyModel("m", _ov.PySense.Max, _ov.PyEnvironment())
    xs = m.add_variables("x", n // 2, V.Integer, 0, 9)
    ss = m.add_variables("s", n // 2, V.Spin)
    _objective(m, [t for pair in zip(xs, ss) for t in pair])
    return m


# name: (the model builder, the pass list)
PASSES = {
    "binary-spin (to spin)": (binaries, lambda: [_ov.PyBinarySpinPass(V.Spin, None)]),
    "binary-spin (to binary)": (spins, lambda: [_ov.PyBinarySpinPass(V.Binary, None)]),
    "integer-to-binary": (integers, lambda: [_ov.PyIntegerToBinaryPass()]),
    "reduce-inverted-binary": (twins, lambda: [_ov.PyReduceInvertedBinaryPass()]),
    "change-sense": (binaries, lambda: [_ov.PyChangeSensePass(_ov.PySense.Max)]),
    "ge-to-le": (rows(V.Binary, _ge), lambda: [_ov.PyGeToLeConstraintsPass()]),
    "le-to-eq": (rows(V.Integer, _le),
                 lambda: [_ov.PyMinValueForConstraintAnalysis(), _ov.PyLeToEqConstraintsPass()]),
    "equality-penalty": (rows(V.Binary, _eq),
                         lambda: [_ov.PyMaxBiasAnalysis(),
                                  _ov.PyEqualityConstraintsToQuadraticPenaltyPass(1.0)]),
    "unconstrained pipeline, integers and rows": (
        mixed_rows, lambda: [_ov.PyToUnconstrainedBinaryPipeline(1.0)]),
    "unconstrained pipeline, binaries and rows": (
        rows(V.Binary, _le), lambda: [_ov.PyToUnconstrainedBinaryPipeline(1.0)]),
    "binary-minimization pipeline": (mixed, lambda: [_ov.PyToBinaryMinimizationPipeline()]),
}


# The Ctrl-C table of the passes: every built-in transformation and analysis, an if-else pass and
# the ready-made pipeline, each on a model where a pass manager's run takes two seconds or more
# (the passes that rewrite a model variable by variable on 1.2 * 10**6 variables and rows, the
# others on three times as many rows, reduce-inverted-binary on 6 * 10**6 twins).
class Stop(NamedTuple):
    build: Callable  # the model builder
    size: int
    steps: Callable  # the pass list


SUBSTITUTION_SIZE = 1_200_000
ROWS_SIZE = 3_600_000
TWINS_SIZE = 12_000_000

_binary_le_rows = rows(V.Binary, _le)
_integer_le_rows = rows(V.Integer, _le)
_binary_ge_rows = rows(V.Binary, _ge)
_binary_eq_rows = rows(V.Binary, _eq)


def _analysis(make):
    return Stop(_binary_le_rows, ROWS_SIZE, lambda: [make()])


STOPS = {
    "integer-to-binary": Stop(_integer_le_rows, SUBSTITUTION_SIZE,
                              lambda: [_ov.PyIntegerToBinaryPass()]),
    "binary-spin": Stop(_binary_le_rows, SUBSTITUTION_SIZE,
                        lambda: [_ov.PyBinarySpinPass(V.Spin, None)]),
    "unconstrained pipeline": Stop(_binary_le_rows, SUBSTITUTION_SIZE,
                                   lambda: [_ov.PyToUnconstrainedBinaryPipeline(1.0)]),
    "reduce-inverted-binary": Stop(twins, TWINS_SIZE,
                                   lambda: [_ov.PyReduceInvertedBinaryPass()]),
    "change-sense": Stop(_binary_le_rows, ROWS_SIZE,
                         lambda: [_ov.PyChangeSensePass(_ov.PySense.Max)]),
    "ge-to-le": Stop(_binary_ge_rows, ROWS_SIZE, lambda: [_ov.PyGeToLeConstraintsPass()]),
    "le-to-eq": Stop(_binary_le_rows, ROWS_SIZE,
                     lambda: [_ov.PyMinValueForConstraintAnalysis(),
                              _ov.PyLeToEqConstraintsPass()]),
    "equality-penalty": Stop(_binary_eq_rows, ROWS_SIZE,
                             lambda: [_ov.PyMaxBiasAnalysis(),
                                      _ov.PyEqualityConstraintsToQuadraticPenaltyPass(1.0)]),
    "if-else": Stop(_binary_le_rows, ROWS_SIZE,
                    lambda: [_ov.PyIfElsePass(lambda model, ctx: True,
                                              [_ov.PyChangeSensePass(_ov.PySense.Max)], [],
                                              "ie")]),
    "max-bias": _analysis(_ov.PyMaxBiasAnalysis),
    "min-value-for-constraint": _analysis(_ov.PyMinValueForConstraintAnalysis),
    "specs": _analysis(_ov.PySpecsAnalysis),
    "check-infeasible-constraints": _analysis(_ov.PyCheckInfeasibleConstraintsAnalysis),
    "check-model-specs": _analysis(lambda: _ov.PyCheckModelSpecsAnalysis(
        _ov.PyModelSpecs(None, None, None, None, None, None))),
}
