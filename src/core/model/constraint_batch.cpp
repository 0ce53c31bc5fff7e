// Batch names, and batch addition in order with the environment check of a model's collection
// first.
#include "core/model/constraint_batch.hpp"

#include <array>
#include <iterator>
#include <string_view>

#include "base/interrupt.hpp"

namespace ov {

namespace {

// Builds "{prefix}_{index}": prefix "x" and index 3 give "x_3".
std::string positional_name(std::string_view prefix, size_t index) {
  std::string name(prefix);
  name += '_';
  name += std::to_string(index);
  return name;
}

}  // namespace

// Only a listed sequence is refused here; a prefix passes, as does no naming at all.
Status check_not_listed(const BatchNames& names) {
  if (names.listed == nullptr) return {};
  return fail(Error::internal(
      "names sequence is not allowed when constraints are provided as ConstraintCollection or as "
      "a sequence of (name, constraint)/(constraint, name) \nitems"));
}

// With no listed names any count passes. With three names for four constraints the message reads
// "(got 3, expected 4)".
Status check_listed_count(const BatchNames& names, size_t constraints) {
  if (names.listed == nullptr || names.listed->size() == constraints) return {};
  return fail(Error::internal("names and constraints must have the same length (got " +
                              std::to_string(names.listed->size()) + ", expected " +
                              std::to_string(constraints) + ")"));
}

// Listed names win over a prefix. `index` must be below the listed size, which
// `check_listed_count` ensures when run first.
std::optional<std::string> listed_name(const BatchNames& names, size_t index) {
  if (names.listed != nullptr) return (*names.listed)[index];
  if (names.prefix != nullptr) return positional_name(*names.prefix, index);
  return std::nullopt;
}

// Joins with no separator, unlike the positional names: prefix "a" and key "b" give "ab".
std::string keyed_name(const BatchNames& names, const std::string& key) {
  return names.prefix != nullptr ? *names.prefix + key : key;
}

std::optional<std::string> element_name(const BatchNames& names, std::optional<std::string> own,
                                        size_t index) {
  // With no prefix the element's own name passes through unchanged, including none.
  if (names.prefix == nullptr) return own;
  return own ? *names.prefix + "_" + *own : positional_name(*names.prefix, index);
}

Status check_entering(const EnvHandle* model_env, const Constraint& constraint) {
  if (model_env == nullptr) return {};
  return check_same_environment(*model_env, constraint.lhs.environment);
}

Result<std::vector<std::string>> add_batch(ConstraintCollection& target, const EnvHandle* model_env,
                                           ConstraintBatch batch) {
  InterruptPoll poll;
  // The whole batch is checked before the first addition, so a constraint of another environment
  // fails the call with nothing added.
  for (const auto& item : batch.items) {
    OV_TRY(poll.step());
    OV_TRY(check_entering(model_env, item.first));
  }
  std::vector<std::string> names;
  names.reserve(batch.items.size());
  target.data.reserve(target.size() + batch.items.size());
  // Zero makes the first automatic name search start at the collection's size; the same counter
  // then carries across the run.
  uint64_t next_auto = 0;
  // Taken after the reserve, so `take_back` removes exactly the entries this loop adds.
  const size_t mark = target.data.mark();
  for (auto& [constraint, name] : batch.items) {
    if (Status go_on = poll.step(); !go_on) [[unlikely]] {
      // Stopped: the constraints this call added go again.
      target.data.take_back(mark);
      return fail(std::move(go_on).error());
    }
    // An error from `add` returns here without `take_back`, so the constraints added before it
    // stay.
    names.push_back(OV_TRY(target.add(std::move(constraint), std::move(name), next_auto)));
  }
  return names;
}

Result<std::vector<Comparator>> comparators_in_order(const ConstraintCollection& collection) {
  std::vector<Comparator> out;
  // Indexed by the comparator's value (0 to 2), marking which ones were already seen.
  std::array<bool, 3> met{};
  InterruptPoll poll;
  for (const auto& [key, constraint] : collection.data) {
    OV_TRY(poll.step());
    auto n = static_cast<size_t>(constraint.comparator);
    if (met[n]) continue;
    met[n] = true;
    out.push_back(constraint.comparator);
    // All three seen, so the rest of the collection cannot add anything.
    if (out.size() == met.size()) break;
  }
  return out;
}

}  // namespace ov
