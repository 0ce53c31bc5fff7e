// Passes of every kind with declared ids and a scripted run, for the manager and text tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "transpiler/if_else.hpp"
#include "transpiler/pass.hpp"

namespace ov::testing {

using Ids = std::vector<std::string>;

// Shared log of the passes run, by name, in order.
using RunLog = std::shared_ptr<std::vector<std::string>>;

// Stands in for a transformation: `run` appends `name_` to the shared log when one is set, then
// returns `body`'s result. With no `body` it returns an artifact keyed by `id_` with an empty
// payload, which the manager tests expect in records as `{"orvela::t", {}}`.
struct FakeTransformation final : TransformationPassInterface {
  std::string id_, name_;
  Ids requires_, invalidates_;
  RunLog log;
  // Left empty by the factory functions, so the default result applies unless a test assigns one.
  std::function<PassResult<ErasedArtifact>(Model&, const PassContext&)> body;

  std::string_view id() const override { return id_; }
  std::string_view name() const override { return name_; }
  std::span<const std::string> required() const override { return requires_; }
  std::span<const std::string> invalidates() const override { return invalidates_; }
  PassResult<ErasedArtifact> run(Model& model, const PassContext& context) const override {
    // The name is logged before `body` runs, so a pass whose body fails still appears in the log.
    if (log) log->push_back(name_);
    if (body) return body(model, context);
    return ErasedArtifact{id_, {}};
  }
};

// Stands in for an analysis: `run` logs its name, then either calls `body` or writes an
// `AnalysisMarker` under `provides_`. The manager tests later check for that id with
// `context.contains`.
struct FakeAnalysis final : AnalysisPassInterface {
  std::string name_, provides_;
  Ids requires_;
  RunLog log;
  std::function<PassStatus(const Model&, const PassContext&, PassContext&)> body;

  std::string_view name() const override { return name_; }
  std::string_view provides() const override { return provides_; }
  std::span<const std::string> required() const override { return requires_; }
  PassStatus run(const Model& model, const PassContext& snapshot,
                 PassContext& context) const override {
    if (log) log->push_back(name_);
    if (body) return body(model, snapshot, context);
    // The marker goes into the writable context, not the snapshot, so later steps see it.
    context.insert_value(provides_, AnalysisMarker{});
    return {};
  }
};

// Stands in for a meta-analysis: by default it only logs and succeeds, storing nothing under
// `provides_`. The validation test still treats `provides_` as available after this step.
struct FakeMetaAnalysis final : MetaAnalysisPassInterface {
  std::string name_, provides_;
  RunLog log;
  std::function<PassStatus(std::span<const PassStep>, PassContext&)> body;

  std::string_view name() const override { return name_; }
  std::string_view provides() const override { return provides_; }
  PassStatus run(std::span<const PassStep> steps, PassContext& context) const override {
    if (log) log->push_back(name_);
    if (body) return body(steps, context);
    return {};
  }
};

// Stands in for a control-flow pass whose plan a test scripts. By default it returns an empty plan
// named `name_` plus "-plan".
struct FakeControlFlow final : ControlFlowPassInterface {
  std::string name_;
  Ids requires_, provides_, invalidates_;
  RunLog log;
  std::function<PassResult<ControlFlowPlan>(const Model&, const PassContext&)> body;

  std::string_view name() const override { return name_; }
  std::span<const std::string> required() const override { return requires_; }
  std::span<const std::string> provides() const override { return provides_; }
  std::span<const std::string> invalidates() const override { return invalidates_; }
  // With no branches, validation falls back to this pass's own `required`, `provides` and
  // `invalidates` lists, as the manager's "flow" checks show.
  std::vector<std::span<const PassStep>> branches() const override { return {}; }
  PassResult<ControlFlowPlan> run(const Model& model, const PassContext& context) const override {
    if (log) log->push_back(name_);
    if (body) return body(model, context);
    return ControlFlowPlan{name_ + "-plan", {}};
  }
};

// Stands in for a composite pass: its id is fixed whatever `name_` is. `run` writes a marker under
// `provides_` and returns the fixed payload {1, 2}, both of which RecordsEveryKind expects.
struct FakeComposite final : CompositePassInterface {
  std::string name_, provides_;
  Ids requires_, invalidates_;
  RunLog log;

  std::string_view id() const override { return "orvela::composite"; }
  std::string_view name() const override { return name_; }
  std::span<const std::string> required() const override { return requires_; }
  std::string_view provides() const override { return provides_; }
  std::span<const std::string> invalidates() const override { return invalidates_; }
  // Only the writable context is used. The model and the snapshot are ignored.
  PassResult<ErasedArtifact> run(Model&, const PassContext&, PassContext& context) const override {
    if (log) log->push_back(name_);
    context.insert_value(provides_, AnalysisMarker{});
    return ErasedArtifact{"orvela::composite", {1, 2}};
  }
};

// Builds a transformation whose id is "orvela::" plus the name, so "t" gets the id "orvela::t".
inline std::shared_ptr<FakeTransformation> transformation(std::string name, Ids required = {},
                                                          Ids invalidates = {}, RunLog log = {}) {
  auto p = std::make_shared<FakeTransformation>();
  // This must come before the move on the next line, which leaves `name` unspecified.
  p->id_ = "orvela::" + name;
  p->name_ = std::move(name);
  p->requires_ = std::move(required);
  p->invalidates_ = std::move(invalidates);
  p->log = std::move(log);
  return p;
}

inline std::shared_ptr<FakeAnalysis> analysis(std::string name, std::string provides,
                                              Ids required = {}, RunLog log = {}) {
  auto p = std::make_shared<FakeAnalysis>();
  p->name_ = std::move(name);
  p->provides_ = std::move(provides);
  p->requires_ = std::move(required);
  p->log = std::move(log);
  return p;
}

inline std::shared_ptr<FakeMetaAnalysis> meta_analysis(std::string name, std::string provides,
                                                       RunLog log = {}) {
  auto p = std::make_shared<FakeMetaAnalysis>();
  p->name_ = std::move(name);
  p->provides_ = std::move(provides);
  p->log = std::move(log);
  return p;
}

inline std::shared_ptr<FakeComposite> composite(std::string name, std::string provides,
                                                Ids required = {}, Ids invalidates = {},
                                                RunLog log = {}) {
  auto p = std::make_shared<FakeComposite>();
  p->name_ = std::move(name);
  p->provides_ = std::move(provides);
  p->requires_ = std::move(required);
  p->invalidates_ = std::move(invalidates);
  p->log = std::move(log);
  return p;
}

inline std::shared_ptr<PassPipeline> pipeline(std::string name, std::vector<PassStep> steps) {
  return std::make_shared<PassPipeline>(PassPipeline{std::move(name), std::move(steps)});
}

// An if-else whose condition always gives `holds`.
inline std::shared_ptr<IfElseControlFlowPass> if_else(std::vector<PassStep> then,
                                                      std::vector<PassStep> otherwise,
                                                      std::string name = "ie",
                                                      Result<bool> holds = true) {
  // The lambda captures `holds` by value and returns it on every call. A failed `Result` therefore
  // makes every condition check fail the same way.
  auto condition = std::make_shared<const IfElseCondition>(
      [holds](const Model&, const PassContext&) { return holds; });
  // `.value()` takes `make`'s success for granted, so a refused construction stops the test here.
  return std::make_shared<IfElseControlFlowPass>(
      IfElseControlFlowPass::make(condition, std::move(then), std::move(otherwise), name).value());
}

}  // namespace ov::testing
