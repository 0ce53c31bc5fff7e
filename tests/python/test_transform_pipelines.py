"""Pipelines: composed and edited from Python, the two ready-made ones, and pipelines as steps."""

import itertools

import pytest

from orvela import _ov
import brute_force as bf
import transform_models as tm

V = _ov.PyVtype
P = _ov.PyPipeline
PM = _ov.PyPassManager
GEAR, LENS, DRUM = "\u2699\ufe0f ", "\U0001F50E ", "\U0001F6E2\ufe0f "

TO_BINARY = [DRUM + "to-binary-minimization  ", "  " + LENS + "check-specs",
             "  " + GEAR + "change-sense", "  " + GEAR + "binary-spin",
             "  " + GEAR + "integer-to-binary"]
UNCONSTRAINED = [DRUM + "constrained-to-unconstrained  "] + ["  " + t for t in [
    LENS + "check-specs", LENS + "check-infeasibile-constraints", GEAR + "binary-spin",
    GEAR + "change-sense", LENS + "specs", GEAR + "ge-to-le-constraints",
    LENS + "min-value-for-constraint", GEAR + "le-to-eq-constraints", GEAR + "integer-to-binary",
    LENS + "max-bias", GEAR + "equality-constraints-to-quadratic-penalty"]]


def test_class_surfaces():
    assert P.__text_signature__ == "(name, steps)"
    assert _ov.PyToBinaryMinimizationPipeline.__text_signature__ == "()"
    assert _ov.PyToUnconstrainedBinaryPipeline.__text_signature__ == "(penalty_scaling)"
    for cls in [P, _ov.PyToBinaryMinimizationPipeline, _ov.PyToUnconstrainedBinaryPipeline]:
        assert cls.__base__ is object
        type("Sub", (cls,), {})
    for name in ["name", "requires", "invalidates", "provides", "clear", "passes"]:
        assert getattr(P, name).__text_signature__ == "($self)"
    assert P.add.__text_signature__ == "($self, pass)"
    assert not hasattr(_ov.PyToBinaryMinimizationPipeline(), "name")


def test_ready_made_texts():
    assert str(_ov.PyToBinaryMinimizationPipeline()) == "\n".join(TO_BINARY)
    assert str(_ov.PyToUnconstrainedBinaryPipeline(2)) == "\n".join(UNCONSTRAINED)
    assert repr(_ov.PyToBinaryMinimizationPipeline()).startswith("<builtins.")


@pytest.mark.parametrize("value", [2, 2.0, float("nan"), float("inf"), True])
def test_penalty_scaling_conversions(value):
    p = P("p", [_ov.PyToUnconstrainedBinaryPipeline(value)]).passes()[0]
    assert p.passes()[-1].penalty_scaling == pytest.approx(float(value), nan_ok=True)


def test_penalty_scaling_refused():
    with pytest.raises(TypeError) as info:
        _ov.PyToUnconstrainedBinaryPipeline("2")
    assert info.value.__notes__ == ["while processing 'penalty_scaling'"]


def test_pipeline_methods():
    p = P("p", [_ov.PyMaxBiasAnalysis(), _ov.PyEqualityConstraintsToQuadraticPenaltyPass(1.0)])
    assert p.name() == "p"
    assert p.requires() == ["orvela::max-bias"] and p.provides() == ["orvela::max-bias"]
    assert p.invalidates() == []
    assert str(p) == repr(p) == "\n".join([DRUM + "p  ", "  " + LENS + "max-bias",
                                           "  " + GEAR + "equality-constraints-to-quadratic-penalty"])
    p.add(_ov.PyChangeSensePass(tm.Min))
    p.add(P("inner", [_ov.PyMinValueForConstraintAnalysis(), _ov.PyLeToEqConstraintsPass()]))
    assert p.requires() == ["orvela::max-bias", "orvela::min-value-for-constraint"]
    assert p.provides() == ["orvela::max-bias", "orvela::min-value-for-constraint"]
    assert p.invalidates() == ["orvela::specs"]
    assert str(p).endswith("\n  " + DRUM + "inner  \n    " + LENS + "min-value-for-constraint\n    "
                           + GEAR + "le-to-eq-constraints")
    p.clear()
    assert p.passes() == [] and p.requires() == [] and p.name() == "p"
    assert str(P("", ())) == DRUM + "  \n"


