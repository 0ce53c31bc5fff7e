"""The built-in transformation classes: identity, parameters, and direct runs on copies."""

import pytest

from orvela import _ov
from helpers import Holder
import brute_force as bf
import transform_models as tm

V = _ov.PyVtype
Min, Max = tm.Min, tm.Max
GEAR = "\u2699\ufe0f "

PASSES = [
    (lambda: _ov.PyBinarySpinPass(V.Binary), _ov.PyBinarySpinPass, "binary-spin",
     "(vtype, prefix=None)", [], []),
    (lambda: _ov.PyChangeSensePass(Min), _ov.PyChangeSensePass, "change-sense", "(sense)", [],
     ["orvela::specs"]),
    (lambda: _ov.PyEqualityConstraintsToQuadraticPenaltyPass(1.5),
     _ov.PyEqualityConstraintsToQuadraticPenaltyPass, "equality-constraints-to-quadratic-penalty",
     "(penalty_scaling)", ["orvela::max-bias"], []),
    (_ov.PyGeToLeConstraintsPass, _ov.PyGeToLeConstraintsPass, "ge-to-le-constraints", "()", [], []),
    (_ov.PyIntegerToBinaryPass, _ov.PyIntegerToBinaryPass, "integer-to-binary", "()", [], []),
    (_ov.PyLeToEqConstraintsPass, _ov.PyLeToEqConstraintsPass, "le-to-eq-constraints", "()",
     ["orvela::min-value-for-constraint"], []),
    (_ov.PyReduceInvertedBinaryPass, _ov.PyReduceInvertedBinaryPass, "reduce-inverted-binary", "()",
     [], []),
]


@pytest.mark.parametrize("make, cls, name, signature, requires, invalidates", PASSES)
def test_identity(make, cls, name, signature, requires, invalidates):
    p = make()
    assert cls.__text_signature__ == signature
    assert cls.forward.__text_signature__ == "($self, model, ctx)"
    assert cls.name.__text_signature__ == "($self)"
    assert p.name() == name and str(p) == GEAR + name
    first = p.requires()
    assert first == requires and p.invalidates() == invalidates
    first.append("x")
    assert p.requires() == requires and p.requires() is not p.requires()
    assert not hasattr(p, "id")
    if signature == "()":
        with pytest.raises(TypeError):
            cls(1)
    # A Python subclass is the built-in pass: its overrides do not change the text.
    sub = type("Sub", (cls,), {"name": lambda self: "mine"})
    assert str(sub.__new__(sub, *{"(vtype, prefix=None)": (V.Spin,), "(sense)": (Max,),
                                  "(penalty_scaling)": (1,)}.get(signature, ()))) == GEAR + name


def test_parameters():
    assert _ov.PyBinarySpinPass(V.Binary).prefix is None
    p = _ov.PyBinarySpinPass(V.Spin, "z")
    assert (p.prefix, p.vtype) == ("z", V.Spin) and p.vtype is V.Spin
    assert _ov.PyBinarySpinPass(vtype=V.Integer, prefix="").prefix == ""
    assert _ov.PyBinarySpinPass(V.Spin, None).prefix is None
    assert _ov.PyChangeSensePass(Max).sense is Max
    e = _ov.PyEqualityConstraintsToQuadraticPenaltyPass(2)
    assert e.penalty_scaling == 2.0 and type(e.penalty_scaling) is float
    nan = _ov.PyEqualityConstraintsToQuadraticPenaltyPass(float("nan")).penalty_scaling
    assert nan != nan
    assert _ov.PyEqualityConstraintsToQuadraticPenaltyPass(-1e300).penalty_scaling == -1e300


@pytest.mark.parametrize(
    "make, note, message",
    [
        (lambda: _ov.PyBinarySpinPass(3), "vtype", "'int' object is not an instance of 'PyVtype'"),
        (lambda: _ov.PyBinarySpinPass(V.Spin, 5), "prefix", "'int' object is not an instance of 'str'"),
        (lambda: _ov.PyChangeSensePass(0), "sense", "'int' object is not an instance of 'PySense'"),
        (lambda: _ov.PyEqualityConstraintsToQuadraticPenaltyPass("2"), "penalty_scaling",
         "must be real number, not str"),
    ],
)
def test_constructor_errors(make, note, message):
    with pytest.raises(TypeError) as info:
        make()
    assert str(info.value) == message and info.value.__notes__ == [f"while processing '{note}'"]
    with pytest.raises(TypeError, match="missing 1 required positional argument"):
        _ov.PyEqualityConstraintsToQuadraticPenaltyPass()


