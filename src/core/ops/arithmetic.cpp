// The additive algebra of expressions and the small forms with one variable.
#include <cmath>

#include "core/expression/expression.hpp"

namespace ov {

Status Expression::add_assign(const Expression& other) {
  OV_TRY(check_same_environment(environment, other.environment));
  offset += other.offset;
  linear.add_sorted_terms(other.linear.biases.terms);
  if (other.quadratic) {
    if (!quadratic) {
      quadratic = other.quadratic;
    } else {
      for (const auto& row : other.quadratic->adj) {
        for (const auto& t : row.neighborhood) {
          if (t.bias != 0.0) quadratic->entry(row.idx, t.idx) += t.bias;
        }
      }
    }
  }
  if (other.higher_order) {
    if (!higher_order) {
      higher_order = other.higher_order;
    } else {
      for (const auto& [key, value] : other.higher_order->entries) {
        if (value != 0.0) higher_order->entry_by_key(key) += value;
      }
    }
  }
  return {};
}

void Expression::scale(double factor) {
  offset = factor * offset;
  if (factor != 0.0) {
    // Stored zeros stay 0.0, even for an infinite or NaN factor.
    for (auto& t : linear.biases.terms) {
      if (t.bias != 0.0) t.bias = factor * t.bias;
    }
    if (quadratic) {
      for (auto& row : quadratic->adj) {
        for (auto& t : row.neighborhood.terms) {
          if (t.bias != 0.0) t.bias = factor * t.bias;
        }
      }
    }
    if (higher_order) {
      for (auto& [key, value] : higher_order->entries) {
        if (value != 0.0) value = factor * value;
      }
    }
    return;
  }
  linear.biases.terms.clear();
  if (quadratic) quadratic->adj.clear();
  if (higher_order) higher_order->entries = HigherOrder::Map();
}

Expression Expression::neg() && {
  offset = -offset;
  auto& terms = linear.biases.terms;
  size_t kept = 0;
  for (const auto& t : terms) {
    if (t.bias != 0.0) terms[kept++] = {-t.bias, t.idx};
  }
  terms.resize(kept);
  if (quadratic) {
    // Rows stay, even when left without entries.
    for (auto& row : quadratic->adj) {
      auto& entries = row.neighborhood.terms;
      size_t n = 0;
      for (const auto& t : entries) {
        if (t.bias != 0.0) entries[n++] = {-t.bias, t.idx};
      }
      entries.resize(n);
    }
  }
  if (higher_order) {
    for (auto& [key, value] : higher_order->entries) value = -value;
  }
  return std::move(*this);
}

Result<Expression> Expression::sub(const Expression& right) const {
  Expression result = clone();
  OV_TRY(result.add_assign(right.clone().neg()));
  return result;
}

Result<Expression> Expression::add_var(const VarRef& v) const {
  Expression result = clone();
  OV_TRY(check_same_environment(environment, v.env()));
  OV_TRY(v.check_exists());
  result.linear.add_term(v.idx(), 1.0);
  return result;
}

Result<Expression> Expression::sub_var(const VarRef& v) const {
  Expression result = clone();
  OV_TRY(check_same_environment(environment, v.env()));
  OV_TRY(v.check_exists());
  result.linear.add_term(v.idx(), -1.0);
  return result;
}

Result<Expression> VarRef::sub_expr(const Expression& expr) const {
  Expression result = expr.clone().neg();
  OV_TRY(check_same_environment(expr.environment, env_));
  OV_TRY(check_exists());
  result.linear.add_term(idx_, 1.0);
  return result;
}

Result<Expression> VarRef::mul_scalar(double factor) const {
  OV_TRY(check_exists());
  Expression result(env_);
  result.linear.add_term(idx_, 1.0);
  result.scale(factor);
  return result;
}

Result<Expression> VarRef::neg() const {
  OV_TRY(check_exists());
  Expression result(env_);
  result.linear.add_term(idx_, -1.0);
  return result;
}

Result<Expression> VarRef::sub_var(const VarRef& other) const {
  OV_TRY(check_same_environment(env_, other.env_));
  OV_TRY(check_exists());
  OV_TRY(other.check_exists());
  Expression result(env_);
  result.linear.add_term(idx_, 1.0);
  result.linear.add_term(other.idx_, -1.0);
  return result;
}

}  // namespace ov