def test_passes_converts_back():
    spin = _ov.PyBinarySpinPass(V.Spin, "q")
    p = P("p", [spin, _ov.PyToBinaryMinimizationPipeline(), _ov.PyCheckModelSpecsAnalysis(
        _ov.PyModelSpecs(None, None, None, 3, None, None))])
    back = p.passes()
    assert type(back[0]) is _ov.PyBinarySpinPass and back[0] is not spin
    assert (back[0].vtype, back[0].prefix) == (V.Spin, "q")
    assert type(back[1]) is P and back[1].name() == "to-binary-minimization"
    assert [type(x).__name__ for x in back[1].passes()] == [
        "PyCheckModelSpecsAnalysis", "PyChangeSensePass", "PyBinarySpinPass", "PyIntegerToBinaryPass"]
    assert back[1].passes()[2].prefix == "b" and back[1].passes()[1].sense is tm.Min
    assert str(back[1]) == "\n".join(TO_BINARY)
    assert type(back[2]) is _ov.PyCheckModelSpecsAnalysis


def test_pipeline_arguments():
    with pytest.raises(TypeError) as info:
        P(5, "abc")
    assert info.value.__notes__ == ["while processing 'name'"]
    with pytest.raises(TypeError) as info:
        P("p", "abc")
    assert str(info.value) == "Can't extract `str` to `Vec`"
    assert info.value.__notes__ == ["while processing 'steps'"]
    with pytest.raises(TypeError) as info:
        P("p", _ov.PyMaxBiasAnalysis())
    assert info.value.__notes__ == ["while processing 'steps'"]
    with pytest.raises(TypeError, match="Invalid pass object of type 'builtins.int'") as info:
        P("p", [_ov.PyMaxBiasAnalysis(), 1])
    assert getattr(info.value, "__notes__", None) is None
    p = P("p", [])
    with pytest.raises(TypeError, match="'builtins.list'"):
        p.add([_ov.PyMaxBiasAnalysis()])
    assert p.passes() == []


def test_pipelines_as_steps_are_copies():
    p = P("p", [_ov.PyMaxBiasAnalysis()])
    pm = PM(p)
    outer = P("outer", [p])
    p.add(_ov.PySpecsAnalysis())
    assert str(pm) == "PassManager\n" + DRUM + "p  \n  " + LENS + "max-bias"
    assert len(outer.passes()[0].passes()) == 1 and len(p.passes()) == 2
    # A nested pipeline without steps ends its header line; the next step follows on a new line.
    pm = PM([P("empty", []), _ov.PyMaxBiasAnalysis()])
    assert str(pm) == "PassManager\n" + DRUM + "empty  \n\n" + LENS + "max-bias"


def test_manager_text_with_ready_made_pipeline():
    pm = PM([_ov.PyToBinaryMinimizationPipeline(), _ov.PyMaxBiasAnalysis()])
    assert str(pm) == "PassManager\n" + "\n".join(TO_BINARY) + "\n" + LENS + "max-bias"


def test_runs_record_pipelines_as_one_entry():
    m = tm.integers()
    out = PM([_ov.PyToBinaryMinimizationPipeline(), _ov.PyMaxBiasAnalysis()]).run(m)
    entries = out.record.entries
    assert [str(e) for e in entries] == ["PipelineEntry(to-binary-minimization)",
                                         "AnalysisEntry(max-bias)"]
    assert [str(e) for e in entries[0].record.entries] == [
        "AnalysisEntry(check-specs)", "TransformEntry(change-sense)", "TransformEntry(binary-spin)",
        "TransformEntry(integer-to-binary)"]
    assert {v.name for v in out.model.variables()} == {"b", "b_z", "i_b0", "i_b1"}
    assert out.model.sense is tm.Min


