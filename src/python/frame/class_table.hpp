// The constant data of every Python class: name, docstring parts, subclassable flag and base.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ov::py {

// One id per class. The sixty exported classes come first, in the order of the module; the
// twenty further classes (results only, never module attributes) follow. The three artifact
// classes named "PyArtifact" have ids of their own. `TestProbe` is the hidden class of the
// test hooks.
enum class ClassId : uint8_t {
  PyValueSource,
  PyVtype,
  PySense,
  PyCtype,
  PyComparator,
  PyTranslationTarget,
  PyUnbounded,
  PyExpression,
  PyVariable,
  PyEnvironment,
  PyBounds,
  PyModel,
  PyModelMetadata,
  PyConstraint,
  PyModelSpecs,
  PyConstraintCollection,
  PySolution,
  PyTimer,
  PyTiming,
  PySubTimer,
  PyConstraintCollectionIterator,
  PyExpressionIterator,
  PyConstant,
  PyLinear,
  PyQuadratic,
  PyHigherOrder,
  PyLpTranslator,
  PyMpsTranslator,
  PyBqmTranslator,
  PyQuboTranslator,
  PyQubo,
  PyPassManager,
  PyTransformationOutput,
  PyTransformationRecord,
  PyPassContext,
  PyTransformationPass,
  PyAnalysisPass,
  PyControlFlowPass,
  PyControlFlowPlan,
  PyPipeline,
  PyPassEntry,
  PyCompositePass,
  PyMetaAnalysisPass,
  PyCheckModelSpecsAnalysis,
  PyMaxBiasAnalysis,
  PyMaxBias,
  PyMinValueForConstraintAnalysis,
  PyMinConstraintValues,
  PySpecsAnalysis,
  PyCheckInfeasibleConstraintsAnalysis,
  PyIntegerToBinaryPass,
  PyBinarySpinPass,
  PyChangeSensePass,
  PyEqualityConstraintsToQuadraticPenaltyPass,
  PyGeToLeConstraintsPass,
  PyLeToEqConstraintsPass,
  PyReduceInvertedBinaryPass,
  PyIfElsePass,
  PyToUnconstrainedBinaryPipeline,
  PyToBinaryMinimizationPipeline,
  // Not exported.
  Transform,
  Analysis,
  MetaAnalysis,
  Pipeline,
  ControlFlow,
  Composite,
  GeToLeArtifact,
  LeToEqArtifact,
  IntegerToBinaryArtifact,
  PyBinarySpinPassArtifact,
  PyChangeSensePassArtifact,
  PyEqualityConstraintsToQuadraticPenaltyArtifact,
  PyReduceInvertedBinaryPassArtifact,
  PyTransformationPassAdapterArtifact,
  PyErasedArtifact,
  PyResultView,
  PySampleView,
  PySamplesIterator,
  PySampleIterator,
  PyResultIterator,
  TestProbe,
};

inline constexpr size_t kClassCount = static_cast<size_t>(ClassId::TestProbe) + 1;
inline constexpr size_t kExportedClassCount = 60;

struct ClassInfo {
  const char* name;       // the type's full name is "builtins." followed by it
  const char* signature;  // text signature (present exactly when the class has a constructor)
  const char* text;       // documentation text
  bool subclassable;
  bool derives_from_pass_entry;  // base PyPassEntry instead of object
};

const ClassInfo& class_info(ClassId id) noexcept;

}  // namespace ov::py
