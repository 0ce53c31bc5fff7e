// The walk that maps a solution back through a record, last entry first.
#include "base/interrupt.hpp"
#include "transpiler/registry.hpp"

namespace ov {
namespace {

PassResult<Solution> walk_back(const TransformationRecord& record, Solution solution) {
  for (auto it = record.entries.rbegin(); it != record.entries.rend(); ++it) {
    const PassEntry& e = *it;
    switch (e.kind) {
      case PassEntryKind::Analysis:
      case PassEntryKind::MetaAnalysis:
        break;
      case PassEntryKind::Pipeline:
      case PassEntryKind::ControlFlow: {
        auto mapped = walk_back(e.record, std::move(solution));
        if (!mapped) return mapped;
        solution = std::move(*mapped);
        break;
      }
      case PassEntryKind::Transform:
      case PassEntryKind::Composite: {
        OV_TRY_EXTERNAL(check_interrupt());
        // Copied out, so the lock is not held while the mapping runs.
        const auto fn = BackwardRegistry::instance().find(e.pass_id);
        if (!fn) return fail(TranspileError::unregistered_backward(e.pass_id));
        auto mapped = (*fn)(e.artifact, std::move(solution));
        if (!mapped) return mapped;
        solution = std::move(*mapped);
        break;
      }
    }
  }
  return solution;
}

}  // namespace

PassResult<Solution> TransformationRecord::backward(Solution solution) const {
  // The rewritten model's objective values become the raw energies of the mapped solution.
  if (solution.obj_values) {
    solution.raw_energies = std::move(solution.obj_values);
    solution.obj_values.reset();
  }
  return walk_back(*this, std::move(solution));
}

}  // namespace ov
