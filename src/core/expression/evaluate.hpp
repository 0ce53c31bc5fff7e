// Evaluating expressions on samples: dense values by index, a solution's sample, a name map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "core/expression/expression.hpp"
#include "core/solution/sample_view.hpp"
#include "core/utils/ordered_map.hpp"

namespace ov {

/// offset, then each nonzero linear term b * v[i] by index, each nonzero quadratic entry
/// b * (v[r] * v[c]) row by row, each nonzero higher-order term ((b * v[k1]) * v[k2]) ... in map
/// order, every operation rounded on its own (no fused multiply-add). `dense` must be longer
/// than every index the expression uses (the callers size it to `next_idx`).
double evaluate(const Expression& expr, std::span<const double> dense);
/// `evaluate` stepping `poll` as it walks the terms: `Interrupted` when asked to stop.
[[nodiscard]] Result<double> evaluate(const Expression& expr, std::span<const double> dense,
                                      InterruptPoll& poll);

/// `evaluate` on values given by variable index, with their number checked: at least the
/// environment's `next_idx` values (`SampleIncorrectLength` otherwise); the slot of an
/// InvertedBinary variable must hold one minus its twin's value. No walk over the variables and
/// no allocation: the path for evaluating many single samples.
[[nodiscard]] Result<double> evaluate_dense(const Expression& expr, std::span<const double> values);

// Where a variable's value is read from by name: the variable's own, or for an InvertedBinary
// variable one minus its twin's.
struct NamedSlot {
  uint32_t idx;
  std::string name;
  bool inverted;
};

/// The slots of the expression's variables in the order of `ExprVariables`, read under one read
/// lock before any value is, and the environment's `next_idx`. `InvalidInversion` for a
/// twinless InvertedBinary variable, `VariableNotExisting` for a variable or twin the
/// environment no longer holds (its index). Steps `poll` per variable of a term: `Interrupted`
/// when asked to stop.
[[nodiscard]] Result<std::vector<NamedSlot>> named_slots(const Expression& expr, uint32_t& next_idx,
                                                         InterruptPoll& poll);

/// The value on one sample of a solution, read by variable name (an InvertedBinary variable as
/// 1 - its twin's value). `InvalidInversion` for a twinless InvertedBinary variable,
/// `VariableNotExisting` for a missing column (the twin's name for an inverted one) or for a
/// variable or twin the environment no longer holds (its index). Like the other evaluations by
/// name, `Interrupted` when the interrupt hook asks to stop.
[[nodiscard]] Result<double> evaluate_view(const Expression& expr, const SampleView& view);

/// The same, reading values from a map of names.
[[nodiscard]] Result<double> evaluate_named(const Expression& expr,
                                            const OrderedStringMap<double>& values);

// A value given for the variable of a name.
struct NamedValue {
  std::string_view name;
  double value;
};

/// `evaluate_named` on values given in order (a name met again takes the later value), through
/// one dense pass: each value goes to its variable's slot by the environment's name index (and
/// one minus it to its inverted twin's), unnamed slots hold NaN, and the expression is
/// evaluated once. Only a NaN result (a variable without a value, or a true NaN) takes the
/// walk of `evaluate_named`, which gives the same value or the error.
[[nodiscard]] Result<double> evaluate_values(const Expression& expr,
                                             std::span<const NamedValue> values);

// Samples evaluated side by side: the values of kLanes samples are interleaved by variable
// (block[idx * kLanes + lane]), so one pass over the terms serves every lane while each lane
// adds its terms in exactly the order of `evaluate` (same bits, independent add chains).
class BlockEvaluator {
 public:
  static constexpr size_t kLanes = 16;

  /// Parses the higher-order keys once, a step of `poll` per key; `expr` must outlive the
  /// evaluator and stay unchanged. `Interrupted` when the poll asks to stop.
  [[nodiscard]] static Result<BlockEvaluator> make(const Expression& expr, InterruptPoll& poll);

  /// out[lane] = `evaluate` of lane's sample; `block` holds at least kLanes * (max index + 1).
  /// Steps `poll` by `weight` per term of an expression of thousands of them (every few thousand
  /// linear and quadratic terms, per higher-order one): a block of millions of terms takes a
  /// while. `Interrupted` when it asks to stop.
  [[nodiscard]] Status evaluate(const double* block, double* out, InterruptPoll& poll,
                                uint64_t weight) const {
    if (!polled_) [[likely]] {
      evaluate_whole(block, out);
      return {};
    }
    return evaluate_polled(block, out, poll, weight);
  }

 private:
  explicit BlockEvaluator(const Expression& expr) : expr_(&expr) {}
  /// `evaluate` of an expression too short to be worth a poll.
  void evaluate_whole(const double* block, double* out) const;
  [[nodiscard]] Status evaluate_polled(const double* block, double* out, InterruptPoll& poll,
                                       uint64_t weight) const;
  struct Monomial {
    double bias;
    size_t begin;  // into factors_
    size_t end;
  };
  /// acc[lane] += m's value in the lane's sample.
  [[gnu::always_inline]] inline void add_monomial(const Monomial& m, const double* block,
                                                  double* acc) const;
  const Expression* expr_;
  bool polled_ = false;
  std::vector<Monomial> higher_;
  std::vector<uint32_t> factors_;
};

}  // namespace ov
