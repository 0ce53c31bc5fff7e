import importlib
import sys

import pytest

import orvela
from orvela import _ov

# The sixty classes of the module, in order.
CLASSES = """PyValueSource PyVtype PySense PyCtype PyComparator PyTranslationTarget PyUnbounded
PyExpression PyVariable PyEnvironment PyBounds PyModel PyModelMetadata PyConstraint PyModelSpecs
PyConstraintCollection PySolution PyTimer PyTiming PySubTimer PyConstraintCollectionIterator
PyExpressionIterator PyConstant PyLinear PyQuadratic PyHigherOrder PyLpTranslator PyMpsTranslator
PyBqmTranslator PyQuboTranslator PyQubo PyPassManager PyTransformationOutput PyTransformationRecord
PyPassContext PyTransformationPass PyAnalysisPass PyControlFlowPass PyControlFlowPlan PyPipeline
PyPassEntry PyCompositePass PyMetaAnalysisPass PyCheckModelSpecsAnalysis PyMaxBiasAnalysis PyMaxBias
PyMinValueForConstraintAnalysis PyMinConstraintValues PySpecsAnalysis
PyCheckInfeasibleConstraintsAnalysis PyIntegerToBinaryPass PyBinarySpinPass PyChangeSensePass
PyEqualityConstraintsToQuadraticPenaltyPass PyGeToLeConstraintsPass PyLeToEqConstraintsPass
PyReduceInvertedBinaryPass PyIfElsePass PyToUnconstrainedBinaryPipeline
PyToBinaryMinimizationPipeline""".split()


def test_version_and_abi():
    assert _ov.__version__ == "0.6.16-beta.4"
    assert _ov.__capsule_abi__ == 1
    assert orvela.__version__ == _ov.__version__
    assert _ov.__doc__ == ""


def test_all_lists_the_102_module_attributes_in_order():
    assert len(CLASSES) == 60
    assert _ov.__all__[:63] == ["__version__", "__capsule_abi__", "quicksum"] + CLASSES
    assert len(_ov.__all__) == 102  # the last 39 are the exception types (test_exceptions.py)
    for name in _ov.__all__:
        assert hasattr(_ov, name)
    assert "_testing" not in _ov.__all__


def test_every_class_attribute_is_its_type_object():
    for name in _ov.__all__[2:]:
        value = getattr(_ov, name)
        if name in CLASSES:
            assert isinstance(value, type) and value.__name__ == name
            assert value.__module__ == "builtins"


def test_reimport_gives_a_new_module_with_the_same_classes_and_exceptions():
    saved = sys.modules.pop("orvela._ov")
    try:
        fresh = importlib.import_module("orvela._ov")
        assert fresh is not saved
        assert fresh.__all__ == saved.__all__ and fresh.__all__ is not saved.__all__
        for name in fresh.__all__[2:]:
            if name != "quicksum":
                assert getattr(fresh, name) is getattr(saved, name)
        assert fresh.PySense.Min is saved.PySense.Min
    finally:
        sys.modules["orvela._ov"] = saved
        orvela._ov = saved


def fresh_module_with_all(value):
    import importlib.util

    spec = importlib.util.find_spec("orvela._ov")
    module = importlib.util.module_from_spec(spec)
    module.__all__ = value
    spec.loader.exec_module(module)
    return module


def test_existing_all_must_be_a_list():
    with pytest.raises(TypeError) as info:
        fresh_module_with_all(("x",))
    assert str(info.value) == "'tuple' object is not an instance of 'list'"


def test_existing_all_list_subclass_is_extended():
    class Names(list):
        pass

    module = fresh_module_with_all(Names(["x"]))
    assert module.__all__ == ["x"] + _ov.__all__
    assert module.PySense is _ov.PySense
