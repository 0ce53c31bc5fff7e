"""The pass manager: construction from pass objects, runs on deep copies, their output, and the
errors of failed runs with the record of the steps done."""

import pytest

from orvela import _ov
from helpers import Holder
import transform_models as tm

V = _ov.PyVtype
Min, Max = tm.Min, tm.Max
PM = _ov.PyPassManager


def entry_texts(record):
    return [str(e) for e in record.entries]


def test_class_surface():
    assert PM.__text_signature__ == "(passes)" and PM.__doc__ == ""
    for name, signature in [("add", "($self, pass)"), ("run", "($self, model)")]:
        assert getattr(PM, name).__text_signature__ == signature
    with pytest.raises(TypeError):
        type("Sub", (PM,), {})
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'passes'"):
        PM()
    out = PM(None).run(tm.spins())
    cls = type(out)
    assert cls is _ov.PyTransformationOutput and cls.__doc__ is None
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


@pytest.mark.parametrize("passes", [None, [], ()])
def test_empty_manager(passes):
    pm = PM(passes)
    assert str(pm) == repr(pm) == "PassManager\n"
    m = tm.integers()
    out = pm.run(m)
    assert out.record.entries == [] and out.model.equal_contents(m)
    with pytest.raises(_ov.PyTransformError):
        out.context.require_analysis("orvela::max-bias")


def test_pass_forms():
    single = PM(_ov.PyMaxBiasAnalysis())
    listed = PM([_ov.PyMaxBiasAnalysis()])
    assert str(single) == str(listed) == "PassManager\n\U0001F50E max-bias"
    both = PM((_ov.PyMaxBiasAnalysis(), _ov.PyEqualityConstraintsToQuadraticPenaltyPass(2.0)))
    assert str(both) == ("PassManager\n\U0001F50E max-bias\n"
                         "\u2699\ufe0f equality-constraints-to-quadratic-penalty")
    pm = PM(None)
    pm.add(_ov.PySpecsAnalysis())
    pm.add(**{"pass": _ov.PyGeToLeConstraintsPass()})  # "pass" by keyword
    assert str(pm) == "PassManager\n\U0001F50E specs\n\u2699\ufe0f ge-to-le-constraints"


class OddModule:
    pass


OddModule.__module__ = 5


@pytest.mark.parametrize(
    "value, module, name",
    [
        ("abc", "builtins", "str"),
        ((p for p in []), "builtins", "generator"),
        ({"a": 1}, "builtins", "dict"),
        (42, "builtins", "int"),
        (_ov.PySpecsAnalysis, "builtins", "type"),
        (OddModule(), "<unknown>", "OddModule"),
    ],
)
def test_objects_that_are_no_pass(value, module, name):
    message = (f"Invalid pass object of type '{module}.{name}'. Expected \n"
               "Pass/AnalysisPass/TransformationPass/ControlFlowPass.")
    for make in [lambda: PM(value), lambda: PM([_ov.PySpecsAnalysis(), value]),
                 lambda: PM(None).add(value)]:
        with pytest.raises(TypeError) as info:
            make()
        assert str(info.value) == message
        assert getattr(info.value, "__notes__", None) is None
    with pytest.raises(TypeError, match="'builtins.list'"):
        PM(None).add([_ov.PyGeToLeConstraintsPass()])
    with pytest.raises(TypeError, match="'builtins.NoneType'"):
        PM(None).add(None)
    with pytest.raises(TypeError, match="'builtins.list'"):
        PM([[_ov.PyGeToLeConstraintsPass()]])


def test_subclass_of_a_builtin_pass_is_the_builtin():
    class Mine(_ov.PyChangeSensePass):
        def name(self):
            raise AssertionError("never called")

    pm = PM([Mine(Min)])
    assert str(pm) == "PassManager\n\u2699\ufe0f change-sense"
    assert entry_texts(pm.run(tm.integers()).record) == ["TransformEntry(change-sense)"]