def test_binary_spin_forward():
    m = tm.spins()
    before = str(m)
    out, a = _ov.PyBinarySpinPass(V.Binary).forward(m, _ov.PyPassContext())
    assert type(out) is _ov.PyModel and type(a).__name__ == "PyBinarySpinPassArtifact"
    assert (a.old_vtype, a.new_vtype) == (V.Spin, V.Binary)
    assert a.map == {"s": "x_s", "t": "x_t"}
    assert {v.name for v in out.variables()} == set(a.map.values())
    # s*t + 2s with s = 1 - 2x_s, t = 1 - 2x_t.
    assert tm.objective_terms(out) == {("x_s", "x_t"): 4.0, ("x_s",): -6.0, ("x_t",): -2.0, (): 3.0}
    assert str(m) == before
    out, a = _ov.PyBinarySpinPass(V.Spin, "q").forward(out, _ov.PyPassContext())
    assert a.map == {"x_s": "q_x_s", "x_t": "q_x_t"} and a.old_vtype is V.Binary


def test_forward_leaves_the_caller_alone():
    m = tm.spins()
    env_before = [v.name for v in m.environment.variables()]
    ctx = _ov.PyPassContext()
    out, _ = _ov.PyBinarySpinPass(V.Binary).forward(m, ctx)
    # The run had a copy of the environment: nothing was added to or removed from the caller's.
    assert [v.name for v in m.environment.variables()] == env_before
    assert out.environment != m.environment
    with pytest.raises(_ov.PyDifferentEnvsError):
        out.objective + m.get_variable("s")
    with pytest.raises(_ov.PyTransformError):
        ctx.require_analysis("orvela::specs")


def test_failed_forward_changes_nothing():
    m = tm.empty()
    m.add_variable("i", V.Integer, 0, 3)
    m.add_variable("j", V.Integer, 0, None)
    m.set_objective(m.get_variable("i") + m.get_variable("j"))
    before = str(m)
    with pytest.raises(_ov.PyTransformError) as info:
        _ov.PyIntegerToBinaryPass().forward(m, _ov.PyPassContext())
    assert "Integer variable 'j' cannot be unbounded at upper for this pass." in str(info.value)
    # The first variable was already replaced in the run's copy, never in the caller's model.
    assert str(m) == before
    assert [v.name for v in m.environment.variables()] == ["i", "j"]


def test_change_sense_forward():
    m = tm.integers(Max)
    out, a = _ov.PyChangeSensePass(Min).forward(m, _ov.PyPassContext())
    assert a.did_change is True and out.sense is Min and m.sense is Max
    assert tm.objective_terms(out) == {("i",): -1.0, ("b",): -3.0, ("z",): 1.0}
    out, a = _ov.PyChangeSensePass(Max).forward(m, _ov.PyPassContext())
    assert a.did_change is False and tm.objective_terms(out) == tm.objective_terms(m)


def test_integer_to_binary_forward():
    out, a = _ov.PyIntegerToBinaryPass().forward(tm.integers(), _ov.PyPassContext())
    assert type(a).__name__ == "PyArtifact"
    assert a.varmap == {"i": {"i_b0": 1, "i_b1": 2}} and a.offsetmap == {"i": 1}
    assert {v.name for v in out.variables()} == {"b", "z", "i_b0", "i_b1"}


def test_constraint_passes_forward():
    m = tm.constrained()
    out, a = _ov.PyGeToLeConstraintsPass().forward(m, _ov.PyPassContext())
    assert a.serialize() == b"" and type(a).__name__ == "PyArtifact"
    assert str(out.constraints["ge"]) == str(-1 * m.constraints["ge"].lhs <= -1)
    with pytest.raises(_ov.PyTransformError) as info:
        _ov.PyLeToEqConstraintsPass().forward(out, _ov.PyPassContext())
    assert str(info.value) == (
        "transformation error: missing analysis pass 'orvela::min-value-for-constraint'")
    with pytest.raises(_ov.PyTransformError) as info:
        _ov.PyEqualityConstraintsToQuadraticPenaltyPass(1.0).forward(out, _ov.PyPassContext())
    assert str(info.value) == "transformation error: missing analysis pass 'orvela::max-bias'"


@pytest.mark.parametrize("comparator, rhs, shown", [
    (_ov.PyComparator.Le, 1.5, "1.5"), (_ov.PyComparator.Ge, 0.5, "-0.5")])
