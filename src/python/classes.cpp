// Every class of the module, declared in the order of the module's class table.
#include "python/classes.hpp"

#include <mutex>

#include "python/bounds/py_bounds.hpp"
#include "python/bounds/py_unbounded.hpp"
#include "python/constraint/constraint_collection.hpp"
#include "python/constraint/py_constraint.hpp"
#include "python/environment/py_environment.hpp"
#include "python/expression/py_expression.hpp"
#include "python/expression/term_classes.hpp"
#include "python/frame/class_builder.hpp"
#include "python/model/model_metadata.hpp"
#include "python/model/model_specs.hpp"
#include "python/model/py_model.hpp"
#include "python/sol/py_solution.hpp"
#include "python/sol/solution_views.hpp"
#include "python/timer/py_timer.hpp"
#include "python/timer/py_timing.hpp"
#include "python/transform/artifact/adapter_artifact.hpp"
#include "python/transform/artifact/artifact_classes.hpp"
#include "python/transform/entry/py_erased_artifact.hpp"
#include "python/transform/entry/py_pass_entry.hpp"
#include "python/transform/entry/py_record.hpp"
#include "python/transform/pass/analysis_classes.hpp"
#include "python/transform/pass/context.hpp"
#include "python/transform/pass/if_else.hpp"
#include "python/transform/pass/manager.hpp"
#include "python/transform/pass/pipeline.hpp"
#include "python/transform/pass/python_pass_classes.hpp"
#include "python/transform/pass/transformation_classes.hpp"
#include "python/translate/py_translators.hpp"
#include "python/utilities/enums.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

// std::call_once runs the lambda for the first caller only; a caller arriving while it runs waits
// until it finishes, and later calls return at once. If the lambda leaves by an exception, the
// flag stays unset and the next call runs every define_class from the start again. A new class
// needs its own define_class line here, at the position it holds in the module's class table.
void define_classes() {
  static std::once_flag once;
  std::call_once(once, [] {
    define_class<PyValueSource>();
    define_class<PyVtype>();
    define_class<PySense>();
    define_class<PyCtype>();
    define_class<PyComparator>();
    define_class<PyTranslationTarget>();
    // PyUnbounded's define makes its constructor always raise PyOrvelaError, so Python code
    // normally meets the marker as the class itself. ToPy<Bound> hands this class out for an
    // unbounded side, and FromPy<Bound> accepts the class or an instance of it.
    define_class<PyUnbounded>();
    define_class<PyExpression>();
    define_class<PyVariable>();
    define_class<PyEnvironment>();
    // PyBounds wraps a shared handle to either resolved Bounds or LazyBounds kept as given. Its
    // extract also accepts any object whose `_b` attribute holds one.
    define_class<PyBounds>();
    define_class<PyModel>();
    define_class<PyModelMetadata>();
    define_class<PyConstraint>();
    define_class<PyModelSpecs>();
    // A constraint collection wraps either a standalone collection or a model's view. Its capsule
    // methods pick one of two capsule names by which of the two it holds.
    define_class<PyConstraintCollection>();
    define_class<PySolution>();
    define_class<PyTimer>();
    define_class<PyTiming>();
    define_class<PySubTimer>();
    // The iterator returns itself from iter() and yields each (key, constraint) entry of a
    // CollectionSnapshot by advancing the snapshot's position. The collection's iter slot builds
    // that snapshot.
    define_class<PyConstraintCollectionIterator>();
    define_class<PyExpressionIterator>();
    define_class<PyConstant>();
    define_class<PyLinear>();
    define_class<PyQuadratic>();
    define_class<PyHigherOrder>();
    define_class<PyLpTranslator>();
    define_class<PyMpsTranslator>();
    define_class<PyBqmTranslator>();
    define_class<PyQuboTranslator>();
    define_class<PyQubo>();
    define_class<PyPassManager>();
    define_class<PyTransformationOutput>();
    define_class<PyTransformationRecord>();
    define_class<PyPassContext>();
    define_class<PyTransformationPass>();
    define_class<PyAnalysisPass>();
    define_class<PyControlFlowPass>();
    define_class<PyControlFlowPlan>();
    define_class<PyPipeline>();
    define_class<PyPassEntry>();
    define_class<PyCompositePass>();
    define_class<PyMetaAnalysisPass>();
    define_class<PyCheckModelSpecsAnalysis>();
    define_class<PyMaxBiasAnalysis>();
    define_class<PyMaxBias>();
    define_class<PyMinValueForConstraintAnalysis>();
    define_class<PyMinConstraintValues>();
    define_class<PySpecsAnalysis>();
    define_class<PyCheckInfeasibleConstraintsAnalysis>();
    define_class<PyIntegerToBinaryPass>();
    define_class<PyBinarySpinPass>();
    define_class<PyChangeSensePass>();
    define_class<PyEqualityConstraintsToQuadraticPenaltyPass>();
    define_class<PyGeToLeConstraintsPass>();
    define_class<PyLeToEqConstraintsPass>();
    define_class<PyReduceInvertedBinaryPass>();
    define_class<PyIfElsePass>();
    define_class<PyToUnconstrainedBinaryPipeline>();
    define_class<PyToBinaryMinimizationPipeline>();
    define_class<PyTransformEntry>();
    define_class<PyAnalysisEntry>();
    define_class<PyMetaAnalysisEntry>();
    define_class<PyPipelineEntry>();
    define_class<PyControlFlowEntry>();
    define_class<PyCompositeEntry>();
    define_class<PyGeToLeArtifact>();
    define_class<PyLeToEqArtifact>();
    define_class<PyIntegerToBinaryArtifact>();
    define_class<PyBinarySpinPassArtifact>();
    define_class<PyChangeSensePassArtifact>();
    define_class<PyEqualityConstraintsToQuadraticPenaltyArtifact>();
    define_class<PyReduceInvertedBinaryPassArtifact>();
    define_class<PyTransformationPassAdapterArtifact>();
    define_class<PyErasedArtifact>();
    define_class<PyResultView>();
    define_class<PySampleView>();
    define_class<PySamplesIterator>();
    define_class<PySampleIterator>();
    define_class<PyResultIterator>();
  });
}

}  // namespace ov::py
