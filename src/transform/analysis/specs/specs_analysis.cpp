// The specs analysis.
#include "transform/analysis/specs/specs_analysis.hpp"

namespace ov {

PassStatus SpecsAnalysis::run(const Model& model, const PassContext&, PassContext& context) const {
  // A failing Model::specs is wrapped as an external failure, and nothing is stored under the
  // specs id.
  ModelSpecs specs = OV_TRY_EXTERNAL(model.specs());
  context.insert_value(std::string(kSpecsId), std::move(specs));
  return {};
}

}  // namespace ov
