"""The if-else pass and the control-flow plan: branches, the Python condition, direct runs and
runs under a pass manager."""

import re

import pytest

from orvela import _ov
import transform_models as tm

IE, Plan = _ov.PyIfElsePass, _ov.PyControlFlowPlan
LENS = "\U0001F50E "


def yes(model, ctx):
    return True


def no(model, ctx):
    return False


def test_class_surfaces():
    assert IE.__text_signature__ == "(condition, then, otherwise, name)"
    assert Plan.__text_signature__ == "(name, steps)"
    for name in ["name", "requires", "provides", "invalidates"]:
        assert getattr(IE, name).__text_signature__ == "($self)"
    assert IE.run.__text_signature__ == "($self, model, ctx)"
    type("Sub", (IE,), {})
    with pytest.raises(TypeError):
        type("Sub", (Plan,), {})
    assert not hasattr(Plan("p", []), "steps")


def test_default_names():
    a, b = IE(yes, [], [], None), IE(yes, [], [], None)
    assert re.fullmatch(r"if-else-[A-Za-z0-9]{10}", a.name())
    assert a.name() == a.name() and a.name() != b.name()
    assert IE(yes, [], [], "").name() == ""


def test_declared_ids():
    p = IE(yes, [_ov.PyMaxBiasAnalysis(), _ov.PyEqualityConstraintsToQuadraticPenaltyPass(1.0)],
           [_ov.PySpecsAnalysis(), _ov.PyChangeSensePass(tm.Min)], "x")
    assert p.provides() == ["orvela::max-bias", "orvela::specs"]
    assert p.requires() == ["orvela::max-bias"]
    assert p.invalidates() == ["orvela::specs"]
    assert p.requires() is not p.requires()


def test_texts():
    assert str(IE(yes, [], [], "x")) == "\u2754 x (empty)"
    text = str(IE(yes, [_ov.PyMaxBiasAnalysis()], [_ov.PySpecsAnalysis()], "x"))
    lines = text.split("\n")
    assert lines[0].startswith("\u2754 x ") and "\u2714" in lines[1] and "\u274c" in lines[1]
    assert LENS + "max-bias" in text and LENS + "specs" in text and "\u2514" in text


def test_branches_from_pipelines():
    p = _ov.PyPipeline("p", [_ov.PyMaxBiasAnalysis(), _ov.PySpecsAnalysis()])
    from_pipeline = IE(yes, p, [], "x")
    from_list = IE(yes, [_ov.PyMaxBiasAnalysis(), _ov.PySpecsAnalysis()], [], "x")
    assert str(from_pipeline) == str(from_list) and "p  " not in str(from_pipeline)
    p.add(_ov.PyGeToLeConstraintsPass())
    assert str(from_pipeline) == str(from_list)
    nested = IE(yes, [_ov.PyToBinaryMinimizationPipeline()], [], "x")
    assert "to-binary-minimization" in str(nested)


@pytest.mark.parametrize("branch", ["abc", None, _ov.PyToBinaryMinimizationPipeline(), 5])
def test_bad_branches(branch):
    for args, note in [((yes, branch, [], "x"), "then"), ((yes, [], branch, "x"), "otherwise")]:
        with pytest.raises(TypeError) as info:
            IE(*args)
        text = str(info.value)
        assert text.startswith("failed to extract enum PipelineOrPassVec ('Pipeline | PassVec')\n"
                               "- variant Pipeline (Pipeline): TypeError: failed to extract field "
                               "PipelineOrPassVec::Pipeline.0, caused by TypeError: ")
        assert "\n- variant PassVec (PassVec): TypeError: failed to extract field " \
               "PipelineOrPassVec::PassVec.0, caused by TypeError: " in text
        assert info.value.__notes__ == [f"while processing '{note}'"]


def test_bad_elements_and_names():
    with pytest.raises(TypeError, match="Invalid pass object of type 'builtins.int'") as info:
        IE(yes, [1], [], "x")
    assert getattr(info.value, "__notes__", None) is None
    with pytest.raises(TypeError) as info:
        IE(yes, [], [], 5)
    assert info.value.__notes__ == ["while processing 'name'"]
    with pytest.raises(TypeError) as info:
        Plan(5, [])
    assert info.value.__notes__ == ["while processing 'name'"]
    with pytest.raises(TypeError) as info:
        Plan("p", "abc")
    assert info.value.__notes__ == ["while processing 'steps'"]
    assert Plan("p", []).name == "p"
    assert Plan(name="q", steps=_ov.PyPipeline("r", [])).name == "q"


def test_direct_run():
    m, ctx = tm.spins(), _ov.PyPassContext()
    seen = []

    def record(model, context):
        seen.append((model, context))
        return len(seen) == 1

    p = IE(record, [_ov.PyMaxBiasAnalysis()], [], "x")
    assert p.run(m, ctx).name == "x-then"
    assert p.run(model=m, ctx=ctx).name == "x-else"
    for model, context in seen:
        assert type(model) is _ov.PyModel and model is not m and model.equal_contents(m)
        assert type(context) is _ov.PyPassContext and context is not ctx
    assert IE(yes, [], [], "e").run(m, ctx).name == "e-then"


