"""Every built-in pass, unusual chains of them and both ready-made pipelines, checked on small
random models by enumerating every assignment: a run either refuses the model with an error that
names why, or keeps each feasible assignment and its objective through the mapping back; the QUBO
export's energies are the objective of the model it comes from. Variable and constraint names
often collide with the names the passes make."""

import pytest

from orvela import _ov
import brute_force as bf

V, Cmp = _ov.PyVtype, _ov.PyComparator
Min, Max = bf.Min, bf.Max
SCALING = 100.0
SEEDS = range(100)


def model(sense=Min):
    return _ov.PyModel("m", sense, _ov.PyEnvironment())


def spin_in_inequality():
    m = model()
    s = m.add_variable("s", V.Spin)
    m.set_objective(-1 * s)
    m.add_constraint(s >= -1, "c")
    return m


def twin_beside_its_binary():
    m = model()
    a, b = m.add_variable("a", V.Binary), m.add_variable("b", V.Binary)
    m.set_objective(3 * a + 3 * ~a - 1 * b)
    return m


def twin_in_a_constraint():
    m = model(Max)
    a, i = m.add_variable("a", V.Binary), m.add_variable("i", V.Integer, -2, 1)
    m.set_objective(2 * a + 3 * ~a + i)
    m.add_constraint(~a + i <= 0, "c")
    return m


def empty_range():
    m = model()
    x = m.add_variable("x", V.Integer, 3, 1)
    m.set_objective(2 * x)
    return m


def constraint_that_cannot_hold():
    m = model()
    a, b = m.add_variable("a", V.Binary), m.add_variable("b", V.Binary)
    m.set_objective(a + b)
    m.add_constraint(a + b <= -1, "c")
    return m


def max_with_an_equality():
    m = model(Max)
    a, b = m.add_variable("a", V.Binary), m.add_variable("b", V.Binary)
    m.set_objective(a + b)
    m.add_constraint(a + b == 1, "c")
    return m


def negative_integer_in_inequality():
    m = model()
    i, b = m.add_variable("i", V.Integer, -3, -1), m.add_variable("b", V.Binary)
    m.set_objective(i - 2 * b)
    m.add_constraint(i + b >= -2, "c")
    return m


def integer_name_freed_before_its_reuse():
    # x_b0 is replaced first; x's binary then takes its name.
    m = model()
    y, x = m.add_variable("x_b0", V.Integer, 0, 3), m.add_variable("x", V.Integer, 0, 1)
    m.set_objective(y + 10 * x)
    m.add_constraint(y - x >= 2, "c")
    return m


def spin_name_freed_before_its_reuse():
    # x_a is taken, so a's binary falls back to x_a_Uk, the name of a spin replaced before.
    m = model(Max)
    first, a = m.add_variable("x_a_Uk", V.Spin), m.add_variable("a", V.Spin)
    taken = m.add_variable("x_a", V.Binary)
    m.set_objective(first + 2 * a - taken)
    m.add_constraint(first - a <= 0, "c")
    return m


HAND = [spin_in_inequality, twin_beside_its_binary, twin_in_a_constraint, empty_range,
        constraint_that_cannot_hold, max_with_an_equality, negative_integer_in_inequality,
        integer_name_freed_before_its_reuse, spin_name_freed_before_its_reuse]


def models(comparators=None, qubo=False):
    """The drawn models of every seed, then the hand-made ones."""
    drawn = [bf.draw(seed, comparators, qubo) if comparators else bf.draw(seed, qubo=qubo)
             for seed in SEEDS]
    return drawn + [bf.Drawn(build.__name__.replace("_", " "), build()) for build in HAND]


def holds_for_every_model(check, drawn):
    """Runs `check` on every model; fails listing the models it does not hold for."""
    found = []
    for d in drawn:
        try:
            check(d)
        except Exception as error:
            found.append(f"{type(error).__name__}: {error}\noriginal {d}")
    if found:
        pytest.fail(f"{len(found)} of {len(drawn)} models:\n\n" + "\n\n".join(found[:3]),
                    pytrace=False)


def min_value():
    return _ov.PyMinValueForConstraintAnalysis()


def le_to_eq():
    return [min_value(), _ov.PyLeToEqConstraintsPass()]


def penalty():
    return [_ov.PyMaxBiasAnalysis(), _ov.PyEqualityConstraintsToQuadraticPenaltyPass(SCALING)]


def unconstrained():
    return _ov.PyToUnconstrainedBinaryPipeline(SCALING)


