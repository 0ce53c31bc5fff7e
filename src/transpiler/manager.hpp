// The pass manager: static validation of a step list, then its execution on one model and one
// pass context.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "transpiler/pass.hpp"
#include "transpiler/step_text.hpp"

namespace ov {

// A failed run: the error and the record of the steps finished before it, nested like the
// record of a successful run and cut off at the failing step.
struct RunFailure {
  TranspileError error;
  TransformationRecord record;
};

struct PassManager {
  std::vector<PassStep> steps;

  /// "PassManager", a line break, then the steps' text at indent 0 (`describe_steps`).
  [[nodiscard]] Result<std::string> describe() const;

  /// Proves without running anything that every step finds the ids it requires in `available`
  /// (the ids the context will hold at that point), updating the set as the steps would. A
  /// missing id fails as `External` around the core error of `UnsatisfiedRequirement`; inside
  /// a control-flow branch each enclosing branch converts the failure once more. Each distinct
  /// list is read once however many places it stands at; the interrupt hook is polled as steps
  /// are read, and a list nested past `kPassNestingLimit` fails as `NestingTooDeep`. A failure
  /// leaves `available` as it was.
  [[nodiscard]] static PassStatus validate(std::span<const PassStep> steps, KeySet& available);

  /// Runs the steps in order on `model` (changed in place) with `context`, one record entry
  /// per finished step. The first failure stops the run; the model and context stay as the
  /// steps run so far left them. Requirements are not checked again here. `level` is the
  /// nesting level of `steps` (1 for the manager's own list): a nested list past
  /// `kPassNestingLimit` fails as `NestingTooDeep` before anything in it runs. The interrupt
  /// hook is asked before every step.
  [[nodiscard]] static std::expected<TransformationRecord, RunFailure> run_steps(
      Model& model, std::span<const PassStep> steps, PassContext& context, size_t level = 1);
};

}  // namespace ov