def test_unconstrained_pipeline_run():
    m = tm.constrained()
    out = PM(_ov.PyToUnconstrainedBinaryPipeline(5.0)).run(m)
    assert out.model.num_constraints == 0 and out.model.sense is tm.Min
    assert all(v.vtype == V.Binary for v in out.model.variables())
    inner = out.record.entries[0].record
    assert len(inner.entries) == 11
    slack = inner.find("le-to-eq-constraints", True).artifact.restore()
    assert slack.slackvars == ["slack_le", "slack_ge"]


def test_ready_made_checks_fail_the_run():
    m = tm.empty()
    m.set_objective(m.add_variable("r", V.Real, 0, 1) * 2)
    with pytest.raises(_ov.PyTransformError) as info:
        PM(_ov.PyToBinaryMinimizationPipeline()).run(m)
    assert "analysis 'check-specs' failed" in str(info.value)
    assert [str(e) for e in info.value.record.entries] == ["PipelineEntry(to-binary-minimization)"]
    assert info.value.record.entries[0].record.entries == []


# ---- names the passes free and make, numbers near the right side ----

def freed_name():
    """The integer x_b0 is replaced before x, whose binary then takes its name."""
    m = tm.empty()
    y = m.add_variable("x_b0", V.Integer, 0, 3)
    x = m.add_variable("x", V.Integer, 0, 1)
    m.objective = 1.0 * y + 10.0 * x
    m.add_constraint(y - x >= 2, "c")  # optimum: x_b0 = 2, x = 0, objective 2
    return m


@pytest.mark.parametrize("steps, best, penalised", [
    ([_ov.PyIntegerToBinaryPass()], {"x_b0_b0": 0, "x_b0_b1": 1, "x_b0": 0}, False),
    ([_ov.PyToUnconstrainedBinaryPipeline(10.0)],
     {"x_b0_b0": 0, "x_b0_b1": 1, "x_b0": 0, "slack_c_b0": 1}, True),
], ids=["integer-to-binary", "unconstrained"])
def test_a_freed_name_maps_back_to_its_own_variable(steps, best, penalised):
    m = freed_name()
    manager = PM(steps)
    out = manager.run(m)
    assert [v.name for v in out.model.environment.variables()] == list(best)
    sample = _ov.PySolution.from_dicts([best], out.model.environment, None, None, None, None,
                                       None, None)
    back = m.evaluate(manager.backwards(sample, out))
    assert dict(zip(back.variable_names, back.samples.tolist()[0])) == {"x_b0": 2, "x": 0}
    assert back.obj_values.tolist() == [2.0] and [r.feasible for r in back] == [True]
    # Every assignment of the output agrees with the model.
    bf.check_run(bf.Drawn("freed name", freed_name()), steps, penalised)


def integers_x_and_x_b0():
    m = tm.empty()
    m.add_variable("x", V.Integer, 0, 1)
    m.add_variable("x_b0", V.Integer, 0, 3)
    return m


def constraints_c_and_c_b0():
    """The slack of c_b0 holds the name of the first binary of the slack of c."""
    m = tm.empty()
    x = m.add_variable("x", V.Binary)
    m.set_objective(1 * x)
    m.add_constraint(x <= 1, "c")
    m.add_constraint(x <= 1, "c_b0")
    return m


# A name that a variable still in the model holds is refused, naming the pass and the variable
# it was expanding.
@pytest.mark.parametrize("build, steps, integer, taken", [
    (integers_x_and_x_b0, [_ov.PyIntegerToBinaryPass()], "x", "x_b0"),
    (constraints_c_and_c_b0, [_ov.PyToUnconstrainedBinaryPipeline(5.0)], "slack_c", "slack_c_b0"),
])
def test_a_name_still_in_use_is_refused(build, steps, integer, taken):
    with pytest.raises(_ov.PyTransformError) as info:
        PM(steps).run(build())
    assert str(info.value) == (
        "transformation error: transformation 'integer-to-binary' failed: "
        f"integer-to-binary cannot expand '{integer}': the name '{taken}' is taken")


