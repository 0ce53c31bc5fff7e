import pytest

from orvela import _ov

import _ov_testing

# (name, base) in the order the module adds them.
EXCEPTIONS = [
    ("PyOrvelaError", Exception),
    ("PyUnsupportedOperationError", "PyOrvelaError"),
    ("PyCompressionError", "PyOrvelaError"),
    ("PyInternalPanicError", "PyOrvelaError"),
    ("PyComputationError", "PyOrvelaError"),
    ("PyDuplicateConstraintNameError", "PyOrvelaError"),
    ("PyVariableOutOfRangeError", "PyOrvelaError"),
    ("PyVariableExistsError", "PyOrvelaError"),
    ("PyVariableNotExistingError", "PyOrvelaError"),
    ("PyVariableCreationError", "PyOrvelaError"),
    ("PyVariablesFromDifferentEnvsError", "PyOrvelaError"),
    ("PyDifferentEnvsError", "PyOrvelaError"),
    ("PyNoActiveEnvironmentFoundError", "PyOrvelaError"),
    ("PyMultipleActiveEnvironmentsError", "PyOrvelaError"),
    ("PyDecodeError", "PyOrvelaError"),
    ("PyIllegalConstraintNameError", "PyOrvelaError"),
    ("PyTranslationError", "PyOrvelaError"),
    ("PyModelNotQuadraticError", "PyTranslationError"),
    ("PyModelNotUnconstrainedError", "PyTranslationError"),
    ("PyModelSenseNotMinimizeError", "PyTranslationError"),
    ("PyModelVtypeError", "PyTranslationError"),
    ("PyVariableNamesError", "PyTranslationError"),
    ("PyEvaluationError", "PyOrvelaError"),
    ("PySolutionTranslationError", "PyOrvelaError"),
    ("PySampleIncorrectLengthError", "PySolutionTranslationError"),
    ("PySampleUnexpectedVariableError", "PySolutionTranslationError"),
    ("PySampleIncompatibleVtypeError", "PySolutionTranslationError"),
    ("PyStartCannotBeInferredError", "PyOrvelaError"),
    ("PySampleColCreationError", "PyOrvelaError"),
    ("PyNoConstraintForKeyError", "PyOrvelaError"),
    ("PyTransformationError", "PyOrvelaError"),
    ("PyTransformationPassError", "PyTransformationError"),
    ("PyAnalysisPassError", "PyTransformationError"),
    ("PyIfElsePassError", "PyTransformationError"),
    ("PyMetaAnalysisPassError", "PyTransformationError"),
    ("PyTransformError", "PyTransformationError"),
    ("PyRandomSamplingError", "PyOrvelaError"),
    ("PyInvalidToleranceError", "PyOrvelaError"),
    ("PyModelInfeasibleError", "PyTransformError"),
]


def test_module_adds_the_exception_types_last_in_order():
    assert _ov.__all__[-39:] == [name for name, _ in EXCEPTIONS]


@pytest.mark.parametrize("name, base", EXCEPTIONS)
def test_type_names_and_direct_base(name, base):
    exc = getattr(_ov, name)
    assert exc.__name__ == exc.__qualname__ == name
    assert exc.__module__ == "builtins.errors"
    expected_base = base if isinstance(base, type) else getattr(_ov, base)
    assert exc.__bases__ == (expected_base,)


@pytest.mark.parametrize(
    "sub, base, expected",
    [
        ("PyModelInfeasibleError", "PyTransformError", True),
        ("PyModelInfeasibleError", "PyTransformationError", True),
        ("PyModelInfeasibleError", "PyOrvelaError", True),
        ("PyIfElsePassError", "PyTransformationError", True),
        ("PyIfElsePassError", "PyTransformError", False),
        ("PySampleIncompatibleVtypeError", "PySolutionTranslationError", True),
        ("PyVariableNamesError", "PyTranslationError", True),
        ("PyInternalPanicError", "PyTranslationError", False),
    ],
)
def test_subclass_relations(sub, base, expected):
    assert issubclass(getattr(_ov, sub), getattr(_ov, base)) is expected


@pytest.mark.parametrize(
    "name, doc",
    [
        ("PyOrvelaError", "The based Orvela error type."),
        ("PySolutionTranslationError", None),
        ("PyInternalPanicError", "Raised when an internal and unrecoverable error occurred."),
        (
            "PyVariableOutOfRangeError",
            "Raised when a variable referenced in an expression is out of bounds for the environment.\n\n"
            "This error typically occurs when querying coefficients (linear, quadratic,\n"
            "or higher-order) from an `Expression` using a `Variable` whose index does not\n"
            "exist in the environment's internal registry.\n\n"
            "This may happen if:\n"
            "    - A variable is used from a different environment\n"
            "    - A variable was removed or never registered properly\n"
            "    - A raw index or tuple refers to a non-existent variable ID",
        ),
        (
            "PyModelSenseNotMinimizeError",
            "Raised when an operation requires a model with minimization sense, but has maximization sense.\n\n"
            "Some model formats only work with minimization sense. In this case, consider\n"
            "setting the sense to `minimize` before the transformation, and multiplying the\n"
            "objective by `-1` if necessary.",
        ),
        ("PyStartCannotBeInferredError", "To be raised when the start value in the quicksum cannot be inferred."),
        ("PyTransformError", "Raised when an error occured during compilation."),
    ],
)
def test_docstrings(name, doc):
    assert getattr(_ov, name).__doc__ == doc


def test_if_else_pass_error_shares_the_analysis_pass_docstring():
    assert _ov.PyIfElsePassError.__doc__ == _ov.PyAnalysisPassError.__doc__


@pytest.mark.parametrize("message", ["plain", "", "ünïcode ✓", "nul\x00inside"])
def test_raised_message_arrives_whole_as_the_one_argument(message):
    with pytest.raises(_ov.PyDecodeError) as info:
        _ov_testing.fail(8, message)  # Decoding
    assert info.value.args == ("decoding failed: " + message,)
    assert str(info.value) == "decoding failed: " + message
