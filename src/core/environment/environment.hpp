// The environment: registry of named, typed and bounded variables, shared behind `EnvHandle`.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "core/environment/bound.hpp"
#include "core/environment/variable.hpp"
#include "core/environment/variable_table.hpp"
#include "core/environment/vtype.hpp"
#include "core/utils/ordered_map.hpp"
#include "core/utils/shared.hpp"
#include "core/utils/uuid.hpp"

namespace ov {

class Environment;
class VarRef;
using EnvHandle = Shared<Environment>;

/// Decimal text of an environment identifier.
std::string uuid_decimal_text(Uuid id);

/// `name` with every character that the character rule refuses (a whole UTF-8 character, or
/// one byte of a broken sequence) replaced by '_'; a name the rule allows comes back as it is.
/// The first-character rule is not applied: a caller puts an ASCII letter first.
[[nodiscard]] std::string replace_refused_name_characters(std::string name);

// Static members taking an `EnvHandle` lock it themselves for the one call; members on an
// `Environment` expect the caller to hold its lock (shared, or exclusive for the mutating ones).
// The lock is not reentrant.
class Environment {
 public:
  // Variables in index order (the order they were added in), with the index of their names.
  using VariableMap = VariableTable;

  /// An empty environment with the given identifier; use `create` for a fresh one.
  explicit Environment(Uuid id) noexcept : id_(id) {}

  /// A new, empty environment with a fresh random identifier.
  static EnvHandle create();
  /// A copy of every variable, name and `next_idx` under a fresh identifier.
  static EnvHandle deep_copy(const EnvHandle& env);
  /// `deep_copy`, a variable at a time with a step of `poll` each (millions of them take a
  /// while); `Interrupted` when it asks to stop.
  [[nodiscard]] static Result<EnvHandle> deep_copy(const EnvHandle& env, InterruptPoll& poll);
  /// The identifier, read under the read lock.
  static Uuid id_of(const EnvHandle& env);
  /// Number of variables, inverted twins included.
  static size_t len(const EnvHandle& env);
  /// A handle per variable, in insertion order.
  static std::vector<VarRef> variables(const EnvHandle& env);
  /// `variables`, stepping `poll` per variable: `Interrupted` when it asks to stop.
  [[nodiscard]] static Result<std::vector<VarRef>> variables(const EnvHandle& env,
                                                             InterruptPoll& poll);
  /// The variable of that name; `VariableNotExisting` with the name.
  [[nodiscard]] static Result<VarRef> get(const EnvHandle& env, std::string_view name);
  [[nodiscard]] static Result<Vtype> vtype_of(const EnvHandle& env, std::string_view name);
  /// Same names with equal types and bounds; identifiers, indices, order and twins are ignored.
  /// Takes the two locks one at a time.
  static bool equal_contents(const EnvHandle& a, const EnvHandle& b);
  /// `equal_contents`, asking `poll` once per variable; `Interrupted` when it asks to stop. For
  /// the comparisons users run on whole environments, which take a second for millions of
  /// variables.
  [[nodiscard]] static Result<bool> equal_contents(const EnvHandle& a, const EnvHandle& b,
                                                   InterruptPoll& poll);

  /// Adds a variable under the name rules, under the write lock. Nothing changes on failure.
  /// A name the rules refuse is quoted in the `VariableNameInvalid` as `quoted` does.
  /// InvertedBinary is refused (`UnsupportedOperation`): such a variable exists only as the twin
  /// `VarRef::invert` makes.
  [[nodiscard]] static Result<VarRef> add_variable(const EnvHandle& env, std::string_view name,
                                                   Vtype vtype,
                                                   const std::optional<LazyBounds>& bounds);
  /// As `add_variable`, retrying once under "{name}_{sqids(index holding name)}" when the name
  /// is taken; one write lock spans both attempts.
  [[nodiscard]] static Result<VarRef> add_variable_with_fallback(
      const EnvHandle& env, std::string_view name, Vtype vtype,
      const std::optional<LazyBounds>& bounds);

  /// Adds one variable per element of `shape`, in row-major order, named `prefix` followed by
  /// the element's indices in decimal joined by `delimiter` (a shape without axes has one
  /// element, named `prefix`), each as `add_variable` or `add_variable_with_fallback` would,
  /// under one write lock. Returns their indices. At the first failure it stops and the
  /// variables added before stay, as with single adds; an interrupt (`Interrupted`) or a failed
  /// allocation stops it too and removes what this call added. InvertedBinary is refused even
  /// for an empty shape.
  [[nodiscard]] static Result<std::vector<uint32_t>> add_variables(
      const EnvHandle& env, std::string_view prefix, std::span<const uint64_t> shape,
      std::string_view delimiter, Vtype vtype, const std::optional<LazyBounds>& bounds,
      bool with_fallback);

  // ---- caller holds the lock ----
  Uuid id() const noexcept { return id_; }
  uint32_t next_idx() const noexcept { return next_idx_; }
  size_t size() const noexcept { return variables_.size(); }
  const VariableMap& variable_map() const noexcept { return variables_; }
  /// Whether a variable has the name.
  bool contains_name(std::string_view name) const noexcept {
    return variables_.contains_name(name);
  }
  /// `VariableTable::prefetch_name`.
  void prefetch_name(std::string_view name) const noexcept { variables_.prefetch_name(name); }

