// Reduction of term products by the types of their factors.
#include "core/ops/reduction.hpp"

#include <algorithm>
#include <string>

#include "core/environment/var_ref.hpp"
#include "base/panic.hpp"

namespace ov {

const Variable& Reducer::lookup(uint32_t idx) const {
  const Variable* v = env_->find(idx);
  if (v == nullptr) panic(Error::variable_not_existing(std::to_string(idx)).debug());
  return *v;
}

Term Reducer::mul_monomial(uint32_t v, std::vector<uint32_t> monomial, double c) {
  monomial.push_back(v);
  counts_.clear();
  for (const uint32_t idx : monomial) {
    const Variable& var = lookup(idx);
    const auto counted = [&](uint32_t i) {
      return std::find_if(counts_.begin(), counts_.end(), [&](const Count& k) { return k.idx == i; });
    };
    if (var.counterpart && counted(*var.counterpart) != counts_.end()) return Term::constant(0.0);
    const auto it = counted(idx);
    if (it == counts_.end()) {
      counts_.push_back({idx, 1, var.vtype});
    } else {
      ++it->times;
    }
  }
  // Reuse the monomial's buffer for the reduced factor list.
  std::vector<uint32_t>& reduced = monomial;
  reduced.clear();
  for (const Count& k : counts_) {
    switch (k.vtype) {
      case Vtype::Binary:
      case Vtype::InvertedBinary:
        reduced.push_back(k.idx);
        break;
      case Vtype::Spin:
        if (k.times % 2 == 1) reduced.push_back(k.idx);
        break;
      case Vtype::Integer:
      case Vtype::Real:
        reduced.insert(reduced.end(), k.times, k.idx);
        break;
    }
  }
  switch (reduced.size()) {
    case 0: return Term::constant(c);
    case 1: return Term::linear(reduced[0], c);
    case 2: return Term::quadratic(reduced[0], reduced[1], c);
    default: return Term::higher_order(std::move(reduced), c);
  }
}

Term Reducer::mul_linear_term(uint32_t v, uint32_t a, double c) {
  const Variable& var = lookup(a);
  if (a == v) {
    switch (var.vtype) {
      case Vtype::Binary:
      case Vtype::InvertedBinary:
        return Term::linear(a, c);
      case Vtype::Spin:
        return Term::constant(c);
      case Vtype::Integer:
      case Vtype::Real:
        return Term::quadratic(v, a, c);
    }
  }
  if (var.vtype == Vtype::Binary || var.vtype == Vtype::InvertedBinary) {
    const Variable& first = lookup(v);
    if (first.counterpart == a) return Term::constant(0.0);
  }
  return Term::quadratic(v, a, c);
}

Term VarRef::mul_monomial(std::vector<uint32_t> monomial, double coefficient) const {
  return Reducer(env_).mul_monomial(idx_, std::move(monomial), coefficient);
}

Term VarRef::mul_linear_term(uint32_t idx, double coefficient) const {
  return Reducer(env_).mul_linear_term(idx_, idx, coefficient);
}

}  // namespace ov