def rows_named(*rows):
    """min x + 2y with x + y <= 1 in each of the rows, named as the rows of a file may be."""
    m = tm.empty()
    x, y = m.add_variable("x", V.Binary), m.add_variable("y", V.Binary)
    m.objective = x + 2 * y
    for row in rows:
        m.add_constraint(x + y <= 1, row)
    return m


def slacks_of(out):
    return out.record.entries[0].record.find("le-to-eq-constraints", True).artifact.restore()


# A constraint name may hold what variable names refuse: the slack's name has each such
# character replaced by "_", falling back as any taken name does (x and y hold the short ids of
# indices 0 and 1, the first slack that of index 2, "gb").
@pytest.mark.parametrize("rows, slacks", [
    (["R-1"], ["slack_R_1"]),
    (["c 1"], ["slack_c_1"]),
    (["a[1]"], ["slack_a_1_"]),
    (["\u00e7"], ["slack__"]),
    (["demand-1"], ["slack_demand_1"]),
    (["a-1", "a_1"], ["slack_a_1", "slack_a_1_gb"]),
    (["a_1", "a-1"], ["slack_a_1", "slack_a_1_gb"]),
    (["c1", "x\u2019y"], ["slack_c1", "slack_x\u2019y"]),
])
def test_a_constraint_name_outside_the_variable_rules_names_its_slack(rows, slacks):
    steps = [_ov.PyToUnconstrainedBinaryPipeline(10.0)]
    out = PM(steps).run(rows_named(*rows))
    assert slacks_of(out).slackvars == slacks
    bf.check_run(bf.Drawn(" and ".join(rows), rows_named(*rows)), steps, True)
    bf.check_qubo(out.model)


FILE_ROWS = {
    "MPS": lambda: _ov.PyMpsTranslator.to_ov(
        "NAME m\nROWS\n N  obj\n L  R-1\n L  demand-1\nCOLUMNS\n"
        "    x  obj  1  R-1  1\n    x  demand-1  1\n    y  obj  2  R-1  1\n"
        "RHS\n    RHS  R-1  1  demand-1  1\nBOUNDS\n BV BND x\n BV BND y\nENDATA\n"),
    "LP": lambda: _ov.PyLpTranslator.to_ov(
        "Minimize\n obj: x + 2 y\nSubject To\n R-1: x + y <= 1\n demand-1: x <= 1\n"
        "Binary\n x y\nEnd\n"),
}


@pytest.mark.parametrize("kind", list(FILE_ROWS))
def test_a_model_read_from_a_file_reaches_a_qubo_whatever_its_rows_are_called(kind):
    steps = [_ov.PyToUnconstrainedBinaryPipeline(10.0)]
    out = PM(steps).run(FILE_ROWS[kind]())
    assert slacks_of(out).slackvars == ["slack_R_1", "slack_demand_1"]
    bf.check_run(bf.Drawn(kind, FILE_ROWS[kind]()), steps, True)
    bf.check_qubo(out.model)


def slack_names_taken():
    """c's slack name and its fallback (after the index of slack_c, 0) both held."""
    m = tm.empty()
    a, b = m.add_variable("slack_c", V.Binary), m.add_variable("slack_c_bM", V.Binary)
    m.objective = a + 2 * b
    m.add_constraint(a + b <= 1, "c")
    return m


def slack_bound_overflows():
    m = tm.empty()
    i, j = m.add_variable("i", V.Integer, -1, 1), m.add_variable("j", V.Integer, -1, 1)
    m.objective = i + j
    m.add_constraint(-1e308 * i - 1e308 * j <= 1, "c")
    return m