def test_le_to_eq_names_a_right_side_no_integer_slack_can_reach(comparator, rhs, shown):
    m = tm.empty()
    a, b = m.add_variable("a", V.Binary), m.add_variable("b", V.Binary)
    m.add_constraint(_ov.PyConstraint(a + b, rhs, comparator), "c")
    steps = [_ov.PyGeToLeConstraintsPass(), _ov.PyMinValueForConstraintAnalysis(),
             _ov.PyLeToEqConstraintsPass()]
    with pytest.raises(_ov.PyTransformError) as info:
        _ov.PyPassManager(steps).run(m)
    assert str(info.value) == (
        "transformation error: transformation 'le-to-eq-constraints' failed: constraint 'c' has "
        f"the right side {shown}, which is not a whole number: the upper bound of its integer "
        "slack variable must be whole")


class Negated(_ov.PyTransformationPass):
    """A ge-to-le of its own for the constraint c, as a user may write one."""

    def name(self):
        return "negated"

    def requires(self):
        return []

    def invalidates(self):
        return []

    def _forward(self, model, ctx):
        c = model.constraints["c"]
        model.constraints["c"] = _ov.PyConstraint(-1 * c.lhs, -c.rhs, _ov.PyComparator.Le)
        return model, Artifact()

    @staticmethod
    def _backward(artifact, solution):
        return solution


class Artifact:
    def serialize(self):
        return b""

    @classmethod
    def deserialize(cls, data):
        return cls()


def one_integer():
    # i in [1, 3]: min i subject to i <= 3.
    m = tm.empty()
    i = m.add_variable("i", V.Integer, 1, 3)
    m.set_objective(1 * i)
    m.add_constraint(i <= 3, "c")
    return m


def one_spin():
    # min s subject to s <= 1.
    m = tm.empty()
    s = m.add_variable("s", V.Spin)
    m.set_objective(1 * s)
    m.add_constraint(s <= 1, "c")
    return m


def integer_at_least():
    # i in [-1, 3]: min -i subject to i >= -1.
    m = tm.empty()
    i = m.add_variable("i", V.Integer, -1, 3)
    m.set_objective(-1 * i)
    m.add_constraint(i >= -1, "c")
    return m


def binaries_at_least():
    # min -a - b subject to a + b >= 1.
    m = tm.empty()
    a, b = m.add_variable("a", V.Binary), m.add_variable("b", V.Binary)
    m.set_objective(-1 * a - b)
    m.add_constraint(a + b >= 1, "c")
    return m


@pytest.mark.parametrize("build, rewrite, slack, point, best", [
    (one_integer, _ov.PyIntegerToBinaryPass, (1, 3), ({"i_b0": 0, "i_b1": 0, "slack_c": 1},
                                                      {"i": 1}), 1),
    (one_spin, lambda: _ov.PyBinarySpinPass(V.Binary), (-1, 1),
     ({"x_s": 1, "slack_c": -1}, {"s": -1}), -1),
    (integer_at_least, _ov.PyGeToLeConstraintsPass, (-3, 1), ({"i": 3, "slack_c": -3}, {"i": 3}),
     -3),
    (binaries_at_least, _ov.PyGeToLeConstraintsPass, (-2, -1),
     ({"a": 1, "b": 1, "slack_c": -2}, {"a": 1, "b": 1}), -2),
    (binaries_at_least, Negated, (-2, -1), ({"a": 1, "b": 1, "slack_c": -2}, {"a": 1, "b": 1}),
     -2),
], ids=["integer-to-binary", "binary-spin", "ge-to-le", "ge-to-le, an empty range before",
        "a Python-defined pass"])
def test_le_to_eq_bounds_a_slack_by_the_left_side_a_rewrite_left(build, rewrite, slack, point,
                                                                   best):
    # The analysis runs before the rewrite: le-to-eq reads the smallest value of the left side
    # the rewrite left, not the one the analysis measured.
    m = build()
    manager = _ov.PyPassManager([_ov.PyMinValueForConstraintAnalysis(), rewrite(),
                                 _ov.PyLeToEqConstraintsPass()])
    out = manager.run(m)
    bounds = {v.name: v.bounds for v in out.model.environment.variables()}["slack_c"]
    assert (bounds.lower, bounds.upper) == slack
    fresh = _ov.PyPassManager([rewrite(), _ov.PyMinValueForConstraintAnalysis(),
                               _ov.PyLeToEqConstraintsPass()]).run(m)
    assert str(out.model) == str(fresh.model)
    # The optimum, which the old bound cut away: feasible, and mapped back to the original's.
    output_point, original_point = point
    done = out.model.evaluate(solution_of(out.model, output_point))
    assert [r.feasible for r in done] == [True]
    back = m.evaluate(manager.backwards(done, out))
    assert dict(zip(back.variable_names, back.samples.tolist()[0])) == original_point
    assert [r.feasible for r in back] == [True] and back.obj_values.tolist() == [best]