def test_run():
    pm = PM([_ov.PySpecsAnalysis(), _ov.PyChangeSensePass(Min), _ov.PyBinarySpinPass(V.Binary),
             _ov.PyIntegerToBinaryPass(), _ov.PyMaxBiasAnalysis()])
    m = tm.integers()
    before = str(m)
    out = pm.run(model=m)
    assert str(m) == before
    assert entry_texts(out.record) == [
        "AnalysisEntry(specs)", "TransformEntry(change-sense)", "TransformEntry(binary-spin)",
        "TransformEntry(integer-to-binary)", "AnalysisEntry(max-bias)"]
    assert [e.pass_id for e in out.record.entries if hasattr(e, "pass_id")] == [
        "orvela::change-sense", "orvela::binary-spin", "orvela::integer-to-binary"]
    assert out.model.sense is Min
    assert {v.name for v in out.model.variables()} == {"b", "x_z", "i_b0", "i_b1"}
    # The run's own environment: the caller's keeps its variables and nothing else.
    assert [v.name for v in m.environment.variables()] == ["i", "b", "z"]
    bias = out.context.require_analysis("orvela::max-bias")
    assert type(bias) is _ov.PyMaxBias and bias.val == 3.0
    assert out.context.require_analysis("orvela::max-bias") is not bias
    # change-sense invalidated the specs stored before it.
    with pytest.raises(_ov.PyTransformError, match="missing analysis pass 'orvela::specs'"):
        out.context.require_analysis("orvela::specs")


def test_output_hands_out_copies():
    out = PM([_ov.PyMaxBiasAnalysis()]).run(tm.spins())
    a, b = out.model, out.model
    assert a is not b and a.environment == b.environment
    a.name = "changed"
    assert out.model.name == "m"
    assert out.record is not out.record and out.context is not out.context


def test_output_model_has_its_own_environment():
    m = tm.spins()
    out = PM(None).run(m)
    assert out.model.environment != m.environment
    with pytest.raises(_ov.PyDifferentEnvsError):
        out.model.objective + m.get_variable("s")
    out.model.add_variable("new", V.Binary)
    with pytest.raises(_ov.PyVariableNotExistingError):
        m.get_variable("new")
    again = PM(None).run(m)
    assert again.model.equal_contents(out.model) is False  # "new" was added to the first
    assert PM(None).run(m).model.environment != again.model.environment


def test_context_results():
    specs = _ov.PyModelSpecs(None, None, None, None, None, None)
    out = PM([_ov.PyCheckModelSpecsAnalysis(specs), _ov.PyCheckInfeasibleConstraintsAnalysis(),
              _ov.PyMinValueForConstraintAnalysis(), _ov.PySpecsAnalysis()]).run(tm.constrained())
    ctx = out.context
    assert ctx.require_analysis("orvela::check-specs") is None
    assert ctx.require_analysis("orvela::min-value-for-constraint").vals == {
        "eq": 0.0, "le": 0.0, "ge": 0.0}
    assert str(ctx.require_analysis("orvela::specs")) == str(tm.constrained().get_specs())
    with pytest.raises(_ov.PyTransformError, match="missing analysis pass"):
        ctx.require_analysis("orvela::check-infeasibile-constraints")
    back = _ov.PyPassContext._from_capsule(ctx._to_capsule())
    assert back.require_analysis("orvela::check-specs") is None


def test_validation_failure():
    pm = PM([_ov.PyGeToLeConstraintsPass(), _ov.PyEqualityConstraintsToQuadraticPenaltyPass(1.0)])
    m = tm.constrained()
    with pytest.raises(_ov.PyTransformError) as info:
        pm.run(m)
    assert str(info.value).endswith(
        "pass 'equality-constraints-to-quadratic-penalty' requires 'orvela::max-bias' to be "
        "satisfied first")
    assert not hasattr(info.value, "record")
    # The same step after the analysis validates.
    pm2 = PM([_ov.PyMaxBiasAnalysis(), _ov.PyGeToLeConstraintsPass(), _ov.PyLeToEqConstraintsPass()])
    with pytest.raises(_ov.PyTransformError, match="requires 'orvela::min-value-for-constraint'"):
        pm2.run(m)


def test_failed_step_carries_the_record_so_far():
    pm = PM([_ov.PySpecsAnalysis(), _ov.PyChangeSensePass(Min), _ov.PyBinarySpinPass(V.Integer),
             _ov.PyMaxBiasAnalysis()])
    m = tm.integers()
    before = str(m)
    with pytest.raises(_ov.PyTransformError) as info:
        pm.run(m)
    assert "BinarySpinPass: unsupported target vtype 'Integer'" in str(info.value)
    record = info.value.record
    assert type(record) is _ov.PyTransformationRecord
    assert entry_texts(record) == ["AnalysisEntry(specs)", "TransformEntry(change-sense)"]
    assert str(m) == before and str(pm).count("\n") == 4


