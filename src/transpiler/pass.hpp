// The five pass interfaces, the pass step, the pipeline and the control-flow plan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/model/model.hpp"
#include "transpiler/pass_context.hpp"
#include "transpiler/pass_error.hpp"
#include "transpiler/record.hpp"

namespace ov {

// Every pass is built once and never changes afterwards: steps, pipelines, plans and the Python
// objects share it by reference counting, and every operation but `run` is free of side effects.
// The manager uses passes only through these interfaces; a caller that needs the concrete type
// (the Python layer, turning a step back into its object) tests it with `dynamic_cast`.
// Views returned by a pass stay valid while the pass lives. `requires` is a C++ keyword, so the
// required ids are `required()`.

struct PassStep;
struct ControlFlowPlan;
class StepText;

/// "⚙️ ", "🔎 ", "🔭 ", "🔀 ", "🧩 ", "🛢️ " and "❔ ": the kind marks of describe texts.
inline constexpr std::string_view kTransformationMark = "\u2699\uFE0F ";
inline constexpr std::string_view kAnalysisMark = "\U0001F50E ";
inline constexpr std::string_view kMetaAnalysisMark = "\U0001F52D ";
inline constexpr std::string_view kControlFlowMark = "\U0001F500 ";
inline constexpr std::string_view kCompositeMark = "\U0001F9E9 ";
inline constexpr std::string_view kPipelineMark = "\U0001F6E2\uFE0F ";
inline constexpr std::string_view kIfElseMark = "\u2754 ";

/// Rewrites the model in place and returns an artifact from which its effect on solutions can
/// be undone.
class TransformationPassInterface {
 public:
  virtual ~TransformationPassInterface() = default;
  /// "orvela::" and the name; also the key of the pass's backward mapping.
  virtual std::string_view id() const = 0;
  virtual std::string_view name() const = 0;
  virtual std::span<const std::string> required() const = 0;
  /// Ids whose context entries are stale once the pass has run.
  virtual std::span<const std::string> invalidates() const = 0;
  [[nodiscard]] virtual PassResult<ErasedArtifact> run(Model& model,
                                                       const PassContext& context) const = 0;
  virtual std::string describe() const;
};

/// Reads the model and stores one result in the context under its `provides` id.
class AnalysisPassInterface {
 public:
  virtual ~AnalysisPassInterface() = default;
  virtual std::string_view name() const = 0;
  virtual std::string_view provides() const = 0;
  virtual std::span<const std::string> required() const = 0;
  /// `snapshot` is a copy of the context taken just before the call; results go to `context`.
  [[nodiscard]] virtual PassStatus run(const Model& model, const PassContext& snapshot,
                                       PassContext& context) const = 0;
  virtual std::string describe() const;
};

/// Looks at the step list itself rather than at the model.
class MetaAnalysisPassInterface {
 public:
  virtual ~MetaAnalysisPassInterface() = default;
  virtual std::string_view name() const = 0;
  virtual std::string_view provides() const = 0;
  /// `steps`: the current list from this step to its end, this step first.
  [[nodiscard]] virtual PassStatus run(std::span<const PassStep> steps,
                                       PassContext& context) const = 0;
  virtual std::string describe() const;
};

/// Decides at run time which steps run next; the manager runs them nested under it.
class ControlFlowPassInterface {
 public:
  virtual ~ControlFlowPassInterface() = default;
  virtual std::string_view name() const = 0;
  virtual std::span<const std::string> required() const = 0;
  virtual std::span<const std::string> provides() const = 0;
  virtual std::span<const std::string> invalidates() const = 0;
  /// Every step list that `run` may return, for validation; none when they cannot be known.
  virtual std::vector<std::span<const PassStep>> branches() const = 0;
  [[nodiscard]] virtual PassResult<ControlFlowPlan> run(const Model& model,
                                                        const PassContext& context) const = 0;
  /// Adds the pass's lines to a step-list text, `indent` spaces before the first: "🔀 " and the
  /// name, unless the pass draws step lists of its own (which may nest, hence the fallible
  /// text, step_text.hpp).
  [[nodiscard]] virtual Status describe(StepText& text, size_t indent) const;
};

/// A transformation that also provides one analysis result.
class CompositePassInterface {
 public:
  virtual ~CompositePassInterface() = default;
  virtual std::string_view id() const = 0;
  virtual std::string_view name() const = 0;
  virtual std::span<const std::string> required() const = 0;
  virtual std::string_view provides() const = 0;
  virtual std::span<const std::string> invalidates() const = 0;
  [[nodiscard]] virtual PassResult<ErasedArtifact> run(Model& model, const PassContext& snapshot,
                                                       PassContext& context) const = 0;
  virtual std::string describe() const;
};

struct PassPipeline;

using TransformationPassPtr = std::shared_ptr<const TransformationPassInterface>;
using AnalysisPassPtr = std::shared_ptr<const AnalysisPassInterface>;
using MetaAnalysisPassPtr = std::shared_ptr<const MetaAnalysisPassInterface>;
using ControlFlowPassPtr = std::shared_ptr<const ControlFlowPassInterface>;
using CompositePassPtr = std::shared_ptr<const CompositePassInterface>;
using PassPipelinePtr = std::shared_ptr<const PassPipeline>;

// Variant numbers are the step tags: Transformation 0 ... Pipeline 5.
enum class PassStepKind : uint8_t {
  Transformation = 0,
  Analysis,
  MetaAnalysis,
  ControlFlow,
  Composite,
  Pipeline,
};

// One step of a list: a shared pass of one kind, or a shared pipeline. Copying a step copies
// the reference, never the pass.
struct PassStep {
  using Payload = std::variant<TransformationPassPtr, AnalysisPassPtr, MetaAnalysisPassPtr,
                               ControlFlowPassPtr, CompositePassPtr, PassPipelinePtr>;
  Payload pass;

  /// A step of the kind whose interface `T` implements (a pipeline for `PassPipeline`).
  template <class T>
  PassStep(std::shared_ptr<T> p) : pass(payload_of(std::move(p))) {}  // NOLINT: implicit

  PassStepKind kind() const noexcept { return static_cast<PassStepKind>(pass.index()); }

 private:
  template <class T>
  static Payload payload_of(std::shared_ptr<T> p) {
    if constexpr (std::is_convertible_v<T*, const TransformationPassInterface*>) {
      return TransformationPassPtr(std::move(p));
    } else if constexpr (std::is_convertible_v<T*, const AnalysisPassInterface*>) {
      return AnalysisPassPtr(std::move(p));
    } else if constexpr (std::is_convertible_v<T*, const MetaAnalysisPassInterface*>) {
      return MetaAnalysisPassPtr(std::move(p));
    } else if constexpr (std::is_convertible_v<T*, const ControlFlowPassInterface*>) {
      return ControlFlowPassPtr(std::move(p));
    } else if constexpr (std::is_convertible_v<T*, const CompositePassInterface*>) {
      return CompositePassPtr(std::move(p));
    } else {
      static_assert(std::is_convertible_v<T*, const PassPipeline*>, "not a pass or a pipeline");
      return PassPipelinePtr(std::move(p));
    }
  }
};

// A named list of steps that runs as one step; pipelines nest.
struct PassPipeline {
  std::string name;
  std::vector<PassStep> steps;
};

// What a control-flow pass returns: the steps the manager runs next, nested under it.
struct ControlFlowPlan {
  std::string name;
  std::vector<PassStep> steps;
};

}  // namespace ov
