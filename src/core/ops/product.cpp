// Products of expressions and variables, and powers.
#include <algorithm>
#include <bit>
#include <optional>

#include "core/expression/expression.hpp"
#include "core/ops/reduction.hpp"

namespace ov {
namespace {

// Adds one reduced term. Products stream their terms here in list order instead of collecting
// each batch first: reductions read only the environment, so the result is the same.
void add_one(Expression& e, Term&& term) {
  const double c = term.coefficient;
  switch (term.kind) {
    case Term::Kind::Constant:
      e.offset += c;
      break;
    case Term::Kind::Linear:
      e.linear.add_term(term.i, c);
      break;
    case Term::Kind::Quadratic:
      if (c == 0.0) break;
      if (!e.quadratic) e.quadratic.emplace();
      e.quadratic->entry(term.i, term.j) += c;
      break;
    case Term::Kind::HigherOrder:
      // A present store takes even a zero; an absent one is made only for a nonzero.
      if (e.higher_order) {
        e.higher_order->entry(term.indices) += c;
      } else if (c != 0.0) {
        e.higher_order.emplace();
        e.higher_order->entry(term.indices) += c;
      }
      break;
  }
}

// Calls fn(key indices, coefficient) for each nonzero higher-order entry, in map order.
template <class F>
void for_higher(const Expression& e, std::vector<uint32_t>& buffer, F&& fn) {
  if (!e.higher_order) return;
  for (const auto& [key, value] : e.higher_order->entries) {
    if (value == 0.0) continue;
    HigherOrderKey::parse_into(key, buffer);
    fn(buffer, value);
  }
}

template <class F>
void for_quadratic(const Expression& e, F&& fn) {
  if (!e.quadratic) return;
  for (const auto& row : e.quadratic->adj) {
    for (const auto& t : row.neighborhood) {
      if (t.bias != 0.0) fn(row.idx, t.idx, t.bias);
    }
  }
}

template <class F>
void for_linear(const Expression& e, F&& fn) {
  for (const auto& t : e.linear.biases) {
    if (t.bias != 0.0) fn(t.idx, t.bias);
  }
}

std::vector<uint32_t> concat(std::initializer_list<uint32_t> head, const std::vector<uint32_t>& tail) {
  std::vector<uint32_t> out(head);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Every term of `e` times x, as `Expression::scaled_terms` lists them.
template <class Sink>
void emit_scaled(const Expression& e, double x, Sink&& sink) {
  sink(Term::constant(x * e.offset));
  for_linear(e, [&](uint32_t i, double b) { sink(Term::linear(i, x * b)); });
  for_quadratic(e, [&](uint32_t r, uint32_t c, double b) { sink(Term::quadratic(r, c, x * b)); });
  std::vector<uint32_t> buffer;
  for_higher(e, buffer, [&](const std::vector<uint32_t>& idx, double b) {
    sink(Term::higher_order(idx, x * b));
  });
}

// Bit-identical stores, offset and store presence, for values without a higher-order store:
// repeated multiplication by a fixed factor then maps equal values to equal values. (A
// higher-order map's iteration order, which can steer rounding, is not compared, so such
// values never count as equal.)
bool same_value(const Expression& a, const Expression& b) {
  const auto same_bits = [](double x, double y) {
    return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y);
  };
  const auto same_terms = [&](const Neighborhood& x, const Neighborhood& y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), [&](const OneVarTerm& p, const OneVarTerm& q) {
      return p.idx == q.idx && same_bits(p.bias, q.bias);
    });
  };
  if (a.higher_order || b.higher_order || !same_bits(a.offset, b.offset)) return false;
  if (!same_terms(a.linear.biases, b.linear.biases)) return false;
  if (a.quadratic.has_value() != b.quadratic.has_value()) return false;
  if (!a.quadratic) return true;
  return std::equal(a.quadratic->adj.begin(), a.quadratic->adj.end(), b.quadratic->adj.begin(),
                    b.quadratic->adj.end(), [&](const TwoVarTerm& p, const TwoVarTerm& q) {
                      return p.idx == q.idx && same_terms(p.neighborhood, q.neighborhood);
                    });
}

// Runs `step` on `value` `count` times. The exponent has no limit, so once the values repeat
// with period 1 or 2 (idempotent and spin factors, overflowed coefficients) the remaining steps
// are skipped: the result is the one the full loop would reach.
template <class Step>
Status repeat_steps(Expression& value, uint64_t count, Step&& step) {
  std::optional<Expression> before_last;
  std::optional<Expression> last;
  for (uint64_t done = 0; done < count; ++done) {
    if (last && same_value(value, *last)) return {};
    if (before_last && same_value(value, *before_last)) {
      if ((count - done) % 2 == 1) value = std::move(*last);
      return {};
    }
    before_last = std::move(last);
    last = value;
    OV_TRY(step(value));
  }
  return {};
}

}  // namespace

void Expression::add_terms(std::vector<Term> terms) {
  for (auto& term : terms) add_one(*this, std::move(term));
}

std::vector<Term> Expression::scaled_terms(double x) const {
  std::vector<Term> out;
  emit_scaled(*this, x, [&](Term&& t) { out.push_back(std::move(t)); });
  return out;
}

