// The one-term forms: building their expressions and deciding products.
#include "core/ops/single_term.hpp"

#include <algorithm>
#include <utility>

#include "core/ops/reduction.hpp"

namespace ov {

Expression LinearForm::build(const VarRef& x) const {
  Expression result(x.env(), offset);
  result.linear.add_term(x.idx(), bias);
  return result;
}

Expression EntryForm::build(EnvHandle env) const {
  Expression result(std::move(env), offset);
  result.quadratic = one_entry_store(row, column, bias);
  return result;
}

std::optional<EntryForm> EntryForm::scaled(double factor) const noexcept {
  if (factor == 0.0) return std::nullopt;
  const double scaled_bias = factor * bias;
  if (scaled_bias == 0.0) return std::nullopt;
  return EntryForm{row, column, factor * offset, scaled_bias};
}

namespace {

// `add_linear_product(result, v, w, c)` into a fresh expression, when it makes one entry.
std::optional<EntryForm> entry_of(const VarRef& v, const VarRef& w, double c) {
  if (c == 0.0 || v.idx() == w.idx() || !v.env().same(w.env())) return std::nullopt;
  const auto env = v.env().read();
  const Result<Factor> fv = factor_of(*env, v.idx());
  if (!fv || !factor_of(*env, w.idx())) return std::nullopt;
  if (fv->has_twin && fv->twin == w.idx()) return std::nullopt;
  return EntryForm{std::min(v.idx(), w.idx()), std::max(v.idx(), w.idx()), 0.0, 0.0 + c};
}

}  // namespace

std::optional<EntryForm> entry_product(const VarRef& x, const VarRef& y) {
  return entry_of(x, y, 1.0);
}

std::optional<EntryForm> entry_product(const LinearForm& form, const VarRef& x, const VarRef& v) {
  // A nonzero offset adds a linear term of `v`.
  if (form.offset != 0.0) return std::nullopt;
  return entry_of(v, x, form.bias);
}

}  // namespace ov