  /// Whether `idx` is registered, known without the lock: true while every index below
  /// `next_idx` is registered (no variable removed) and `idx` is one of them. False means
  /// "look it up under the lock". A removal running meanwhile is seen as coming after the test.
  static bool surely_registered(const EnvHandle& env, uint32_t idx) noexcept {
    return idx < env.unguarded().registered_prefix_.load();
  }

  /// The record of an index, or null.
  const Variable* find(uint32_t idx) const noexcept;
  /// The index of a name; `VariableNotExisting` with the name.
  [[nodiscard]] Result<uint32_t> index_of(std::string_view name) const;
  /// The record of an index; `VariableNotExisting` with the index in decimal.
  [[nodiscard]] Result<const Variable*> variable(uint32_t idx) const;
  [[nodiscard]] Result<Variable*> variable_mut(uint32_t idx);
  /// Succeeds when the name is free; `VariableExists` with the name otherwise.
  [[nodiscard]] Status find_name(std::string_view name) const;
  /// The adding routine (name rules, free name, bounds); returns the new index. Caller holds the
  /// write lock or has not shared the environment yet.
  [[nodiscard]] Result<uint32_t> add_variable_unlocked(std::string_view name, Vtype vtype,
                                                       const std::optional<LazyBounds>& bounds);
  /// `add_variable_unlocked`, retrying once under the fallback name when the name is taken.
  [[nodiscard]] Result<uint32_t> add_variable_with_fallback_unlocked(
      std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds);
  /// Sorts names stably by ascending index; every name must be registered (else panics).
  void sort_names_by_index(std::vector<std::string>& names) const;

  // Raw edits for decoders, inversion and model substitution; they check no name rule and
  // leave `next_idx` to the caller.
  /// Room for `count` variables in all, so a decoder's inserts never grow the name index.
  void reserve(size_t count);
  /// `reserve` with a step of `poll` per name moved into a larger name index, for passes that
  /// add millions; `Interrupted` leaves the environment as it was.
  [[nodiscard]] Status reserve(size_t count, InterruptPoll& poll) {
    return variables_.reserve(count, poll);
  }
  /// Adds the variable under `idx` (or replaces the record there) and indexes its name. False,
  /// and nothing changed, when another variable holds the name. Strong guarantee.
  [[nodiscard]] bool insert_variable(uint32_t idx, Variable&& variable);
  void set_next_idx(uint32_t next_idx) noexcept {
    next_idx_ = next_idx;
    publish_prefix();
  }
  /// Removes the variable and its name, keeping the order of the others; `next_idx` stays. A
  /// removed inverted twin's binary variable loses its link, so that a later inversion makes a
  /// new twin and bytes never bring the removed one back. (A twin left without its binary
  /// variable keeps its link: reading it reports the missing variable.)
  void remove_variable(uint32_t idx);
  /// Removes the variables of index `first` and above, the newest, as taking back a batch of
  /// additions does: `remove_variable` for each, in a time that does not grow with the others.
  void remove_newest(uint32_t first) noexcept;
  /// `remove_variable` for each index (unregistered ones skipped) in one pass over the
  /// variables, where one call per index would shift the insertion order each time.
  void remove_variables(std::span<const uint32_t> indices);
  /// `remove_variables` in time linear in the environment with a step of `poll` per variable,
  /// for removals from environments of millions; `Interrupted` leaves the environment as it was,
  /// or, with `VariableTable::OnStop::kClear`, without variables.
  [[nodiscard]] Status remove_variables(
      std::span<const uint32_t> indices, InterruptPoll& poll,
      VariableTable::OnStop on_stop = VariableTable::OnStop::kRestore);

  /// Value equality: identifier, variables in order, names and `next_idx`.
  friend bool operator==(const Environment& a, const Environment& b);
  /// `a == b` stepping `poll` per variable compared; `Interrupted` when it asks to stop.
  [[nodiscard]] static Result<bool> equal(const Environment& a, const Environment& b,
                                          InterruptPoll& poll);

 private:
  // The length of the registered index prefix, readable without the lock; copies carry it.
  class RegisteredPrefix {
   public:
    RegisteredPrefix() noexcept = default;
    RegisteredPrefix(const RegisteredPrefix& other) noexcept : end_(other.load()) {}
    RegisteredPrefix& operator=(const RegisteredPrefix& other) noexcept {
      store(other.load());
      return *this;
    }
    uint32_t load() const noexcept { return end_.load(std::memory_order_acquire); }
    void store(uint32_t end) noexcept { end_.store(end, std::memory_order_release); }

   private:
    std::atomic<uint32_t> end_{0};
  };

  // When `idx` is an inverted twin: clears its binary variable's link to it.
  void unlink_twin(uint32_t idx) noexcept;

  // Every edit of the variables or of `next_idx` ends with this (a removal also withdraws the
  // prefix before it starts): all indices below `next_idx` are registered exactly when there
  // are as many variables as indices handed out, as indices are handed out in order.
  void publish_prefix() noexcept {
    registered_prefix_.store(variables_.size() == next_idx_ ? next_idx_ : 0);
  }

  Uuid id_;
  VariableMap variables_;
  uint32_t next_idx_ = 0;
  RegisteredPrefix registered_prefix_;
};

}  // namespace ov