# A slack le-to-eq cannot add is refused naming the pass, the constraint and why.
@pytest.mark.parametrize("build, why", [
    (slack_names_taken, "le-to-eq-constraints cannot add a slack variable for constraint 'c': "
                        "the names 'slack_c' and 'slack_c_bM' are taken"),
    (slack_bound_overflows, "constraint 'c': the smallest value of its left side overflows the "
                            "range of 64-bit floating-point numbers, so its slack variable has "
                            "no lower bound"),
], ids=["names taken", "bound overflows"])
def test_a_slack_le_to_eq_cannot_add_is_refused_naming_its_constraint(build, why):
    steps = [_ov.PyMinValueForConstraintAnalysis(), _ov.PyLeToEqConstraintsPass()]
    with pytest.raises(_ov.PyTransformError) as info:
        PM(steps).run(build())
    assert str(info.value) == (
        f"transformation error: transformation 'le-to-eq-constraints' failed: {why}")


def with_constraint(vtype, lhs, comparator, rhs, objective):
    """Variables a and b of `vtype`, the objective and the one constraint c built from them."""
    m = tm.empty()
    a, b = m.add_variable("a", vtype), m.add_variable("b", vtype)
    m.objective = objective(a, b) + 0.0
    m.add_constraint(_ov.PyConstraint(lhs(a, b) + 0.0, rhs, comparator), "c")
    return m


def minimum(model):
    """The smallest objective of the model's feasible assignments, by evaluation."""
    done = model.evaluate(every_sample(model))
    return min(r.obj_value for r in done if r.feasible)


def every_sample(model):
    variables = model.environment.variables()
    domains = [(-1, 1) if v.vtype == V.Spin else (0, 1) for v in variables]
    rows = [dict(zip([v.name for v in variables], values))
            for values in itertools.product(*domains)]
    return _ov.PySolution.from_dicts(rows, model.environment, None, None, None, None, None, None)


Cmp = _ov.PyComparator
# Constraints that evaluation finds met (the tolerance rule) though their right side lies just
# outside the range of their left side, or is a whole number only within the tolerance.
NEAR_THE_RIGHT_SIDE = {
    "0.3a == 0.1 + 0.2": (V.Binary, lambda a, b: 0.3 * a, Cmp.Eq, 0.1 + 0.2,
                          lambda a, b: a + b),
    "spin -3e-9 s == -3.0000000262e-9": (V.Spin, lambda a, b: -3e-9 * a, Cmp.Eq,
                                         -3.0000000262e-9, lambda a, b: 1.0 * b - a),
    "a + b <= -5e-7": (V.Binary, lambda a, b: a + b, Cmp.Le, -5e-7, lambda a, b: -1.0 * a - b),
    "a + b <= 0.9999999": (V.Binary, lambda a, b: a + b, Cmp.Le, 0.9999999,
                           lambda a, b: -1.0 * a - b),
    "a + b >= 2.0000001": (V.Binary, lambda a, b: a + b, Cmp.Ge, 2.0000001, lambda a, b: a + b),
    "a - b >= 1.0000001": (V.Binary, lambda a, b: a - b, Cmp.Ge, 1.0000001, lambda a, b: b - a),
}


@pytest.mark.parametrize("case", list(NEAR_THE_RIGHT_SIDE))
def test_constraints_met_within_the_tolerance_keep_their_optimum(case):
    m = with_constraint(*NEAR_THE_RIGHT_SIDE[case])
    best = minimum(m)
    # Weight enough that a penalty of 0.3a == 0.3 at a = 0 (0.09 times it) outweighs the objective.
    manager = PM([_ov.PyToUnconstrainedBinaryPipeline(100.0)])
    out = manager.run(m)
    qubo = _ov.PyQuboTranslator.from_ov(out.model)
    X, energies = bf.qubo_energies(qubo)
    rows = [dict(zip(qubo.variable_names, map(int, x))) for x, e in zip(X, energies)
            if e <= energies.min() + 1e-9]
    samples = _ov.PySolution.from_dicts(rows, out.model.environment, None, None, None, None,
                                        None, None)
    back = m.evaluate(manager.backwards(samples, out))
    assert [r.feasible for r in back] == [True] * len(back)
    assert back.obj_values.tolist() == pytest.approx([best] * len(back))


