// The accumulator of a sum of many items (`quicksum`): items added in order into one expression
// in place, gathered in batches that are merged into the term stores in one sorted pass.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "core/expression/expression.hpp"
#include "core/model/expr_source.hpp"

namespace ov {

// A quadratic entry (row <= column) as gathered for a merge.
struct PairTerm {
  uint32_t row;
  uint32_t column;
  double bias;
};

// Expressions of one environment given by their terms, as read from items nothing else can
// change: their linear terms, the entries of their quadratic stores (stores without zeros or
// empty rows, which merged into an empty store make the store itself) and their offsets, each in
// item order. Only the order within each list matters to the sum. A run of another environment
// than the target's fails at its first item, so nothing of it is added.
struct TermRun {
  const EnvHandle* env;
  std::span<const OneVarTerm> terms;
  std::span<const PairTerm> pairs;
  std::span<const double> offsets;
};

// One item ready for adding: a variable, a number, a stored expression (read under its lock when
// added), an expression the caller owns and nothing edits (read without a lock), or a run of
// expressions given by their terms. The pointers stay valid until the item is added.
using SumItem = std::variant<const VarRef*, double, ExprSource, const Expression*, TermRun>;

// Variables, numbers and expressions without higher-order store are checked item by item and
// gathered, then added in one sorted merge per store when another kind of item comes, at a
// failure and at the end: summing n such items in any order costs O(n log n), and each
// coefficient is summed in item order, bit for bit as adding the items one by one. Other items
// are added on their own. At the first failing item, those before it are added. No lock is held
// between calls: the caller may run code that reads or edits the target (or reads items) then,
// after `settle`.
//
// A sum of millions of terms takes a second: the accumulator asks the interrupt hook as it goes
// and fails with `Interrupted` when asked to stop, adding nothing more, not even what it has
// gathered (`stopped()` tells this failure apart). A target of its `Own` the caller drops then.
// The `Caller`'s target (`start`) is left as it was: its first write goes to a copy of it, made
// when the copy costs no more than the work done so far, which `finish` (or `settle`, before
// code that may look at it runs) puts in its place; without a copy, no stop comes once it has
// been written. Other threads thus see a long sum into `start` as one edit.
class SumAccumulator {
 public:
  enum class Target : bool { Caller, Own };

  /// `items` (at most the count that triggers a flush) sizes the linear batch. Reads the target's
  /// environment and store presence.
  SumAccumulator(ExprSource target, size_t items, Target whose = Target::Caller);

  /// The target; the caller's own only after `finish`.
  const ExprSource& target() const noexcept { return target_; }
  /// The last failure was a stop asked by the interrupt hook: nothing was added for it.
  bool stopped() const noexcept { return stopped_; }

  /// Adds the items in order; the first failure is returned after the items before it are added
  /// (a stop excepted).
  [[nodiscard]] Status add(std::span<const SumItem> items);
  /// Gathers plain numbers (added to the offset in order).
  void add_numbers(std::span<const double> numbers);
  /// Adds what is gathered.
  [[nodiscard]] Status flush();
  /// Adds what is gathered and puts a copy worked on in the caller's target's place.
  [[nodiscard]] Status finish();
  /// Adds what is gathered before the caller runs code that may read or edit the target: that
  /// code sees every item added so far, and the next `add` reads again what it left.
  [[nodiscard]] Status settle();
  /// Adds what is gathered once it is large: quadratic terms past a fixed count or the stored
  /// terms the last flush passed over (a merge into a stored row passes over the row), linear
  /// ones once they outnumber the stored ones (each merge of those passes over the store). Keeps
  /// the gathered terms bounded while a long sum goes on; the result is the same bit for bit.
  [[nodiscard]] Status flush_if_large();

 private:
  using QuadraticTerm = PairTerm;

  // A step of `weight` units of work; `Interrupted` when the hook asks to stop and a stop is
  // still allowed. Inline, as every item takes one.
  Status step(uint64_t weight) {
    work_ += weight;
    if (written_ && !own_) [[unlikely]]
      return {};
    Status go_on = poll_.step(weight);
    if (!go_on) [[unlikely]]
      note_stop();
    return go_on;
  }
  [[gnu::cold]] void note_stop() noexcept;
  // `step` for the terms of an item, of which a few count as nothing beyond the item.
  Status step_terms(size_t terms) {
    if (terms < kTermsCountedWithTheItem) [[likely]]
      return {};
    return step(terms);
  }
  static constexpr size_t kTermsCountedWithTheItem = 64;
  // Called before each write of the target: the first one of the caller's decides whether the
  // sum goes on in a copy.
  Status writing() {
    if (own_ || written_) [[likely]]
      return {};
    return write_first();
  }
  Status write_first();
  // The copy worked on put in the caller's target's place.
  void commit() {
    if (caller_) [[unlikely]]
      commit_copy();
  }
  void commit_copy();
  // t += o, the target's store presence noted; a stop is allowed as `step` allows it.
  Status add_whole(Expression& t, const Expression& o);
  Status gather(const SumItem& item);
  Status gather_variable(const VarRef& v);
  // Gathers an expression without higher-order store; false for one with it.
  Result<bool> gather_terms(const Expression& o);
  // Adds an item on its own, after what is gathered.
  Status add_alone(const Expression& o);
  Status merge_quadratic(Quadratic& store, size_t& passed);
  // Room for `more` items in `list`, grown as `polled_reserve_more` grows it: the gathered
  // quadratic terms and a stored row may each hold millions. A stop is allowed as `step`
  // allows it.
  template <class T>
  Status room_for(std::vector<T>& list, size_t more);

  ExprSource target_;
  EnvHandle env_;
  std::optional<ReadGuard<Environment>> env_guard_;
  std::vector<OneVarTerm> linear_;
  std::vector<double> numbers_;
  std::vector<QuadraticTerm> quadratic_;
  std::vector<OneVarTerm> merged_;  // reused by `merge_quadratic`
  // Gathered quadratic terms that make a flush: at least as many as the stored terms the last
  // flush passed over, so that the merges of a long sum cost in proportion to its terms.
  size_t quadratic_flush_at_;
  // The target has a quadratic store, or a gathered item brought one (then `first_quadratic_`
  // holds that item's whole store when the target had none: adding it copies it as it is).
  bool has_quadratic_ = false;
  std::optional<Quadratic> first_quadratic_;
  bool settled_ = false;  // code may have edited the target since the last call
  bool own_;              // the target is the sum's own (or a copy of the caller's)
  bool written_ = false;  // the caller's target was written
  bool stopped_ = false;
  std::optional<ExprSource> caller_;  // the caller's target while the sum goes on in a copy
  uint64_t work_ = 0;                 // units of work stepped so far
  InterruptPoll poll_;
};

}  // namespace ov