void Expression::mul_into(Expression& result, const Expression& a, const Expression& b) {
  const auto sink = [&](Term&& t) { add_one(result, std::move(t)); };
  std::vector<uint32_t> ka, kb;

  // Batch 1: every term of a times b's offset.
  emit_scaled(a, b.offset, sink);

  Reducer red(a.environment);
  // Batch 2: b's linear terms.
  for_linear(b, [&](uint32_t j, double bj) { sink(Term::linear(j, a.offset * bj)); });
  for_linear(a, [&](uint32_t i, double ai) {
    for_linear(b, [&](uint32_t j, double bj) { sink(red.mul_linear_term(i, j, ai * bj)); });
  });
  for_linear(b, [&](uint32_t j, double bj) {
    for_quadratic(a, [&](uint32_t r, uint32_t c, double aq) {
      sink(red.mul_monomial(j, {r, c}, aq * bj));
    });
  });
  for_linear(b, [&](uint32_t j, double bj) {
    for_higher(a, ka, [&](const std::vector<uint32_t>& idx, double ah) {
      sink(red.mul_monomial(j, idx, ah * bj));
    });
  });

  // Batch 3: b's quadratic entries.
  if (b.quadratic) {
    for_quadratic(b, [&](uint32_t r, uint32_t c, double bq) { sink(Term::quadratic(r, c, a.offset * bq)); });
    for_linear(a, [&](uint32_t i, double ai) {
      for_quadratic(b, [&](uint32_t r, uint32_t c, double bq) {
        sink(red.mul_monomial(i, {r, c}, ai * bq));
      });
    });
    for_quadratic(a, [&](uint32_t ar, uint32_t ac, double aq) {
      for_quadratic(b, [&](uint32_t r, uint32_t c, double bq) {
        sink(red.mul_monomial(ar, {ac, r, c}, aq * bq));
      });
    });
    for_quadratic(b, [&](uint32_t r, uint32_t c, double bq) {
      for_higher(a, ka, [&](const std::vector<uint32_t>& idx, double ah) {
        sink(red.mul_monomial(r, concat({c}, idx), ah * bq));
      });
    });
  }

  // Batch 4: b's higher-order entries.
  if (b.higher_order) {
    for_higher(b, kb, [&](const std::vector<uint32_t>& idx, double bh) {
      sink(Term::higher_order(idx, a.offset * bh));
    });
    for_linear(a, [&](uint32_t i, double ai) {
      for_higher(b, kb, [&](const std::vector<uint32_t>& idx, double bh) {
        sink(red.mul_monomial(i, idx, ai * bh));
      });
    });
    for_quadratic(a, [&](uint32_t ar, uint32_t ac, double aq) {
      for_higher(b, kb, [&](const std::vector<uint32_t>& idx, double bh) {
        sink(red.mul_monomial(ar, concat({ac}, idx), aq * bh));
      });
    });
    for_higher(a, ka, [&](const std::vector<uint32_t>& ia, double ah) {
      for_higher(b, kb, [&](const std::vector<uint32_t>& ib, double bh) {
        std::vector<uint32_t> rest(ia.begin() + 1, ia.end());
        rest.insert(rest.end(), ib.begin(), ib.end());
        sink(red.mul_monomial(ia[0], std::move(rest), ah * bh));
      });
    });
  }
}

Status Expression::mul_assign(const Expression& other) {
  OV_TRY(check_same_environment(environment, other.environment));
  Expression result(environment);
  mul_into(result, *this, other);
  *this = std::move(result);
  return {};
}

Status Expression::mul_var(const VarRef& v) {
  OV_TRY(check_same_environment(environment, v.env()));
  OV_TRY(v.check_exists());
  Expression result(environment);
  if (offset != 0.0) result.linear.add_term(v.idx(), offset);
  {
    Reducer red(environment);
    const auto sink = [&](Term&& t) { add_one(result, std::move(t)); };
    const uint32_t vi = v.idx();
    for_linear(*this, [&](uint32_t i, double b) { sink(red.mul_linear_term(vi, i, b)); });
    for_quadratic(*this, [&](uint32_t r, uint32_t c, double b) { sink(red.mul_monomial(vi, {r, c}, b)); });
    std::vector<uint32_t> buffer;
    for_higher(*this, buffer, [&](const std::vector<uint32_t>& idx, double b) {
      sink(red.mul_monomial(vi, idx, b));
    });
  }
  *this = std::move(result);
  return {};
}

Status Expression::pow_assign(uint64_t n) {
  if (n == 0) {
    *this = Expression(environment, 1.0);
    return {};
  }
  if (n == 1) return {};
  const Expression base = clone();
  return repeat_steps(*this, n - 1, [&](Expression& value) { return value.mul_assign(base); });
}

Result<Expression> VarRef::mul_var(const VarRef& other) const {
  OV_TRY(check_same_environment(env_, other.env_));
  OV_TRY(check_exists());
  OV_TRY(other.check_exists());
  Expression result = OV_TRY(mul_scalar(1.0));
  OV_TRY(result.mul_var(other));
  return result;
}

Result<Expression> VarRef::pow(uint64_t exponent) const {
  OV_TRY(check_exists());
  if (exponent == 0) return Expression(env_, 1.0);
  Expression result = OV_TRY(mul_scalar(1.0));
  OV_TRY(repeat_steps(result, exponent - 1, [&](Expression& value) { return value.mul_var(*this); }));
  return result;
}

}  // namespace ov
