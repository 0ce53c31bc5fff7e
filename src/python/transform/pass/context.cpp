// `PyPassContext`: construction, reading stored results back, and the capsule pair.
#include "python/transform/pass/context.hpp"

#include <string_view>

#include "python/frame/capsule.hpp"
#include "python/frame/class_builder.hpp"
#include "python/model/model_specs.hpp"
#include "python/transform/entry/py_record.hpp"
#include "python/transform/pass/analysis_classes.hpp"

namespace ov::py {

namespace {

ContextHandle new_context() { return std::make_shared<const PassContext>(); }

// The four built-in ids are read as their analyses store them; any other id only as what a
// Python-defined pass stored. Results are copied out, Python results handed out themselves.
PyResult<PyRef> require_analysis(const ContextHandle& self, std::string_view key) {
  const PassContext& context = *self;
  std::optional<PyResult<PyRef>> found;
  if (key == kSpecsId) {
    if (auto specs = context.find<ModelSpecs>(key)) found = ToPy<ModelSpecs>::convert(*specs);
  } else if (key == kMaxBiasId) {
    if (auto bias = context.find<double>(key)) found = PyMaxBias::wrap(MaxBiasValue{*bias});
  } else if (key == kCheckSpecsId) {
    if (context.find<AnalysisMarker>(key)) found = PyRef::borrow(Py_None);
  } else if (key == kMinValueForConstraintId) {
    if (auto minima = context.find<MinConstraintValues>(key))
      found = PyMinConstraintValues::wrap(*minima);
  } else if (auto object = context.find<PyResultHolder>(key)) {
    found = object->ref();
  }
  if (!found)
    return py_fail(error_to_pyerr_with_record(TranspileError::missing_analysis(std::string(key))));
  return std::move(*found);
}

}  // namespace

void PyPassContext::define(ClassBuilder<PyPassContext>& c) {
  c.subclassable();
  c.constructor<"()", &new_context>();
  c.method<"require_analysis(key)", &require_analysis>();
  add_payload_capsule<PyPassContext, PyPassContext::kCapsule>(c);
}

}  // namespace ov::py