def spin_row(lhs, rhs):
    """min -s - 2t over spins s and t subject to c: lhs(s, t) <= rhs."""
    m = tm.empty()
    s, t = m.add_variable("s", V.Spin), m.add_variable("t", V.Spin)
    m.set_objective(-1 * s - 2 * t)
    m.add_constraint(lhs(s, t) <= rhs, "c")
    return m


def optimum_mapped_back(m, steps):
    """The best feasible assignments of the run's output, by enumeration, mapped back and
    evaluated on `m`: each sample by name with its objective and feasibility."""
    manager = _ov.PyPassManager(steps)
    out = manager.run(m)
    table = bf.Table(out.model, "output")
    best = table.obj[table.feasible].min()
    rows = [{n: int(v) for n, v in zip(table.names, x)}
            for x, o, f in zip(table.X, table.obj, table.feasible) if f and o <= best + 1e-9]
    back = m.evaluate(manager.backwards(solution_of(out.model, *rows), out))
    return sorted((tuple(zip(back.variable_names, r.sample)), r.obj_value, r.feasible)
                  for r in back)


# A row over spins is judged as written over binaries (s = 2 b - 1): 0.5 s + 0.5 t is
# b_s + b_t - 1, whole at every point, where 0.5 s is b_s - 0.5.
LE_TO_EQ = [_ov.PyMinValueForConstraintAnalysis, _ov.PyLeToEqConstraintsPass]


@pytest.mark.parametrize("lhs, rhs, refusal", [
    (lambda s, t: 0.5 * s + 0.5 * t, 0, None),
    (lambda s, t: 0.5 * s + 0.5 * t, 0.5,
     "constraint 'c' has the right side 0.5, which is not a whole number: the upper bound of its "
     "integer slack variable must be whole"),
    (lambda s, t: 0.5 * s, 0,
     "constraint 'c' has the coefficient 0.5 on the spin variable 's', which is 2 b - 1 over a "
     "binary b: its left side's constant over binaries, -0.5, is not a whole number, and an "
     "integer slack variable takes whole values only"),
], ids=["whole at every point", "right side not whole", "constant not whole"])
def test_le_to_eq_judges_a_row_over_spins_over_binaries(lhs, rhs, refusal):
    m = spin_row(lhs, rhs)
    steps = [make() for make in LE_TO_EQ]
    if refusal is not None:
        with pytest.raises(_ov.PyTransformError) as info:
            _ov.PyPassManager(steps).run(m)
        assert str(info.value) == (
            f"transformation error: transformation 'le-to-eq-constraints' failed: {refusal}")
        return
    out = _ov.PyPassManager(steps).run(m)
    assert str(out.model.constraints["c"]) == "0.5 s + 0.5 t - slack_c == 0"
    bounds = {v.name: v.bounds for v in out.model.environment.variables()}["slack_c"]
    assert (bounds.lower, bounds.upper) == (-1, 0)
    # The optimum of the output, mapped back, is the original's, as through binary-spin first.
    best = optimum_mapped_back(m, steps)
    assert best == [((("s", -1), ("t", 1)), -1.0, True)]
    through_binaries = [_ov.PyBinarySpinPass(V.Binary)] + [make() for make in LE_TO_EQ]
    assert optimum_mapped_back(m, through_binaries) == best


def test_reduce_inverted_forward():
    m = tm.empty()
    x = m.add_variable("x", V.Binary)
    m.set_objective(3 * ~x + x)
    out, a = _ov.PyReduceInvertedBinaryPass().forward(m, _ov.PyPassContext())
    assert type(a).__name__ == "PyReduceInvertedBinaryPassArtifact"
    assert tm.objective_terms(out) == {("x",): -2.0, (): 3.0}


def test_binary_spin_target_checked_when_run():
    p = _ov.PyBinarySpinPass(V.Integer)
    with pytest.raises(_ov.PyTransformError) as info:
        p.forward(tm.spins(), _ov.PyPassContext())
    assert "BinarySpinPass: unsupported target vtype 'Integer'" in str(info.value)


