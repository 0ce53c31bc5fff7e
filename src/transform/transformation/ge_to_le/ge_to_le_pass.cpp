// The ge-to-le-constraints transformation.
#include "transform/transformation/ge_to_le/ge_to_le_pass.hpp"

namespace ov {

void GeToLeConstraintsPass::apply(ConstraintCollection& constraints) {
  for (auto it = constraints.data.begin(); it != constraints.data.end(); ++it) {
    Constraint& c = it.value();
    if (c.comparator != Comparator::Ge) continue;
    c.lhs.scale(-1.0);
    c.comparator = Comparator::Le;
    c.rhs = -c.rhs;
  }
}

PassResult<ErasedArtifact> GeToLeConstraintsPass::run(Model& model, const PassContext&) const {
  apply(model.constraints);
  return ErasedArtifact{std::string(kGeToLeConstraintsId), {}};
}

}  // namespace ov