def test_infeasible_step_carries_the_record_so_far():
    m = tm.constrained()
    m.add_constraint(m.get_variable("x") + m.get_variable("y") >= 3, "high")
    with pytest.raises(_ov.PyModelInfeasibleError) as info:
        PM([_ov.PyMaxBiasAnalysis(), _ov.PyCheckInfeasibleConstraintsAnalysis()]).run(m)
    assert str(info.value) == ("model is infeasible at check-infeasibile-constraints: constraint "
                               "'high' is infeasible: LHS range cannot satisfy '>= 3'")
    assert entry_texts(info.value.record) == ["AnalysisEntry(max-bias)"]


@pytest.mark.parametrize("model", ["holder", None, 3])
def test_run_takes_a_model_object(model):
    m = tm.spins()
    with pytest.raises(TypeError) as info:
        PM(None).run(Holder(_m=m) if model == "holder" else model)
    assert info.value.__notes__ == ["while processing 'model'"]
    assert "is not an instance of 'PyModel'" in str(info.value)


# ---- backwards ----

def solution_of(model, *samples):
    return _ov.PySolution.from_dicts(list(samples), None, model, None, None, None, None, None)


def test_backwards_maps_through_the_whole_record():
    m = tm.integers(Max)
    pm = PM([_ov.PyToBinaryMinimizationPipeline(), _ov.PyMaxBiasAnalysis()])
    out = pm.run(m)
    sol = solution_of(out.model, {"b": 1, "b_z": 0, "i_b0": 1, "i_b1": 1})
    assert list(sol.obj_values) == [-6.0]
    before = sol.samples.tolist()
    back = PM(None).backwards(sol, out)
    assert type(back) is _ov.PySolution and back.sense is Max
    assert dict(zip(back.variable_names, back.samples.tolist()[0])) == {"b": 1, "i": 4, "z": 1}
    # The rewritten model's objective values come back as raw energies.
    assert list(back.raw_energies) == [-6.0] and back.obj_values is None
    assert sol.samples.tolist() == before and sol.sense is Min
    assert pm.backwards(solution=sol, ir=out) == back
    assert out.record.backward(sol) == back


def test_backwards_arguments():
    out = PM(None).run(tm.spins())
    sol = solution_of(tm.spins(), {"s": 1, "t": 1})
    with pytest.raises(TypeError) as info:
        PM(None).backwards(sol, out.record)
    assert str(info.value) == ("'PyTransformationRecord' object is not an instance of "
                               "'PyTransformationOutput'")
    assert info.value.__notes__ == ["while processing 'ir'"]
    with pytest.raises(TypeError) as info:
        PM(None).backwards(Holder(_s=sol), out)
    assert info.value.__notes__ == ["while processing 'solution'"]
    assert PM.backwards.__text_signature__ == "($self, solution, ir)"
    back = PM(None).backwards(sol, out)
    assert back.samples.tolist() == sol.samples.tolist()
    assert list(back.raw_energies) == list(sol.obj_values)


def test_backwards_failure_has_no_record():
    out = PM(_ov.PyIntegerToBinaryPass()).run(tm.integers())
    sol = solution_of(tm.integers(), {"i": 1, "b": 0, "z": 1})
    with pytest.raises(_ov.PyTransformError) as info:
        PM(None).backwards(sol, out)
    assert str(info.value) == ("transformation error: backward 'orvela::integer-to-binary' failed: "
                               "No entry for variable 'i_b0' in solution.")
    assert not hasattr(info.value, "record")


def test_runs_twice_equal_content_other_environments():
    pm = PM([_ov.PyChangeSensePass(Min), _ov.PyBinarySpinPass(V.Binary)])
    a, b = pm.run(tm.spins()), pm.run(tm.spins())
    assert str(a.model) == str(b.model) and a.model.environment != b.model.environment


def test_manager_is_read_only_while_it_runs():
    seen = []

    class Touches(_ov.PyAnalysisPass):
        def name(self):
            return "touches"

        def requires(self):
            return []

        def provides(self):
            return "mine::touched"

        def _run(self, model, ctx):
            seen.append(str(pm))
            pm.add(_ov.PySpecsAnalysis())

    pm = PM(Touches())
    with pytest.raises(_ov.PyTransformError) as info:
        pm.run(tm.spins())
    assert seen == ["PassManager\n\U0001F50E touches"]
    assert type(info.value.__cause__) is RuntimeError
    assert str(info.value.__cause__) == "Already borrowed"
    assert str(pm) == "PassManager\n\U0001F50E touches"