def test_a_left_side_taking_fractions_meets_its_right_side_within_the_tolerance():
    # Passes the infeasibility check; le-to-eq then refuses it as it refuses every left side that
    # takes fractions, which no integer slack can equal.
    m = tm.empty()
    s = m.add_variable("s", V.Spin)
    m.objective = 1.0 * s
    m.add_constraint(-3e-9 * s <= -3.0000000262e-9, "c")
    PM([_ov.PyCheckInfeasibleConstraintsAnalysis()]).run(m)
    with pytest.raises(_ov.PyTransformError, match="constraint 'c' has the coefficient "
                       "0.000000006 on 'b_s', which is not a whole number"):
        PM([_ov.PyToUnconstrainedBinaryPipeline(10.0)]).run(m)


# ---- how deep steps may nest ----

NESTED_TOO_DEEP = "transformation error: pass steps nest deeper than 100 levels"


def chain(depth):
    """`depth` pipelines, each holding the next; the innermost holds the max-bias analysis."""
    p = _ov.PyPipeline("p1", [_ov.PyMaxBiasAnalysis()])
    for i in range(2, depth + 1):
        p = _ov.PyPipeline(f"p{i}", [p])
    return p


def condition(model, ctx):
    return True


class Planning(_ov.PyControlFlowPass):
    def __init__(self, steps):
        self.steps = steps

    def name(self):
        return "planning"

    def requires(self):
        return []

    def provides(self):
        return []

    def invalidates(self):
        return []

    def _run(self, model, ctx):
        return _ov.PyControlFlowPlan("plan", self.steps)


def test_deepest_pipeline_runs_and_its_record_reads_back():
    deepest = chain(99)
    text = str(_ov.PyPassManager([deepest]))
    assert text.splitlines()[-1] == " " * 198 + "\U0001F50E max-bias"
    out = _ov.PyPassManager([deepest]).run(tm.spins())
    record = _ov.PyTransformationRecord.decode(out.record.encode())
    assert record.find("p1", True).record.entries[0].pass_name == "max-bias"
    assert record.backward(_ov.PySolution.from_random(2, 1, out.model.environment, None, None,
                                                      None)).samples.tolist()


@pytest.mark.parametrize(
    "build",
    [
        lambda: _ov.PyPipeline("q", [chain(99)]),
        lambda: _ov.PyPipeline("q", []).add(chain(99)),
        lambda: _ov.PyIfElsePass(condition, [chain(99)], [], "ie"),
        lambda: _ov.PyIfElsePass(condition, [], [_ov.PyPipeline("q", [chain(98)])], "ie"),
        lambda: _ov.PyPipeline("q", [_ov.PyIfElsePass(condition, [chain(98)], [], "ie")]),
        lambda: _ov.PyControlFlowPlan("plan", [chain(99)]),
    ],
)
def test_nesting_past_the_limit_is_refused_where_it_is_built(build):
    with pytest.raises(_ov.PyTransformError) as info:
        build()
    assert str(info.value) == NESTED_TOO_DEEP
    _ov.PyPassManager([_ov.PyIfElsePass(condition, [chain(98)], [], "ie")]).run(tm.spins())


def test_plans_nesting_past_the_limit_stop_the_run():
    planning = Planning([chain(98)])
    _ov.PyPassManager([planning]).run(tm.spins())
    with pytest.raises(_ov.PyTransformError) as info:
        _ov.PyPassManager([_ov.PyMaxBiasAnalysis(), _ov.PyPipeline("p", [planning])]).run(tm.spins())
    assert str(info.value) == NESTED_TOO_DEEP
    assert [str(e) for e in info.value.record.entries][0] == "AnalysisEntry(max-bias)"


# ---- pipelines that hold one pipeline many times ----

TEXT_TOO_LONG = "formatting failed: the step text takes more than 67108864 bytes to write"


def doubled(depth, first):
    """Pipelines each holding the one before twice: 2**depth places for `first`."""
    p = P("p0", [first])
    for i in range(1, depth + 1):
        p = P(f"p{i}", [p, p])
    return p


