// The ge-to-le-constraints transformation.
#include "transform/transformation/ge_to_le/ge_to_le_pass.hpp"

#include "base/interrupt.hpp"

namespace ov {

PassStatus GeToLeConstraintsPass::apply(ConstraintCollection& constraints) {
  InterruptPoll poll;
  for (auto it = constraints.data.begin(); it != constraints.data.end(); ++it) {
    Constraint& c = it.value();
    // The poll is weighted by the count of linear terms, which `scale` walks.
    OV_TRY_EXTERNAL(poll.step(1 + c.lhs.linear.biases.size()));
    // Le and Eq constraints are left untouched.
    if (c.comparator != Comparator::Ge) continue;
    // For example, 2x + y >= 3 becomes −2x − y <= −3.
    c.lhs.scale(-1.0);
    c.comparator = Comparator::Le;
    c.rhs = -c.rhs;
  }
  return {};
}

PassResult<ErasedArtifact> GeToLeConstraintsPass::run(Model& model, const PassContext&) const {
  OV_TRY(apply(model.constraints));
  return ErasedArtifact{std::string(kGeToLeConstraintsId), {}};
}

}  // namespace ov
