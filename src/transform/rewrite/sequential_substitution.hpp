// Replacement of many variables of a model, one after another, by linear expressions.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/interrupt.hpp"
#include "core/model/model.hpp"
#include "transpiler/pass_error.hpp"

namespace ov {

// Gives the model that calling `Model::substitute` once per variable, in the same order, gives,
// bit for bit: coefficients, offsets, stored zeros and store presence (higher-order terms in an
// order the map leaves unspecified anyway). One call rebuilds every expression of the model, so
// n variables cost n times its size; here each step touches only the terms that hold its
// variable and the stores are written back once, in `finish`.
//
// Preconditions of `substitute`, which the built-in passes meet: the replacement is linear, does
// not hold its target, and its variables are either all added to the environment after
// construction or a single one. (Then no coefficient of the model receives, within one step,
// more than one contribution before its own value in the order `Model::substitute` adds them,
// so adding in place rounds alike.) A model whose expressions name a variable the environment
// does not hold is handled by `Model::substitute` itself, step by step, which reports it.
//
// The replaced variables leave the environment in `finish`, not at their step; a binary target
// whose inverted twin is not a target before it is left to `Model::substitute`, which may keep
// it. The model may not be used otherwise until `finish` has run, nor at all after `abandon` or
// an interrupted `finish`: it is then only fit to be dropped.
class SequentialSubstitution {
 public:
  /// `targets`: the variables that will be replaced, in the order of the calls.
  SequentialSubstitution(Model& model, std::span<const uint32_t> targets);
  ~SequentialSubstitution();
  SequentialSubstitution(const SequentialSubstitution&) = delete;
  SequentialSubstitution& operator=(const SequentialSubstitution&) = delete;

  /// Replaces the next target, which `target` must be, by `replacement`. On failure this step
  /// has changed nothing; the interrupt hook is asked as the steps go (`Interrupted`).
  [[nodiscard]] Status substitute(const VarRef& target, const Expression& replacement);

  /// Frees `name` when a variable replaced so far holds it (a variable added for a later step
  /// may take it then): that variable holds a name no variable can take until `finish` removes
  /// it. False, and nothing changed, when no replaced variable holds the name.
  bool free_name(std::string_view name);

  /// Writes the stores back as the last substitution leaves them (zeros that did not cancel in
  /// the last step dropped, empty stores absent) and removes the replaced variables from the
  /// environment, in time linear in the model, asking the interrupt hook as it goes. Must run
  /// (or `abandon`) before the model is used again; interrupted, it leaves a model to drop.
  [[nodiscard]] Status finish();

  /// For a run that stops here, whose model is dropped: rebuilds nothing, so that the run ends
  /// at once.
  void abandon() noexcept { finished_ = true; }

 private:
  struct Extra;
  struct Work;
  struct VarInfo;
  struct Pair;
  struct Scratch;

  /// Reads the targets and the variables' records, stepping `poll_`.
  [[nodiscard]] Status set_up(std::span<const uint32_t> targets);
  void index_expressions();
  /// Reads the records of the replacement's variables and of the pairs' partners not known yet.
  void learn_variables(const Expression& replacement, std::span<const Pair> pairs);
  /// Whether the environment holds `idx`, without its lock while no variable has left it.
  bool registered(uint32_t idx) const;
  [[nodiscard]] Status step(Work& work, uint32_t t, const Expression& replacement);
  /// Writes one expression's stores back, stepping `poll_`; a stop leaves it to drop.
  [[nodiscard]] Status normalise(Work& work);
  [[nodiscard]] Status write_back();

  Model& model_;
  std::vector<uint32_t> targets_;
  size_t next_ = 0;      // the step `substitute` runs next
  bool direct_ = false;  // every step is `Model::substitute` itself, which removes its target
  bool finished_ = false;
  bool removed_ = false;  // the replaced variables have left the environment
  uint32_t initial_next_idx_ = 0;
  std::vector<uint32_t> step_of_;  // by variable index: the target's step, or none
  std::vector<VarInfo> vars_;      // by variable index, for the reductions of products
  std::vector<Work> work_;         // the objective, then every constraint's left side
  // For each step, the expressions that hold its target: [step_start_[s], step_start_[s + 1]).
  std::vector<uint32_t> step_start_;
  std::vector<uint32_t> step_exprs_;
  std::unique_ptr<Scratch> scratch_;  // buffers reused from step to step
  InterruptPoll poll_;
  Status indexed_;  // the stop that ended the set-up or the indexing: every step fails with it
  // Terms the steps since the last poll went through: a step of one expression of millions of
  // terms may touch thousands of them, and weighs that much at the next step's poll.
  uint64_t stepped_terms_ = 0;
};

/// The end of a pass's substitution steps, whose outcome is `steps`: after an interruption the
/// substitution is abandoned, so the run stops at once; otherwise it is finished. The steps'
/// failure, else that of `finish`, is the result.
[[nodiscard]] PassStatus end_substitution(SequentialSubstitution& substitution, PassStatus steps);

}  // namespace ov
