// The if-else: the one built-in control flow, choosing between two step lists at run time.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transpiler/pass.hpp"

namespace ov {

// Given the model and the context: true, false, or a core error. Shared, so that copies of the
// pass (and the Python object that built it) call one callable.
using IfElseCondition = std::function<Result<bool>(const Model&, const PassContext&)>;

class IfElseControlFlowPass final : public ControlFlowPassInterface {
 public:
  /// The id lists are the unions over `then` followed by `otherwise`, gathered here once (each
  /// shared list read once); `Interrupted` when the hook stops that walk. A missing name
  /// becomes `default_name()`.
  [[nodiscard]] static Result<IfElseControlFlowPass> make(
      std::shared_ptr<const IfElseCondition> condition, std::vector<PassStep> then,
      std::vector<PassStep> otherwise, std::optional<std::string> name = std::nullopt);

  /// "if-else-" and ten characters of [A-Za-z0-9] from the calling thread's generator.
  static std::string default_name();

  std::string_view name() const override { return name_; }
  std::span<const std::string> required() const override { return requires_; }
  std::span<const std::string> provides() const override { return provides_; }
  std::span<const std::string> invalidates() const override { return invalidates_; }
  std::vector<std::span<const PassStep>> branches() const override { return {then_, otherwise_}; }
  /// The plan "{name}-then" with the then steps, or "{name}-else" with the otherwise steps; a
  /// failing condition is returned as `External` around its core error.
  [[nodiscard]] PassResult<ControlFlowPlan> run(const Model& model,
                                                const PassContext& context) const override;
  /// "❔ {name} (empty)" for two empty branches, else both branches side by side as a tree.
  [[nodiscard]] Status describe(StepText& text, size_t indent) const override;

  const std::vector<PassStep>& then_steps() const noexcept { return then_; }
  const std::vector<PassStep>& otherwise_steps() const noexcept { return otherwise_; }
  const std::shared_ptr<const IfElseCondition>& condition() const noexcept { return condition_; }

 private:
  IfElseControlFlowPass(std::shared_ptr<const IfElseCondition> condition,
                        std::vector<PassStep> then, std::vector<PassStep> otherwise,
                        std::string name) noexcept;
  [[nodiscard]] Status draw(StepText& text, size_t indent) const;

  std::string name_;
  std::vector<PassStep> then_;
  std::vector<PassStep> otherwise_;
  std::vector<std::string> requires_;
  std::vector<std::string> provides_;
  std::vector<std::string> invalidates_;
  std::shared_ptr<const IfElseCondition> condition_;
};

}  // namespace ov
