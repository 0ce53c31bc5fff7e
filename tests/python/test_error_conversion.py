import pytest

from orvela import _ov

import _ov_testing

fail = _ov_testing.fail

# (kind, exception, message) for text "t"; two-text kinds get "detail" as their second text.
TABLE = [
    (0, "PyDifferentEnvsError", "different environments encountered"),
    (1, "PyVariableExistsError", "variable exists: t"),
    (2, "PyVariableNotExistingError", "variable does not exist: t"),
    (3, "PyVariableNamesError", "variable name 't' invalid: detail"),
    (4, "PyIllegalConstraintNameError", "constraint name invalid: t"),
    (5, "PyVariableCreationError", "invalid bounds: t"),
    (6, "PyUnsupportedOperationError", "invalid inversion: t"),
    (7, "PyCompressionError", "compression failed: t"),
    (8, "PyDecodeError", "decoding failed: t"),
    (9, "PyOrvelaError", "formatting failed: t"),
    (10, "PyUnsupportedOperationError", "unsupported operation: t"),
    (11, "PyOrvelaError", "internal Orvela error: 't'"),
    (12, "PySampleColCreationError", "invalid data type: t"),
    (13, "PyComputationError", "error during computation: t"),
    (14, "PyNoConstraintForKeyError", "no constraint for key: t"),
    (15, "PyDuplicateConstraintNameError", "duplicate constraint name: t"),
    (16, "PyModelNotQuadraticError", "the model is not linear or quadratic"),
    (17, "PyModelNotUnconstrainedError", "the model is not unconstrained"),
    (18, "PyModelSenseNotMinimizeError", "the model's sense is not Minimize"),
    (19, "PyModelVtypeError", "unexpected Vtype: t"),
    (20, "PyTranslationError", "translation error: t"),
    (21, IndexError, "index out of bounds: t"),
    (22, "PyEvaluationError", "error in evaluation: t"),
    (23, "PySampleIncorrectLengthError", "sample incorrect length: t"),
    (24, "PySampleUnexpectedVariableError", "sample contains unexpected variable: t"),
    (25, "PySampleIncompatibleVtypeError", "sample contains incompatible variable assignments"),
    (26, "PyVariableNamesError", "t"),
    (27, "PyTransformationPassError", "error in Transformation pass 't': detail"),
    (28, "PyAnalysisPassError", "error in Analysis pass 't': detail"),
    (29, "PyIfElsePassError", "error in IfElse pass: t"),
    (30, "PyMetaAnalysisPassError", "error in MetaAnalysis pass 't': detail"),
    (31, "PyTransformError", "transformation error: t"),
    (32, "PyRandomSamplingError", "random sampling failed due to: t"),
    (33, "PyInvalidToleranceError", "invalid tolerance: t"),
    (34, "PyModelInfeasibleError", "model is infeasible at t: detail"),
]


def exception_type(name):
    return name if isinstance(name, type) else getattr(_ov, name)


@pytest.mark.parametrize("kind, name, message", TABLE)
def test_each_kind_raises_its_exact_type_with_the_message(kind, name, message):
    with pytest.raises(Exception) as info:
        fail(kind, "t")
    assert type(info.value) is exception_type(name)
    assert info.value.args == (message,)
    assert info.value.__cause__ is None


@pytest.mark.parametrize("kind, name, message", TABLE)
def test_with_cause_keeps_the_wrapped_type_and_text(kind, name, message):
    cause = ValueError("bad value")
    with pytest.raises(Exception) as info:
        fail(kind, "t", (cause,))
    assert type(info.value) is exception_type(name)
    assert info.value.args == (message,)
    assert info.value.__cause__ is cause
    assert info.value.__suppress_context__ is True


def test_index_error_is_not_an_orvela_error():
    with pytest.raises(IndexError) as info:
        fail(21, "3")
    assert not isinstance(info.value, _ov.PyOrvelaError)


def test_infeasible_is_caught_as_a_transform_error():
    with pytest.raises(_ov.PyTransformError):
        fail(34, "c1")


def test_rejected_name_is_caught_as_a_translation_error():
    with pytest.raises(_ov.PyTranslationError):
        fail(3, "1x")


@pytest.mark.parametrize(
    "causes, expected",
    [
        (("plain text cause",), None),
        ((ValueError("c1"), KeyError("c2")), "c2"),
        ((ValueError("c1"), "plain outer"), "c1"),
        (("plain inner", RuntimeError("c2")), "c2"),
        (("plain inner", "plain outer"), None),
    ],
)
def test_nested_causes_keep_the_outermost_python_cause(causes, expected):
    with pytest.raises(_ov.PyEvaluationError) as info:
        fail(22, "t", causes)
    assert info.value.args == ("error in evaluation: t",)
    cause = info.value.__cause__
    if expected is None:
        assert cause is None
    else:
        python_causes = [c for c in causes if isinstance(c, BaseException)]
        assert cause is python_causes[-1]


def test_cause_dropped_off_thread_is_released_by_the_next_call():
    import weakref

    class Marker(Exception):
        pass

    exc = Marker("x")
    ref = weakref.ref(exc)
    _ov_testing.drop_off_thread(exc)
    del exc
    # The release was queued: the entry that queued it has already returned.
    assert ref() is not None
    _ov_testing.parse(1, 2, 3, e=4)
    assert ref() is None