def test_condition_results():
    np = pytest.importorskip("numpy")
    m, ctx = tm.spins(), _ov.PyPassContext()
    assert IE(lambda a, b: np.bool_(True), [], [], "x").run(m, ctx).name == "x-then"
    for value in [1, 0, None, [1]]:
        with pytest.raises(_ov.PyTransformError) as info:
            IE(lambda a, b: value, [], [], "x").run(m, ctx)
        cause = info.value.__cause__
        assert type(cause) is TypeError and str(cause).endswith("is not an instance of 'bool'")


def test_condition_failures():
    m, ctx = tm.spins(), _ov.PyPassContext()

    def fails(model, context):
        raise ValueError("x")

    with pytest.raises(_ov.PyTransformError) as info:
        IE(fails, [], [], "n").run(m, ctx)
    assert str(info.value) == ("transformation error: internal Orvela error: 'ValueError: x' - "
                               "caused by: ValueError: x - caused by: ValueError: x")
    assert type(info.value.__cause__) is ValueError and not hasattr(info.value, "record")

    class Unprintable(Exception):
        def __str__(self):
            raise RuntimeError

    def fails_badly(model, context):
        raise Unprintable()

    with pytest.raises(_ov.PyTransformError, match="Unprintable: <exception str\\(\\) failed>"):
        IE(fails_badly, [], [], "n").run(m, ctx)
    with pytest.raises(_ov.PyTransformError) as info:
        IE(42, [], [], "n").run(m, ctx)
    assert type(info.value.__cause__) is TypeError


def test_run_arguments():
    p = IE(yes, [], [], "x")
    with pytest.raises(TypeError) as info:
        p.run(3, 3)
    assert info.value.__notes__ == ["while processing 'model'"]
    with pytest.raises(TypeError) as info:
        p.run(tm.spins(), {})
    assert str(info.value) == "'dict' object is not an instance of 'PyPassContext'"


def test_manager_runs_the_chosen_branch():
    def has_constraints(model, ctx):
        return model.num_constraints > 0

    p = IE(has_constraints, [_ov.PyMaxBiasAnalysis(), _ov.PyGeToLeConstraintsPass()],
           [_ov.PySpecsAnalysis()], "x")
    pm = _ov.PyPassManager([_ov.PyMinValueForConstraintAnalysis(), p])
    out = pm.run(tm.constrained())
    entry = out.record.entries[1]
    assert type(entry) is _ov.PyPassEntry.ControlFlow
    assert (entry.pass_name, entry.name) == ("x", "x-then")
    assert [str(e) for e in entry.record.entries] == ["AnalysisEntry(max-bias)",
                                                      "TransformEntry(ge-to-le-constraints)"]
    assert out.context.require_analysis("orvela::max-bias").val == 3.0
    out = pm.run(tm.spins())
    assert out.record.entries[1].name == "x-else"
    assert out.record.find("x-else", True).pass_name == "x"


def test_condition_sees_the_runs_results():
    seen = []

    def reads(model, ctx):
        seen.append(ctx.require_analysis("orvela::max-bias").val)
        return False

    _ov.PyPassManager([_ov.PyMaxBiasAnalysis(), IE(reads, [], [], "x")]).run(tm.spins())
    assert seen == [2.0]


def test_branches_are_validated_before_running():
    p = IE(yes, [_ov.PyLeToEqConstraintsPass()], [], "x")
    with pytest.raises(_ov.PyTransformError) as info:
        _ov.PyPassManager([p]).run(tm.constrained())
    assert str(info.value).endswith(
        "pass 'le-to-eq-constraints' requires 'orvela::min-value-for-constraint' to be satisfied first")


def test_failing_condition_in_a_run_keeps_the_record():
    def fails(model, ctx):
        raise KeyError("k")

    with pytest.raises(_ov.PyTransformError) as info:
        _ov.PyPassManager([_ov.PySpecsAnalysis(), IE(fails, [], [], "x")]).run(tm.spins())
    assert type(info.value.__cause__) is KeyError
    assert [str(e) for e in info.value.record.entries] == ["AnalysisEntry(specs)"]


def test_conversion_back():
    p = IE(yes, [_ov.PyMaxBiasAnalysis()], [], "x")
    back = _ov.PyPipeline("p", [p]).passes()[0]
    assert type(back) is IE and back is not p
    assert back.name() == "x" and str(back) == str(p)
    assert back.run(tm.spins(), _ov.PyPassContext()).name == "x-then"


def test_nested_texts_grow_by_a_few_columns_a_level():
    # The deepest chain of if-else passes a manager may hold: each level adds two lines and a
    # few columns (22 to the label line, which spans the column twice).
    ie = IE(yes, [_ov.PyMaxBiasAnalysis()], [], "x")
    for _ in range(98):
        ie = IE(yes, [ie], [], "x")
    lines = str(_ov.PyPassManager([ie])).split("\n")[1:]
    assert len(lines) == 2 * 99 + 1
    assert max(len(line) for line in lines) < 23 * 99
    assert lines[-1].rstrip().endswith("\u2514 " + LENS + "max-bias")