class Counting(_ov.PyAnalysisPass):
    """Counts its runs and raises `stop` at run number `at`."""

    def __init__(self, at=None, stop=None):
        self.runs, self.at, self.stop = 0, at, stop

    def name(self):
        return "counting"

    def requires(self):
        return []

    def provides(self):
        return "mine::count"

    def _run(self, model, ctx):
        self.runs += 1
        if self.runs == self.at:
            raise self.stop
        return self.runs


def test_shared_pipelines_are_declared_and_validated_at_once():
    p = doubled(40, _ov.PyMaxBiasAnalysis())
    assert (p.requires(), p.provides(), p.invalidates()) == ([], ["orvela::max-bias"], [])
    ie = _ov.PyIfElsePass(condition, [p], [], "ie")
    assert (ie.requires(), ie.provides()) == ([], ["orvela::max-bias"])
    needs = doubled(40, _ov.PyLeToEqConstraintsPass())
    assert needs.requires() == ["orvela::min-value-for-constraint"]
    with pytest.raises(_ov.PyTransformError) as info:
        PM([needs]).run(tm.spins())
    assert str(info.value) == ("transformation error: transformation error: pass "
                               "'le-to-eq-constraints' requires 'orvela::min-value-for-constraint' "
                               "to be satisfied first")


def test_texts_of_shared_pipelines_stop_at_their_limit():
    p = doubled(40, _ov.PyMaxBiasAnalysis())
    for shown in [p, _ov.PyIfElsePass(condition, [p], [], "ie"), PM([p])]:
        with pytest.raises(_ov.PyOrvelaError) as info:
            str(shown)
        assert type(info.value) is _ov.PyOrvelaError and str(info.value) == TEXT_TOO_LONG
    assert str(doubled(2, _ov.PyMaxBiasAnalysis())).count(LENS) == 4


def test_shared_pipelines_run_at_every_place():
    counting = Counting()
    out = PM([doubled(5, counting)]).run(tm.spins())
    assert counting.runs == 32
    record, names = out.record, []
    while type(record.entries[0]) is _ov.PyPassEntry.Pipeline:
        assert len(record.entries) == (2 if names else 1)
        names.append(record.entries[0].name)
        record = record.entries[0].record
    assert names == [f"p{i}" for i in range(5, -1, -1)]
    assert [str(e) for e in record.entries] == ["AnalysisEntry(counting)"]


def test_a_run_of_shared_pipelines_stops_for_ctrl_c():
    # Validation reads each list once, so the run starts at once and stops at the first pass
    # that raises.
    stop = KeyboardInterrupt("ctrl-c")
    counting = Counting(at=1000, stop=stop)
    m = tm.spins()
    before = m.encode()
    with pytest.raises(KeyboardInterrupt) as info:
        PM([doubled(40, counting)]).run(m)
    assert info.value is stop and counting.runs == 1000
    assert m.encode() == before


@pytest.mark.parametrize("pipeline", [_ov.PyToBinaryMinimizationPipeline,
                                      lambda: _ov.PyToUnconstrainedBinaryPipeline(10.0)])
def test_ready_made_pipelines_refuse_inverted_twins_at_their_first_step(pipeline):
    m = tm.empty()
    a, b = m.add_variable("a", V.Binary), m.add_variable("b", V.Binary)
    m.set_objective(3 * a + 3 * ~a - 1 * b)
    with pytest.raises(_ov.PyTransformError) as info:
        PM(pipeline()).run(m)
    assert str(info.value).endswith(
        "  vtypes is 'Binary | InvertedBinary', expected 'Binary | Spin | Integer'\n")
    assert info.value.record.entries[0].record.entries == []
    # The model's own specification leaves the twin out, as before.
    assert "vtype=Binary," in str(m.get_specs())
    out = PM([_ov.PyReduceInvertedBinaryPass(), pipeline()]).run(m)
    assert str(out.model.objective) == "-b + 3"
