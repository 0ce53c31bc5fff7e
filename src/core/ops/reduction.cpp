// Reduction of term products by the types of their factors.
#include "core/ops/reduction.hpp"

#include <algorithm>
#include <string>

#include "base/panic.hpp"
#include "core/environment/var_ref.hpp"

namespace ov {

Result<Factor> factor_of(const Environment& env, uint32_t idx) {
  const Variable* v = OV_TRY(env.variable(idx));
  return Factor{idx, v->counterpart.value_or(0), v->vtype, v->counterpart.has_value()};
}

Result<FlatTerms> flatten_terms(const Expression& e, const Environment* env) {
  FlatTerms flat;
  size_t terms = e.linear.biases.size();
  if (e.quadratic)
    for (const auto& row : e.quadratic->adj) terms += row.neighborhood.size();
  if (e.higher_order) terms += e.higher_order->entries.size();
  flat.coefficients.reserve(terms);
  flat.starts.reserve(terms + 1);
  flat.factors.reserve(2 * terms);
  flat.starts.push_back(0);
  const auto push = [&](uint32_t idx) -> Status {
    flat.factors.push_back(env != nullptr ? OV_TRY(factor_of(*env, idx))
                                          : Factor{idx, 0, Vtype::Binary, false});
    return {};
  };
  const auto close = [&](double c) {
    flat.coefficients.push_back(c);
    flat.starts.push_back(static_cast<uint32_t>(flat.factors.size()));
  };
  for (const auto& t : e.linear.biases) {
    if (t.bias == 0.0) continue;
    OV_TRY(push(t.idx));
    close(t.bias);
  }
  flat.linear_end = flat.size();
  if (e.quadratic) {
    for (const auto& row : e.quadratic->adj) {
      for (const auto& t : row.neighborhood) {
        if (t.bias == 0.0) continue;
        OV_TRY(push(row.idx));
        OV_TRY(push(t.idx));
        close(t.bias);
      }
    }
  }
  flat.quadratic_end = flat.size();
  if (e.higher_order) {
    std::vector<uint32_t> indices;
    for (const auto& [key, c] : e.higher_order->entries) {
      if (c == 0.0) continue;
      HigherOrderKey::parse_into(key, indices);
      for (const uint32_t idx : indices) OV_TRY(push(idx));
      close(c);
    }
  }
  return flat;
}

void add_higher(HigherOrder& store, std::span<const uint32_t> indices, double c, std::string& key,
                std::vector<uint32_t>& sorted) {
  sorted.assign(indices.begin(), indices.end());
  std::sort(sorted.begin(), sorted.end());
  HigherOrderKey::format_sorted(sorted, key);
  store.entry_by_key(key) += c;
}

void ProductSink::add_unreduced(std::span<const Factor> factors, double c) {
  switch (factors.size()) {
    case 0:
      out_.offset += c;
      return;
    case 1:
      out_.linear.add_term(factors[0].idx, c);
      return;
    case 2:
      if (c == 0.0) return;
      if (!out_.quadratic) out_.quadratic.emplace();
      out_.quadratic->entry(factors[0].idx, factors[1].idx) += c;
      return;
    default:
      reduced_.clear();
      for (const Factor& f : factors) reduced_.push_back(f.idx);
      add_reduced(c);
  }
}

void ProductSink::add_product(std::span<const Factor> a, std::span<const Factor> b, double c) {
  if (a.size() == 1 && b.size() == 1) {
    // Two linear terms: decided without counting.
    const Factor& v = a[0];
    const Factor& w = b[0];
    if (v.idx == w.idx) {
      switch (w.vtype) {
        case Vtype::Binary:
        case Vtype::InvertedBinary:
          out_.linear.add_term(w.idx, c);
          return;
        case Vtype::Spin:
          out_.offset += c;
          return;
        case Vtype::Integer:
        case Vtype::Real:
          break;
      }
    } else if (v.has_twin && v.twin == w.idx) {
      out_.offset += 0.0;
      return;
    }
    if (c == 0.0) return;
    if (!out_.quadratic) out_.quadratic.emplace();
    out_.quadratic->entry(v.idx, w.idx) += c;
    return;
  }
  // The order in which the factors are met does not change the result: counts do not depend on
  // it and the stores normalise index order.
  counts_.clear();
  for (const std::span<const Factor> side : {a, b}) {
    for (const Factor& f : side) {
      if (f.has_twin && std::any_of(counts_.begin(), counts_.end(),
                                    [&](const Count& k) { return k.idx == f.twin; })) {
        out_.offset += 0.0;
        return;
      }
      const auto it = std::find_if(counts_.begin(), counts_.end(),
                                   [&](const Count& k) { return k.idx == f.idx; });
      if (it == counts_.end()) {
        counts_.push_back({f.idx, 1, f.vtype});
      } else {
        ++it->times;
      }
    }
  }
  reduced_.clear();
  for (const Count& k : counts_) {
    switch (k.vtype) {
      case Vtype::Binary:
      case Vtype::InvertedBinary:
        reduced_.push_back(k.idx);
        break;
      case Vtype::Spin:
        if (k.times % 2 == 1) reduced_.push_back(k.idx);
        break;
      case Vtype::Integer:
      case Vtype::Real:
        reduced_.insert(reduced_.end(), k.times, k.idx);
        break;
    }
  }
  switch (reduced_.size()) {
    case 0:
      out_.offset += c;
      return;
    case 1:
      out_.linear.add_term(reduced_[0], c);
      return;
    case 2:
      if (c == 0.0) return;
      if (!out_.quadratic) out_.quadratic.emplace();
      out_.quadratic->entry(reduced_[0], reduced_[1]) += c;
      return;
    default:
      add_reduced(c);
  }
}

// A higher-order term: a present store takes even a zero; an absent one is made only for a
// nonzero.
void ProductSink::add_reduced(double c) {
  if (!out_.higher_order) {
    if (c == 0.0) return;
    out_.higher_order.emplace();
  }
  add_higher(*out_.higher_order, reduced_, c, key_, sorted_);
}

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
      return std::find_if(counts_.begin(), counts_.end(),
                          [&](const Count& k) { return k.idx == i; });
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
    case 0:
      return Term::constant(c);
    case 1:
      return Term::linear(reduced[0], c);
    case 2:
      return Term::quadratic(reduced[0], reduced[1], c);
    default:
      return Term::higher_order(std::move(reduced), c);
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
