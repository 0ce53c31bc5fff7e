// Distinct variables of an expression counted through a bitmap over the environment's indices.
#include "serializer/variable_count.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/utils/panic.hpp"

namespace ov {
namespace {

// Indices in order of first appearance, as the general variable walk yields them: nonzero
// linear terms, then quadratic entries row by row (row index, then entry index), then
// higher-order factors in map order. Empty when an index lies outside the bitmap.
class FirstSeen {
 public:
  explicit FirstSeen(uint32_t range) : seen_(range, false) {}

  /// False when `idx` is outside the bitmap; the caller then takes the general path.
  bool add(uint32_t idx) {
    if (idx >= seen_.size()) return false;
    if (!seen_[idx]) {
      seen_[idx] = true;
      order_.push_back(idx);
    }
    return true;
  }
  const std::vector<uint32_t>& order() const noexcept { return order_; }

 private:
  std::vector<bool> seen_;
  std::vector<uint32_t> order_;
};

bool walk(const Expression& e, FirstSeen& seen) {
  for (const auto& t : e.linear.biases.terms)
    if (t.bias != 0.0 && !seen.add(t.idx)) return false;
  if (e.quadratic) {
    for (const auto& row : e.quadratic->adj) {
      for (const auto& t : row.neighborhood.terms) {
        if (t.bias == 0.0) continue;
        if (!seen.add(row.idx) || !seen.add(t.idx)) return false;
      }
    }
  }
  if (e.higher_order) {
    std::vector<uint32_t> factors;
    for (const auto& [key, coefficient] : e.higher_order->entries) {
      if (coefficient == 0.0) continue;
      HigherOrderKey::parse_into(key, factors);
      for (const uint32_t idx : factors)
        if (!seen.add(idx)) return false;
    }
  }
  return true;
}

// The count, or nothing when the indices do not suit a bitmap.
std::optional<size_t> count_dense(const Expression& expr) {
  auto env = expr.environment.read();
  const uint64_t range = env->next_idx();
  // A bitmap much larger than the variable count would cost more than the hash set it replaces.
  if (range > 4 * static_cast<uint64_t>(env->size()) + 64) return std::nullopt;
  FirstSeen seen(static_cast<uint32_t>(range));
  if (!walk(expr, seen)) return std::nullopt;
  size_t count = 0;
  for (const uint32_t idx : seen.order()) {
    const Variable* v = env->find(idx);
    if (v == nullptr) panic(Error::variable_not_existing(std::to_string(idx)).debug());
    if (v->vtype != Vtype::InvertedBinary) ++count;
  }
  return count;
}

}  // namespace

size_t count_expression_variables(const Expression& expr) {
  // The general path takes the environment's lock itself, so it runs after ours is released.
  if (const auto count = count_dense(expr)) return *count;
  return expr.num_variables();
}

}  // namespace ov
