// Replacement of many variables of a model, one after another, by linear expressions.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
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
// The replaced variables leave the environment in `finish` (or `release_replaced`), not at
// their step; a binary target whose inverted twin is not a target before it is left to
// `Model::substitute`, which may keep it. The model may not be used otherwise until `finish`
// has run.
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

  /// Removes the variables replaced so far from the environment now, freeing their names.
  void release_replaced();

  /// Writes the stores back as the last substitution leaves them (zeros that did not cancel in
  /// the last step dropped, empty stores absent) and removes the replaced variables from the
  /// environment, a batch at a time, asking the interrupt hook between batches. Interrupted, the
  /// model is whole but holds replaced variables that no expression uses any more; calling
  /// again goes on. Must run (or `abandon`) before the model is used again.
  [[nodiscard]] Status finish();

  /// For a run that stops here: writes the stores back as `finish` does but leaves the replaced
  /// variables in the environment, unused, so that an interrupted run ends at once.
  void abandon();

 private:
  struct Work;
  struct VarInfo;
  struct Scratch;

  void index_expressions();
  void learn_variables(const Expression& replacement);
  [[nodiscard]] Status step(Work& work, uint32_t t, const Expression& replacement);
  void normalise(Work& work);
  void write_back();

  Model& model_;
  std::vector<uint32_t> targets_;
  size_t next_ = 0;      // the step `substitute` runs next
  size_t released_ = 0;  // targets before this one have left the environment
  bool direct_ = false;  // every step is `Model::substitute` itself
  bool finished_ = false;
  uint32_t initial_next_idx_ = 0;
  std::vector<uint32_t> step_of_;  // by variable index: the target's step, or none
  std::vector<VarInfo> vars_;      // by variable index, for the reductions of products
  std::vector<Work> work_;         // the objective, then every constraint's left side
  // For each step, the expressions that hold its target: [step_start_[s], step_start_[s + 1]).
  std::vector<uint32_t> step_start_;
  std::vector<uint32_t> step_exprs_;
  std::unique_ptr<Scratch> scratch_;  // buffers reused from step to step
  InterruptPoll poll_;
  Status indexed_;  // the stop that ended the indexing: every step fails with it
  // Terms the steps since the last poll went through: a step of one expression of millions of
  // terms may touch thousands of them, and weighs that much at the next step's poll.
  uint64_t stepped_terms_ = 0;
};

/// The end of a pass's substitution steps, whose outcome is `steps`: after an interruption the
/// substitution is abandoned, so the run stops at once; otherwise it is finished. The steps'
/// failure, else that of `finish`, is the result.
[[nodiscard]] PassStatus end_substitution(SequentialSubstitution& substitution, PassStatus steps);

}  // namespace ov
