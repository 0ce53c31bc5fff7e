"""The built-in analysis classes run directly, and their result classes."""

import pytest

from orvela import _ov
from helpers import Holder
import transform_models as tm

V, C = _ov.PyVtype, _ov.PyCtype
Min, Max = tm.Min, tm.Max

ANALYSES = [
    (lambda: _ov.PyCheckModelSpecsAnalysis(_ov.PyModelSpecs(None, None, None, None, None, None)),
     _ov.PyCheckModelSpecsAnalysis, "check-specs", "PyCheckModelSpecsAnalysis(specs)"),
    (_ov.PyMinValueForConstraintAnalysis, _ov.PyMinValueForConstraintAnalysis,
     "min-value-for-constraint", "PyMinValueForConstraintAnalysis()"),
    (_ov.PyCheckInfeasibleConstraintsAnalysis, _ov.PyCheckInfeasibleConstraintsAnalysis,
     "check-infeasibile-constraints", "PyCheckInfeasibleConstraintsAnalysis()"),
    (_ov.PySpecsAnalysis, _ov.PySpecsAnalysis, "specs", "PySpecsAnalysis()"),
    (_ov.PyMaxBiasAnalysis, _ov.PyMaxBiasAnalysis, "max-bias", "PyMaxBiasAnalysis()"),
]


@pytest.mark.parametrize("make, cls, name, signature", ANALYSES)
def test_identity(make, cls, name, signature):
    analysis = make()
    assert cls.__text_signature__ == signature[signature.index("("):]
    assert cls.provides() == analysis.provides() == "orvela::" + name
    assert analysis.name() == name
    first = analysis.requires()
    assert first == [] and first is not analysis.requires()
    assert str(analysis) == "\U0001F50E " + name
    assert cls.provides.__text_signature__ == "($cls)"
    assert cls.run.__text_signature__ == "($self, model, ctx)"
    sub = type("Sub", (cls,), {"name": lambda self: "mine"})
    assert str(sub.__new__(sub, *(() if cls is not _ov.PyCheckModelSpecsAnalysis else
                                  (_ov.PyModelSpecs(None, None, None, None, None, None),)))) == (
        "\U0001F50E " + name)


@pytest.mark.parametrize("cls", [_ov.PyMaxBiasAnalysis, _ov.PySpecsAnalysis])
def test_constructors_take_no_arguments(cls):
    with pytest.raises(TypeError):
        cls(1)


def test_check_specs_takes_the_specs_object():
    specs = _ov.PyModelSpecs(None, None, None, None, None, None)
    with pytest.raises(TypeError) as info:
        _ov.PyCheckModelSpecsAnalysis(Holder(_sp=specs))
    assert str(info.value) == "'Holder' object is not an instance of 'PyModelSpecs'"
    assert info.value.__notes__ == ["while processing 'specs'"]


def test_max_bias():
    m = tm.empty()
    m.set_objective(_ov.PyExpression(m.environment) + 12.5)
    ctx = _ov.PyPassContext()
    assert _ov.PyMaxBiasAnalysis().run(m, ctx).val == 0.0
    x, y = m.add_variable("x", V.Binary), m.add_variable("y", V.Binary)
    m.set_objective(3 * x - 7 * y + 2 * x * y + 100)
    result = _ov.PyMaxBiasAnalysis().run(model=m, ctx=ctx)
    assert type(result) is _ov.PyMaxBias and result.val == 7.0


def test_min_values():
    m = tm.empty()
    ctx = _ov.PyPassContext()
    assert _ov.PyMinValueForConstraintAnalysis().run(m, ctx).vals == {}
    x = m.add_variable("x", V.Real, 1, 3)
    y = m.add_variable("y", V.Real, 0, 5)
    u = m.add_variable("u", V.Real, 0, None)
    m.add_constraint(2 * x - y <= 7, "c")
    m.add_constraint(2 * x - u == 0, "d")
    m.add_constraint(x + 0 * u >= 0, "e")
    vals = _ov.PyMinValueForConstraintAnalysis().run(m, ctx).vals
    assert vals == {"c": -3.0, "d": _ov.PyUnbounded, "e": 1.0}
    assert vals["d"] is _ov.PyUnbounded


@pytest.mark.parametrize(
    "lhs, kind",
    [(lambda x, y, z: x * y + x, "quadratic"), (lambda x, y, z: x * y * z, "higher-order")],
)
def test_min_values_refuse_nonlinear_constraints(lhs, kind):
    m = tm.empty()
    x, y, z = (m.add_variable(n, V.Integer, 0, 2) for n in "xyz")
    m.add_constraint(x <= 1, "a")
    m.add_constraint(lhs(x, y, z) <= 1, "b")
    with pytest.raises(_ov.PyTransformError) as info:
        _ov.PyMinValueForConstraintAnalysis().run(m, _ov.PyPassContext())
    assert str(info.value) == (
        "transformation error: analysis 'min-value-for-constraint' failed: constraint 'b' "
        f"contains {kind} terms. This is not supported, constraints must be linear.")


