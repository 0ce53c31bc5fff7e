// Distinct variables of an expression counted through a table over the environment's indices.
#include "serializer/variable_count.hpp"

#include <string>

namespace ov {

size_t index_slots(const Expression& e) {
  size_t n = e.linear.biases.size();
  if (e.quadratic)
    for (const auto& row : e.quadratic->adj) n += 2 * row.neighborhood.size();
  if (e.higher_order) n += 3 * e.higher_order->entries.size();
  return n;
}

VariableCounter::VariableCounter(const Expression& expr, size_t slots) : expr_(expr) {
  auto env = expr.environment.read();
  const uint64_t range = env->next_idx();
  // The table costs O(range + variables), both at most the next index.
  if (range > 4 * static_cast<uint64_t>(slots) + 64) {
    general_ = true;
    return;
  }
  state_.assign(range, kAbsent);
  for (const auto& [idx, v] : env->variable_map())
    if (idx < range) state_[idx] = v.vtype == Vtype::InvertedBinary ? kInverted : kCounted;
}

Result<size_t> VariableCounter::count() const {
  if (general_) return expr_.num_variables();
  // Like the general count, a missing variable is reported only once every index was met.
  if (missing_) return fail(Error::variable_not_existing(std::to_string(*missing_)));
  return count_;
}

Result<size_t> count_expression_variables(const Expression& e) {
  VariableCounter counter(e, index_slots(e));
  for (const auto& t : e.linear.biases)
    if (t.bias != 0.0) counter.add(t.idx);
  if (e.quadratic) {
    for (const auto& row : e.quadratic->adj) {
      for (const auto& t : row.neighborhood.terms) {
        if (t.bias == 0.0) continue;
        counter.add(row.idx);
        counter.add(t.idx);
      }
    }
  }
  if (e.higher_order) {
    std::vector<uint32_t> factors;
    for (const auto& [key, coefficient] : e.higher_order->entries) {
      if (coefficient == 0.0) continue;
      HigherOrderKey::parse_into(key, factors);
      for (const uint32_t idx : factors) counter.add(idx);
    }
  }
  return counter.count();
}

}  // namespace ov
