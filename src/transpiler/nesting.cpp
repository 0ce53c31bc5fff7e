// The nesting walk over step lists and the check against the limit.
#include "transpiler/nesting.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace ov {
namespace {

// A list being walked and the level it sits at, relative to the list the walk started from.
struct Frame {
  std::span<const PassStep> steps;
  size_t level;
};

}  // namespace

size_t nested_levels(std::span<const PassStep> steps, size_t cap) {
  size_t deepest = 0;
  std::vector<Frame> pending{{steps, 0}};
  // Pipelines share their step lists (whole vectors), so one list can stand at many places: a
  // list seen before at the same level or deeper opens nothing new. Without this, pipelines that
  // each hold the one before twice would cost 2^depth.
  std::unordered_map<const PassStep*, size_t> deepest_seen;
  while (!pending.empty()) {
    const Frame frame = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, frame.level);
    if (deepest > cap) return deepest;
    if (!frame.steps.empty()) {
      const auto [seen, fresh] = deepest_seen.try_emplace(frame.steps.data(), frame.level);
      if (!fresh) {
        if (seen->second >= frame.level) continue;
        seen->second = frame.level;
      }
    }
    for (const PassStep& step : frame.steps) {
      if (const auto* pipeline = std::get_if<PassPipelinePtr>(&step.pass)) {
        pending.push_back({(*pipeline)->steps, frame.level + 1});
      } else if (const auto* flow = std::get_if<ControlFlowPassPtr>(&step.pass)) {
        // A plan always runs one level down, even when its branches are not known in advance.
        const auto branches = (*flow)->branches();
        if (branches.empty()) pending.push_back({{}, frame.level + 1});
        for (const auto branch : branches) pending.push_back({branch, frame.level + 1});
      }
    }
  }
  return deepest;
}

PassStatus check_nesting(std::span<const PassStep> steps, size_t level) {
  const size_t room = level <= kPassNestingLimit ? kPassNestingLimit - level : 0;
  if (level > kPassNestingLimit || nested_levels(steps, room) > room) {
    return fail(TranspileError::nesting_too_deep(kPassNestingLimit));
  }
  return {};
}

}  // namespace ov