def test_check_infeasible():
    ctx = _ov.PyPassContext()
    check = _ov.PyCheckInfeasibleConstraintsAnalysis()
    assert check.run(tm.empty(), ctx) is None
    assert check.run(tm.constrained(), ctx) is None
    m = tm.constrained()
    x, y = m.get_variable("x"), m.get_variable("y")
    m.add_constraint(x + y >= 2.5, "high")
    with pytest.raises(_ov.PyModelInfeasibleError) as info:
        check.run(m, ctx)
    assert str(info.value) == ("model is infeasible at check-infeasibile-constraints: constraint "
                               "'high' is infeasible: LHS range cannot satisfy '>= 2.5'")
    assert isinstance(info.value, _ov.PyTransformError) and not hasattr(info.value, "record")
    m = tm.empty()
    x = m.add_variable("x", V.Binary)
    m.add_constraint(x == 2, "two")
    with pytest.raises(_ov.PyModelInfeasibleError, match="cannot satisfy '== 2'$"):
        check.run(m, ctx)


def test_check_specs():
    S = _ov.PyModelSpecs
    m = tm.integers()
    ctx = _ov.PyPassContext()
    assert _ov.PyCheckModelSpecsAnalysis(S(None, None, None, None, None, None)).run(m, ctx) is None
    assert _ov.PyCheckModelSpecsAnalysis(
        S(Max, [V.Integer, V.Binary, V.Spin], None, 1, 1, 3)).run(m, ctx) is None
    with pytest.raises(_ov.PyTransformError) as info:
        _ov.PyCheckModelSpecsAnalysis(S(Min, [V.Binary], [C.Equality], 0, 0, 1)).run(m, ctx)
    assert str(info.value) == (
        "transformation error: analysis 'check-specs' failed: model specs do not match the "
        "requirements:\n"
        "  sense is 'Maximize', expected 'Minimize'\n"
        "  vtypes is 'Binary | Spin | Integer', expected 'Binary'\n"
        "  constraint types is 'LessEqual', expected 'Equality'\n"
        "  max degree is '1', expected '0'\n"
        "  max constraint degree is '1', expected '0'\n"
        "  max num variables is '3', expected '1'\n")
    with pytest.raises(_ov.PyTransformError) as info:
        _ov.PyCheckModelSpecsAnalysis(S(None, None, None, None, None, 2)).run(m, ctx)
    assert str(info.value).endswith("requirements:\n  max num variables is '3', expected '2'\n")


def test_specs():
    m = tm.integers()
    specs = _ov.PySpecsAnalysis().run(m, _ov.PyPassContext())
    assert type(specs) is _ov.PyModelSpecs
    assert str(specs) == str(m.get_specs())


def test_runs_leave_context_and_model_alone():
    m = tm.integers()
    before = str(m)
    ctx = _ov.PyPassContext()
    for make, *_ in ANALYSES:
        make().run(m, ctx)
    assert str(m) == before
    for make, cls, *_ in ANALYSES:
        with pytest.raises(_ov.PyTransformError, match="missing analysis pass"):
            ctx.require_analysis(cls.provides())


@pytest.mark.parametrize(
    "model, ctx, note, message",
    [
        ("holder", "ctx", "model", "'Holder' object is not an instance of 'PyModel'"),
        ("model", None, "ctx", "'None' is not an instance of 'PyPassContext'"),
        ("model", {}, "ctx", "'dict' object is not an instance of 'PyPassContext'"),
        (None, 3, "model", "'None' is not an instance of 'PyModel'"),
    ],
)
def test_run_arguments(model, ctx, note, message):
    m = tm.spins()
    args = {"model": m, "holder": Holder(_m=m), None: None}
    c = _ov.PyPassContext() if ctx == "ctx" else ctx
    with pytest.raises(TypeError) as info:
        _ov.PySpecsAnalysis().run(args[model], c)
    assert str(info.value) == message and info.value.__notes__ == [f"while processing '{note}'"]


def test_result_classes():
    for cls in [_ov.PyMaxBias, _ov.PyMinConstraintValues]:
        assert cls.__doc__ is None
        with pytest.raises(TypeError):
            cls()
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
    m = tm.constrained()
    values = _ov.PyMinValueForConstraintAnalysis().run(m, _ov.PyPassContext())
    first = values.vals
    first["eq"] = 9
    assert values.vals == {"eq": 0.0, "le": 0.0, "ge": 0.0}
