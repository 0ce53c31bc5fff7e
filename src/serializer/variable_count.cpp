// Distinct variables of an expression counted through a table over the environment's indices.
#include "serializer/variable_count.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/utils/panic.hpp"

namespace ov {
namespace {

// Index slots the stores hold (a lower bound for the higher-order ones); the walk's cost.
size_t index_slots(const Expression& e) {
  size_t n = e.linear.biases.size();
  if (e.quadratic)
    for (const auto& row : e.quadratic->adj) n += 2 * row.neighborhood.size();
  if (e.higher_order) n += 3 * e.higher_order->entries.size();
  return n;
}

// One byte per index below the environment's next index: what the index names, and whether
// the walk has met it.
class IndexTable {
 public:
  IndexTable(const Environment& env, uint32_t range) : state_(range, kAbsent) {
    for (const auto& [idx, v] : env.variable_map())
      if (idx < range) state_[idx] = v.vtype == Vtype::InvertedBinary ? kInverted : kCounted;
  }

  /// False when `idx` is outside the table; the caller then takes the general path.
  bool add(uint32_t idx) {
    if (idx >= state_.size()) return false;
    uint8_t& s = state_[idx];
    if (s & kSeen) return true;
    s |= kSeen;
    if (s == (kCounted | kSeen)) ++count_;
    if (s == (kAbsent | kSeen) && !missing_) missing_ = idx;
    return true;
  }
  size_t count() const noexcept { return count_; }
  /// The first index met that names no variable.
  std::optional<uint32_t> missing() const noexcept { return missing_; }

 private:
  static constexpr uint8_t kAbsent = 0, kInverted = 1, kCounted = 2, kSeen = 4;
  std::vector<uint8_t> state_;
  size_t count_ = 0;
  std::optional<uint32_t> missing_;
};

// The same visiting order as the general variable walk: nonzero linear terms, then quadratic
// entries row by row (row index, then entry index), then higher-order factors in map order.
bool walk(const Expression& e, IndexTable& table) {
  for (const auto& t : e.linear.biases.terms)
    if (t.bias != 0.0 && !table.add(t.idx)) return false;
  if (e.quadratic) {
    for (const auto& row : e.quadratic->adj) {
      for (const auto& t : row.neighborhood.terms) {
        if (t.bias == 0.0) continue;
        if (!table.add(row.idx) || !table.add(t.idx)) return false;
      }
    }
  }
  if (e.higher_order) {
    std::vector<uint32_t> factors;
    for (const auto& [key, coefficient] : e.higher_order->entries) {
      if (coefficient == 0.0) continue;
      HigherOrderKey::parse_into(key, factors);
      for (const uint32_t idx : factors)
        if (!table.add(idx)) return false;
    }
  }
  return true;
}

// The count, or nothing when the table would cost more than the general walk.
std::optional<size_t> count_dense(const Expression& expr) {
  auto env = expr.environment.read();
  const uint64_t range = env->next_idx();
  // The table costs O(range + variables), both at most the next index.
  if (range > 4 * static_cast<uint64_t>(index_slots(expr)) + 64) return std::nullopt;
  IndexTable table(*env, static_cast<uint32_t>(range));
  if (!walk(expr, table)) return std::nullopt;
  // Like the general count, a missing variable is reported only after the whole walk.
  if (const auto idx = table.missing())
    panic(Error::variable_not_existing(std::to_string(*idx)).debug());
  return table.count();
}

}  // namespace

size_t count_expression_variables(const Expression& expr) {
  // The general path takes the environment's lock itself, so it runs after ours is released.
  if (const auto count = count_dense(expr)) return *count;
  return expr.num_variables();
}

}  // namespace ov
