"""Inverted twins on the main road, on every assignment of small random models: binary-spin, the
two ready-made pipelines and the QUBO export each refuse such a model or agree with it."""

import itertools
import random

import pytest

from orvela import _ov
import brute_force as bf

V = _ov.PyVtype
Min, Max = _ov.PySense.Min, _ov.PySense.Max
PM = _ov.PyPassManager
PIPELINES = {"to-binary-minimization": _ov.PyToBinaryMinimizationPipeline,
             "constrained-to-unconstrained": lambda: _ov.PyToUnconstrainedBinaryPipeline(10.0)}


def random_model(seed):
    """Two to four binary or spin variables, some binary ones with their twins in use, often
    named as a pass names another one's replacement; a linear and quadratic objective, either
    sense, and sometimes a linear constraint."""
    rng = random.Random(seed)
    m = _ov.PyModel("m", rng.choice([Min, Max]), _ov.PyEnvironment())
    vtypes = [rng.choice([V.Binary, V.Binary, V.Spin]) for _ in range(rng.randint(2, 4))]
    names = bf.colliding_names([f"v{i}" for i in range(len(vtypes))], vtypes,
                               random.Random(f"names {seed}"))
    base = [m.add_variable(name, vtype) for name, vtype in zip(names, vtypes)]
    twins = [~v for v in base if v.vtype == V.Binary and rng.random() < 0.6]
    pool = base + twins
    coefficients = [-3, -2, -1, -0.5, 0.5, 1, 2, 3]
    objective = 0.0 * base[0] + rng.choice([-1.0, 0.0, 2.5])
    for _ in range(rng.randint(2, 6)):
        if rng.random() < 0.5:
            term = rng.choice(pool)
        else:
            a, b = rng.sample(pool, 2)
            term = a * b
        objective = objective + rng.choice(coefficients) * term
    m.objective = objective
    if rng.random() < 0.3:
        lhs = sum((rng.choice(coefficients) * v for v in rng.sample(pool, 2)), 0.0 * base[0])
        m.add_constraint(lhs <= rng.choice([0.0, 1.0, 2.0]), "c")
    return m


def run_unless_name_taken(manager, m):
    """The manager's run on m, or None when it refuses a new name that a variable of m holds."""
    try:
        return manager.run(m)
    except _ov.PyTransformError as error:
        if bf.name_taken(error, [v.name for v in m.environment.variables()]):
            return None
        raise


def uses_twin(expression):
    for term, coefficient in expression.items():
        variables = ([term.var] if isinstance(term, _ov.PyLinear) else
                     [term.var_a, term.var_b] if isinstance(term, _ov.PyQuadratic) else [])
        if coefficient != 0.0 and any(v.vtype == V.InvertedBinary for v in variables):
            return True
    return False


def model_uses_twin(m):
    return uses_twin(m.objective) or any(uses_twin(c.lhs) for _, c in m.constraints)


def every_assignment(names, vtypes):
    domains = [(-1, 1) if t == V.Spin else (0, 1) for t in vtypes]
    return [dict(zip(names, values)) for values in itertools.product(*domains)]


def every_sample(model):
    """Every assignment of the variables of the model's environment (twins follow)."""
    variables = [v for v in model.environment.variables() if v.vtype != V.InvertedBinary]
    rows = every_assignment([v.name for v in variables], [v.vtype for v in variables])
    return _ov.PySolution.from_dicts(rows, model.environment, None, None, None, None, None, None)


def agrees_through(manager, output, original, samples, values):
    """`values` of the output's samples against the original model on the samples mapped back:
    the same numbers (negated when the sense was changed) and, where given, the same feasibility."""
    back = original.evaluate(manager.backwards(samples, output))
    assert len(back) == len(samples)
    sign = 1.0 if output.model.sense == original.sense else -1.0
    assert [sign * v for v in values] == pytest.approx(back.obj_values.tolist())
    return back


def energies(qubo):
    """Energy of every assignment of the QUBO's variables, with the assignments."""
    X, values = bf.qubo_energies(qubo)
    rows = [{name: int(x) for name, x in zip(qubo.variable_names, row)} for row in X]
    return rows, values.tolist()


SEEDS = range(60)


@pytest.mark.parametrize("seed", SEEDS)
@pytest.mark.parametrize("target", [V.Binary, V.Spin])
def test_binary_spin_output_agrees_on_every_assignment(seed, target):
    m = random_model(seed)
    manager = PM([_ov.PyBinarySpinPass(target)])
    output = run_unless_name_taken(manager, m)
    if output is None:
        return
    samples = every_sample(output.model)
    evaluated = output.model.evaluate(samples)
    back = agrees_through(manager, output, m, samples, evaluated.obj_values.tolist())
    assert [r.feasible for r in back] == [r.feasible for r in evaluated]
    if target == V.Spin:
        assert not any(v.vtype == V.InvertedBinary for v in output.model.environment.variables())


@pytest.mark.parametrize("seed", SEEDS)
def test_qubo_export_refuses_a_twin_or_agrees(seed):
    m = random_model(seed)
    m.sense = Min
    m.constraints = _ov.PyConstraintCollection()
    try:
        qubo = _ov.PyQuboTranslator.from_ov(m)
    except _ov.PyModelVtypeError as error:
        assert uses_twin(m.objective) or "single vtype" in str(error)
        return
    assert not uses_twin(m.objective)
    rows, values = energies(qubo)
    # Columns the objective does not use (unused twins among them) take any value: the energy
    # does not depend on them.
    expected = [m.objective.evaluate_sample({k: v for k, v in row.items() if not k.startswith("~")})
                for row in rows]
    assert values == pytest.approx(expected)


@pytest.mark.parametrize("seed", SEEDS)
@pytest.mark.parametrize("pipeline", PIPELINES)
def test_pipelines_refuse_twins_and_agree_once_they_are_reduced(seed, pipeline):
    m = random_model(seed)
    if model_uses_twin(m):
        with pytest.raises(_ov.PyTransformError, match="vtypes is '[^']*InvertedBinary"):
            PM([PIPELINES[pipeline]()]).run(m)
    m.constraints = _ov.PyConstraintCollection()
    manager = PM([_ov.PyReduceInvertedBinaryPass(), PIPELINES[pipeline]()])
    output = run_unless_name_taken(manager, m)
    if output is None:
        return
    qubo = _ov.PyQuboTranslator.from_ov(output.model)
    rows, values = energies(qubo)
    samples = _ov.PySolution.from_dicts(rows, output.model.environment, None, None, None, None,
                                        None, None)
    agrees_through(manager, output, m, samples, values)
    # The QUBO's minimum is the model's own optimum.
    optimum = m.evaluate(every_sample(m)).obj_values.tolist()
    best = min(optimum) if m.sense == Min else -max(optimum)
    assert min(values) == pytest.approx(best)