@pytest.mark.parametrize(
    "model, ctx, note, message",
    [
        ("holder", "ctx", "model", "'Holder' object is not an instance of 'PyModel'"),
        ("model", {}, "ctx", "'dict' object is not an instance of 'PyPassContext'"),
        (None, None, "model", "'None' is not an instance of 'PyModel'"),
    ],
)
def test_forward_arguments(model, ctx, note, message):
    m = tm.spins()
    args = {"model": m, "holder": Holder(_m=m), None: None}
    with pytest.raises(TypeError) as info:
        _ov.PyGeToLeConstraintsPass().forward(args[model], _ov.PyPassContext() if ctx == "ctx" else ctx)
    assert str(info.value) == message and info.value.__notes__ == [f"while processing '{note}'"]


def test_artifacts_round_trip_through_bytes():
    ctx = _ov.PyPassContext()
    artifacts = [
        _ov.PyBinarySpinPass(V.Binary).forward(tm.spins(), ctx)[1],
        _ov.PyChangeSensePass(Min).forward(tm.integers(), ctx)[1],
        _ov.PyIntegerToBinaryPass().forward(tm.integers(), ctx)[1],
        _ov.PyGeToLeConstraintsPass().forward(tm.constrained(), ctx)[1],
        _ov.PyReduceInvertedBinaryPass().forward(tm.spins(), ctx)[1],
    ]
    for a in artifacts:
        back = type(a).deserialize(a.serialize())
        for name in ["map", "old_vtype", "new_vtype", "did_change", "varmap", "offsetmap"]:
            if hasattr(a, name):
                assert getattr(back, name) == getattr(a, name)


# ---- backward ----

def solution_of(model, *samples):
    return _ov.PySolution.from_dicts(list(samples), None, model, None, None, None, None, None)


def test_backward_signatures():
    for _, cls, *_ in PASSES:
        assert cls.backward.__text_signature__ == "($cls, artifact, solution)"


def test_binary_spin_backward():
    out, a = _ov.PyBinarySpinPass(V.Binary).forward(tm.spins(), _ov.PyPassContext())
    sol = solution_of(out, {"x_s": 1, "x_t": 0}, {"x_s": 0, "x_t": 0})
    before = sol.samples.tolist()
    back = _ov.PyBinarySpinPass.backward(a, sol)
    assert type(back) is _ov.PySolution and back is not sol
    assert back.variable_names == ["s", "t"]
    assert sorted(back.samples.tolist()) == [[-1, 1], [1, 1]]
    assert sol.samples.tolist() == before and sol.variable_names == ["x_s", "x_t"]


def test_binary_spin_rewrites_an_inverted_twin_in_the_new_spin():
    # ~a = 1 - a = (1 + s)/2: the twin leaves with a, and nothing reads a removed variable.
    m = tm.empty()
    a = m.add_variable("a", V.Binary)
    m.set_objective(2 * a + 3 * ~a)
    out, artifact = _ov.PyBinarySpinPass(V.Spin).forward(m, _ov.PyPassContext())
    assert str(out.objective) == "0.5 s_a + 2.5"
    assert [v.name for v in out.environment.variables()] == ["s_a"]
    sol = solution_of(out, {"s_a": 1}, {"s_a": -1})
    assert sol.obj_values.tolist() == [3.0, 2.0]
    back = _ov.PyBinarySpinPass.backward(artifact, sol)
    assert back.samples.tolist() == [[0], [1]]
    assert m.evaluate(back).obj_values.tolist() == [3.0, 2.0]


@pytest.mark.parametrize("target, changed", [(Min, True), (Max, False)])
def test_change_sense_backward(target, changed):
    out, a = _ov.PyChangeSensePass(target).forward(tm.integers(Max), _ov.PyPassContext())
    assert a.did_change is changed
    sol = solution_of(out, {"i": 2, "b": 1, "z": -1})
    back = _ov.PyChangeSensePass.backward(artifact=a, solution=sol)
    assert back.sense is Max
    if changed:
        assert list(back.obj_values) == [-x for x in sol.obj_values]
    else:
        assert back == sol


def test_integer_to_binary_backward():
    out, a = _ov.PyIntegerToBinaryPass().forward(tm.integers(), _ov.PyPassContext())
    sol = solution_of(out, {"i_b0": 1, "i_b1": 1, "b": 0, "z": 1})
    back = _ov.PyIntegerToBinaryPass.backward(a, sol)
    assert dict(zip(back.variable_names, back.samples.tolist()[0])) == {"i": 4, "b": 0, "z": 1}
    partial = solution_of(tm.integers(), {"i": 1, "b": 0, "z": 1})
    with pytest.raises(_ov.PyTransformError) as info:
        _ov.PyIntegerToBinaryPass.backward(a, partial)
    assert "No entry for variable 'i_b0' in solution." in str(info.value)


