// Execution of step lists, and the manager's text.
#include "transpiler/manager.hpp"

#include "base/interrupt.hpp"
#include "transpiler/nesting.hpp"

namespace ov {
namespace {

// Runs one step and appends its entry to `record`. A pipeline or control-flow step whose nested
// run fails still appends its entry with the nested record as far as it got.
struct Run {
  Model& model;
  std::span<const PassStep> rest;  // this step and the ones after it
  PassContext& context;
  TransformationRecord& record;
  size_t level;  // of the list this step belongs to

  PassStatus operator()(const TransformationPassPtr& p) const {
    auto artifact = p->run(model, context);
    if (!artifact) return fail(std::move(artifact).error());
    record.entries.push_back(
        PassEntry::transform(std::string(p->id()), std::string(p->name()), std::move(*artifact)));
    context.invalidate(p->invalidates());
    return {};
  }
  PassStatus operator()(const AnalysisPassPtr& p) const {
    {
      const PassContext snapshot = context.snapshot();
      if (auto ran = p->run(model, snapshot, context); !ran) return ran;
    }
    record.entries.push_back(PassEntry::analysis(std::string(p->name())));
    return {};
  }
  PassStatus operator()(const MetaAnalysisPassPtr& p) const {
    if (auto ran = p->run(rest, context); !ran) return ran;
    record.entries.push_back(PassEntry::meta_analysis(std::string(p->name())));
    return {};
  }
  PassStatus operator()(const ControlFlowPassPtr& p) const {
    auto plan = p->run(model, context);
    if (!plan) return fail(std::move(plan).error());
    // A plan is known only now; what it holds must fit below this step as built lists do.
    if (auto fits = check_nesting(plan->steps, level + 1); !fits) return fits;
    return nested(PassEntryKind::ControlFlow, std::string(p->name()), std::move(plan->name),
                  plan->steps);
  }
  PassStatus operator()(const CompositePassPtr& p) const {
    PassResult<ErasedArtifact> artifact = [&] {
      const PassContext snapshot = context.snapshot();
      return p->run(model, snapshot, context);
    }();
    if (!artifact) return fail(std::move(artifact).error());
    record.entries.push_back(
        PassEntry::composite(std::string(p->id()), std::string(p->name()), std::move(*artifact)));
    context.invalidate(p->invalidates());
    return {};
  }
  PassStatus operator()(const PassPipelinePtr& p) const {
    return nested(PassEntryKind::Pipeline, {}, p->name, p->steps);
  }

  PassStatus nested(PassEntryKind kind, std::string pass_name, std::string name,
                    std::span<const PassStep> steps) const {
    if (level >= kPassNestingLimit)
      return fail(TranspileError::nesting_too_deep(kPassNestingLimit));
    auto ran = PassManager::run_steps(model, steps, context, level + 1);
    TransformationRecord inner = ran ? std::move(*ran) : std::move(ran.error().record);
    record.entries.push_back(
        kind == PassEntryKind::Pipeline
            ? PassEntry::pipeline(std::move(name), std::move(inner))
            : PassEntry::control_flow(std::move(pass_name), std::move(name), std::move(inner)));
    if (!ran) return fail(std::move(ran.error().error));
    return {};
  }
};

}  // namespace

Result<std::string> PassManager::describe() const {
  return "PassManager\n" + OV_TRY(describe_steps(steps, 0));
}

std::expected<TransformationRecord, RunFailure> PassManager::run_steps(
    Model& model, std::span<const PassStep> steps, PassContext& context, size_t level) {
  TransformationRecord record;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (auto go_on = check_interrupt(); !go_on) {
      return std::unexpected(
          RunFailure{TranspileError::external(std::move(go_on).error()), std::move(record)});
    }
    auto ran = std::visit(Run{model, steps.subspan(i), context, record, level}, steps[i].pass);
    if (!ran) return std::unexpected(RunFailure{std::move(ran).error(), std::move(record)});
  }
  return record;
}

}  // namespace ov