# name: (steps, whether the output carries penalties, the drawn constraints' comparators[, the
# steps with each analysis right before its reader])
CASES = {
    "binary-spin to binary": (lambda: [_ov.PyBinarySpinPass(V.Binary)], False, None),
    "binary-spin to spin": (lambda: [_ov.PyBinarySpinPass(V.Spin)], False, None),
    "change-sense to min": (lambda: [_ov.PyChangeSensePass(Min)], False, None),
    "change-sense to max": (lambda: [_ov.PyChangeSensePass(Max)], False, None),
    "ge-to-le": (lambda: [_ov.PyGeToLeConstraintsPass()], False, None),
    "le-to-eq": (le_to_eq, False, None),
    "integer-to-binary": (lambda: [_ov.PyIntegerToBinaryPass()], False, None),
    "penalty": (penalty, True, (Cmp.Eq,)),
    "reduce-inverted-binary": (lambda: [_ov.PyReduceInvertedBinaryPass()], False, None),
    "to-binary-minimization": (lambda: [_ov.PyToBinaryMinimizationPipeline()], False, None),
    "to-unconstrained": (lambda: [unconstrained()], True, None),
    "reduce-inverted, to-binary-minimization": (
        lambda: [_ov.PyReduceInvertedBinaryPass(), _ov.PyToBinaryMinimizationPipeline()],
        False, None),
    "reduce-inverted, to-unconstrained": (
        lambda: [_ov.PyReduceInvertedBinaryPass(), unconstrained()], True, None),
    "reduce-inverted, ge-to-le, le-to-eq": (
        lambda: [_ov.PyReduceInvertedBinaryPass(), _ov.PyGeToLeConstraintsPass(), *le_to_eq()],
        False, None),
    "integer-to-binary, ge-to-le, le-to-eq": (
        lambda: [_ov.PyIntegerToBinaryPass(), _ov.PyGeToLeConstraintsPass(), *le_to_eq()],
        False, None),
    "ge-to-le, le-to-eq, integer-to-binary, penalty": (
        lambda: [_ov.PyGeToLeConstraintsPass(), *le_to_eq(), _ov.PyIntegerToBinaryPass(),
                 *penalty()], True, None),
    "binary-spin, ge-to-le, le-to-eq, integer-to-binary, penalty": (
        lambda: [_ov.PyBinarySpinPass(V.Binary), _ov.PyGeToLeConstraintsPass(), *le_to_eq(),
                 _ov.PyIntegerToBinaryPass(), *penalty()], True, None),
    "change-sense to max, binary-spin to spin, integer-to-binary": (
        lambda: [_ov.PyChangeSensePass(Max), _ov.PyBinarySpinPass(V.Spin),
                 _ov.PyIntegerToBinaryPass()], False, None),
}


# Every built-in transformation, as it may run between an analysis and the pass that reads the
# analysis's result: name: (steps, whether the output carries penalties).
BETWEEN = {
    "binary-spin to binary": (lambda: [_ov.PyBinarySpinPass(V.Binary)], False),
    "binary-spin to spin": (lambda: [_ov.PyBinarySpinPass(V.Spin)], False),
    "change-sense to min": (lambda: [_ov.PyChangeSensePass(Min)], False),
    "change-sense to max": (lambda: [_ov.PyChangeSensePass(Max)], False),
    "ge-to-le": (lambda: [_ov.PyGeToLeConstraintsPass()], False),
    "le-to-eq": (le_to_eq, False),
    "integer-to-binary": (lambda: [_ov.PyIntegerToBinaryPass()], False),
    "penalty": (penalty, True),
    "reduce-inverted-binary": (lambda: [_ov.PyReduceInvertedBinaryPass()], False),
}
# Each analysis that a pass reads: (the analysis, the steps from a rewrite to the reader, the
# steps before the reader, whether the output carries penalties).
EARLY = {
    "min-value": (min_value, lambda: [], lambda: [_ov.PyLeToEqConstraintsPass()], False),
    "max-bias": (_ov.PyMaxBiasAnalysis, lambda: [_ov.PyGeToLeConstraintsPass(), *le_to_eq()],
                 lambda: [_ov.PyEqualityConstraintsToQuadraticPenaltyPass(SCALING)], True),
}


def early(first, rewrite, middle, reader):
    """The analysis `first`, the rewrite, the steps up to the reader, the reader; and the same
    with the analysis right before the reader."""
    return (lambda: [first(), *rewrite(), *middle(), *reader()],
            lambda: [*rewrite(), *middle(), first(), *reader()])


for analysis, (first, middle, reader, read_penalised) in EARLY.items():
    for name, (rewrite, rewrite_penalised) in BETWEEN.items():
        steps, fresh = early(first, rewrite, middle, reader)
        CASES[f"{analysis} before {name}"] = (steps, read_penalised or rewrite_penalised, None,
                                              fresh)


def to_unconstrained(min_value_early):
    """Every rewrite on the way to the unconstrained binary form, with both analyses first or
    each right before its reader."""
    analyses = [min_value(), _ov.PyMaxBiasAnalysis()]
    rewrites = [_ov.PyReduceInvertedBinaryPass(), _ov.PyBinarySpinPass(V.Binary),
                _ov.PyChangeSensePass(Min), _ov.PyGeToLeConstraintsPass(),
                _ov.PyIntegerToBinaryPass()]
    penalty_pass = _ov.PyEqualityConstraintsToQuadraticPenaltyPass(SCALING)
    if min_value_early:
        return [*analyses, *rewrites, _ov.PyLeToEqConstraintsPass(), _ov.PyIntegerToBinaryPass(),
                penalty_pass]
    return [*rewrites, analyses[0], _ov.PyLeToEqConstraintsPass(), _ov.PyIntegerToBinaryPass(),
            analyses[1], penalty_pass]


CASES["analyses first, then to-unconstrained"] = (
    lambda: to_unconstrained(True), True, None, lambda: to_unconstrained(False))


@pytest.mark.parametrize("case", list(CASES))
def test_runs_keep_every_assignment(case):
    steps, penalised, comparators, *fresh = CASES[case]

    def check(drawn):
        out = bf.check_run(drawn, steps(), penalised, fresh[0]() if fresh else None)
        if out is not None:
            bf.check_qubo(out.model)

    holds_for_every_model(check, models(comparators))


@pytest.mark.parametrize("qubo", [False, True], ids=["drawn models", "unconstrained models"])
def test_qubo_export_keeps_every_energy(qubo):
    holds_for_every_model(lambda drawn: bf.check_qubo(drawn.model), models(qubo=qubo))