def test_le_to_eq_backward():
    m = tm.constrained()
    ctx = _ov.PyPassManager(_ov.PyMinValueForConstraintAnalysis()).run(m).context
    out, a = _ov.PyLeToEqConstraintsPass().forward(m, ctx)
    assert a.slackvars == ["slack_le"]
    sol = solution_of(out, {"x": 1, "y": 0, "z": 0, "slack_le": 0})
    back = _ov.PyLeToEqConstraintsPass.backward(a, sol)
    assert back.variable_names == ["x", "y", "z"]


@pytest.mark.parametrize(
    "cls, make",
    [
        (_ov.PyGeToLeConstraintsPass, lambda: _ov.PyGeToLeConstraintsPass()),
        (_ov.PyReduceInvertedBinaryPass, lambda: _ov.PyReduceInvertedBinaryPass()),
    ],
)
def test_backward_without_mapping(cls, make):
    m = tm.constrained()
    _, a = make().forward(m, _ov.PyPassContext())
    sol = solution_of(m, {"x": 1, "y": 0, "z": 1})
    back = cls.backward(a, sol)
    assert back == sol and back is not sol
    back.sense = Min
    assert sol.sense is Max


def test_equality_penalty_backward_copies():
    pm = _ov.PyPassManager([_ov.PyMaxBiasAnalysis(), _ov.PyEqualityConstraintsToQuadraticPenaltyPass(1.0)])
    restored = pm.run(tm.empty()).record.entries[1].artifact.restore()
    m = tm.constrained()
    sol = solution_of(m, {"x": 1, "y": 0, "z": 1})
    assert _ov.PyEqualityConstraintsToQuadraticPenaltyPass.backward(restored, sol) == sol


def test_backward_arguments():
    _, spin = _ov.PyBinarySpinPass(V.Binary).forward(tm.spins(), _ov.PyPassContext())
    _, ge = _ov.PyGeToLeConstraintsPass().forward(tm.spins(), _ov.PyPassContext())
    sol = solution_of(tm.spins(), {"s": 1, "t": 1})
    with pytest.raises(TypeError) as info:
        _ov.PyGeToLeConstraintsPass.backward(spin, sol)
    assert str(info.value) == "'PyBinarySpinPassArtifact' object is not an instance of 'PyArtifact'"
    assert info.value.__notes__ == ["while processing 'artifact'"]
    with pytest.raises(TypeError) as info:
        _ov.PyBinarySpinPass.backward(ge, None)
    assert info.value.__notes__ == ["while processing 'artifact'"]
    with pytest.raises(TypeError) as info:
        _ov.PyGeToLeConstraintsPass.backward(ge, Holder(_s=sol))
    assert str(info.value) == "'Holder' object is not an instance of 'PySolution'"
    assert info.value.__notes__ == ["while processing 'solution'"]


def test_backward_refuses_artifacts_no_pass_makes():
    import record_bytes as rb

    _, spin = _ov.PyBinarySpinPass(V.Binary).forward(tm.spins(), _ov.PyPassContext())
    odd = type(spin).deserialize(rb._field(1, "s") + rb._field(2, "x_s") + rb._field(3, "Integer")
                                 + rb._field(4, "Binary"))
    env = _ov.PyEnvironment()
    _ov.PyVariable("x_s", V.Binary, env=env)
    _ov.PyVariable("i_b0", V.Binary, env=env)
    sol = _ov.PySolution.from_dicts([{"x_s": 1, "i_b0": 1}], env, None, None, None, None, None, None)
    with pytest.raises(_ov.PyTransformError, match="unsupported old vtype 'Integer'"):
        _ov.PyBinarySpinPass.backward(odd, sol)
    _, ints = _ov.PyIntegerToBinaryPass().forward(tm.integers(), _ov.PyPassContext())
    no_offset = type(ints).deserialize(rb._field(1, "i") + rb._field(2, rb._field(1, "i_b0")
                                                                     + rb._field(2, b"\x01")))
    assert no_offset.offsetmap == {}
    with pytest.raises(_ov.PyTransformError, match="No offset for variable 'i' in artifact."):
        _ov.PyIntegerToBinaryPass.backward(no_offset, sol)
