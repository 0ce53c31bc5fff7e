// Products of expressions and variables, and powers.
#include <algorithm>
#include <bit>
#include <optional>

#include "base/interrupt.hpp"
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
  const auto same_terms = [&](const auto& x, const auto& y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [&](const OneVarTerm& p, const OneVarTerm& q) {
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
Status repeat_steps(Expression& value, uint64_t count, InterruptPoll& poll, Step&& step) {
  std::optional<Expression> before_last;
  std::optional<Expression> last;
  for (uint64_t done = 0; done < count; ++done) {
    if (last && same_value(value, *last)) return {};
    if (before_last && same_value(value, *before_last)) {
      if ((count - done) % 2 == 1) value = std::move(*last);
      return {};
    }
    before_last = std::move(last);
    last = OV_TRY(value.clone(poll));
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

namespace {

bool has_nonzero_term(const Expression& e) {
  bool found = false;
  for_linear(e, [&](uint32_t, double) { found = true; });
  if (!found) for_quadratic(e, [&](uint32_t, uint32_t, double) { found = true; });
  if (!found && e.higher_order) {
    for (const auto& [key, c] : e.higher_order->entries) found = found || c != 0.0;
  }
  return found;
}

// Runs `pair(k)` for the inner terms k in [k0, k1), polling every `kPairsPerPoll` pairs: the
// inner loop of one outer term can take tens of milliseconds (46,656 cubic terms). A pair costs
// time in its number of factors, so each poll is weighted with the factors the pairs read.
template <class Pair>
Status polled_pairs(InterruptPoll& poll, const FlatTerms& inner, size_t k0, size_t k1,
                    size_t outer_factors, Pair&& pair) {
  constexpr size_t kPairsPerPoll = 1024;
  for (size_t start = k0; start < k1; start += kPairsPerPoll) {
    const size_t end = std::min(k1, start + kPairsPerPoll);
    OV_TRY(
        poll.step((end - start) * (outer_factors + 1) + inner.starts[end] - inner.starts[start]));
    for (size_t k = start; k < end; ++k) pair(k);
  }
  return {};
}

// Every pair of terms of `a` (terms [a0, a1)) and `b` (terms [b0, b1)), reduced and added with
// coefficient (a's) * (b's); the outer loop runs over `a` unless `b_outer`.
Status add_pairs(ProductSink& sink, InterruptPoll& poll, const FlatTerms& a, size_t a0, size_t a1,
                 const FlatTerms& b, size_t b0, size_t b1, bool b_outer) {
  if (a0 == a1 || b0 == b1) return {};
  if (!b_outer) {
    for (size_t i = a0; i < a1; ++i) {
      const auto fa = a.term(i);
      const double ca = a.coefficients[i];
      OV_TRY(polled_pairs(poll, b, b0, b1, fa.size(), [&](size_t j) {
        sink.add_product(fa, b.term(j), ca * b.coefficients[j]);
      }));
    }
  } else {
    for (size_t j = b0; j < b1; ++j) {
      const auto fb = b.term(j);
      const double cb = b.coefficients[j];
      OV_TRY(polled_pairs(poll, a, a0, a1, fb.size(), [&](size_t i) {
        sink.add_product(a.term(i), fb, a.coefficients[i] * cb);
      }));
    }
  }
  return {};
}

// Each term of `t` in [t0, t1) times `x`, added unreduced.
void add_scaled(ProductSink& sink, const FlatTerms& t, size_t t0, size_t t1, double x) {
  for (size_t k = t0; k < t1; ++k) sink.add_unreduced(t.term(k), x * t.coefficients[k]);
}

}  // namespace

Status Expression::mul_into(Expression& result, const Expression& a, const Expression& b) {
  // Types are read only when some pair needs reducing, so that a constant factor multiplies
  // an expression whose variables are gone as it always did.
  const bool reduce = has_nonzero_term(a) && has_nonzero_term(b);
  FlatTerms fa, fb;
  {
    const auto env = a.environment.read();
    fa = OV_TRY(flatten_terms(a, reduce ? &*env : nullptr));
    fb = OV_TRY(flatten_terms(b, reduce ? &*env : nullptr));
  }
  const size_t al = fa.linear_end, aq = fa.quadratic_end, ah = fa.size();
  const size_t bl = fb.linear_end, bq = fb.quadratic_end, bh = fb.size();
  ProductSink sink(result);
  sink.expect_higher_order(higher_order_room(fa, fb));
  InterruptPoll poll;

  // Batch 1: every term of a times b's offset.
  sink.add_constant(b.offset * a.offset);
  add_scaled(sink, fa, 0, ah, b.offset);
  // Batch 2: b's linear terms.
  add_scaled(sink, fb, 0, bl, a.offset);
  OV_TRY(add_pairs(sink, poll, fa, 0, al, fb, 0, bl, false));
  OV_TRY(add_pairs(sink, poll, fa, al, aq, fb, 0, bl, true));
  OV_TRY(add_pairs(sink, poll, fa, aq, ah, fb, 0, bl, true));
  // Batch 3: b's quadratic entries.
  if (b.quadratic) {
    add_scaled(sink, fb, bl, bq, a.offset);
    OV_TRY(add_pairs(sink, poll, fa, 0, al, fb, bl, bq, false));
    OV_TRY(add_pairs(sink, poll, fa, al, aq, fb, bl, bq, false));
    OV_TRY(add_pairs(sink, poll, fa, aq, ah, fb, bl, bq, true));
  }
  // Batch 4: b's higher-order entries.
  if (b.higher_order) {
    add_scaled(sink, fb, bq, bh, a.offset);
    OV_TRY(add_pairs(sink, poll, fa, 0, al, fb, bq, bh, false));
    OV_TRY(add_pairs(sink, poll, fa, al, aq, fb, bq, bh, false));
    OV_TRY(add_pairs(sink, poll, fa, aq, ah, fb, bq, bh, false));
  }
  return {};
}

Status Expression::mul_assign(const Expression& other) {
  OV_TRY(check_same_environment(environment, other.environment));
  Expression result(environment);
  OV_TRY(mul_into(result, *this, other));
  *this = std::move(result);
  return {};
}

// Each term is reduced as it is read, under one read lock of the environment; the result is
// built aside, so a missing factor or an interrupt leaves the expression as it was.
Status Expression::mul_var(const VarRef& v) {
  *this = OV_TRY(times_var(v));
  return {};
}

Result<Expression> Expression::times_var(const VarRef& v) const {
  OV_TRY(check_same_environment(environment, v.env()));
  Expression result(environment);
  {
    const auto env = environment.read();
    const Factor fv = OV_TRY(factor_of(*env, v.idx()));  // the existence check of `v`
    if (offset != 0.0) result.linear.add_term(v.idx(), offset);
    InterruptPoll poll;
    for (const auto& t : linear.biases) {
      OV_TRY(poll.step());
      if (t.bias == 0.0) continue;
      add_linear_product(result, fv, OV_TRY(factor_of(*env, t.idx)), t.bias);
    }
    if (!quadratic && !higher_order) return result;
    // The sink's buffers serve the longer terms only.
    ProductSink sink(result);
    const std::span<const Factor> single(&fv, 1);
    Factor pair[2];
    if (quadratic) {
      for (const auto& row : quadratic->adj) {
        for (const auto& t : row.neighborhood) {
          OV_TRY(poll.step());
          if (t.bias == 0.0) continue;
          pair[0] = OV_TRY(factor_of(*env, row.idx));
          pair[1] = OV_TRY(factor_of(*env, t.idx));
          sink.add_product(single, pair, t.bias);
        }
      }
    }
    if (higher_order) {
      for (const auto& [key, c] : higher_order->entries) {
        // Weighted by the key's length: one term of many factors is long work on its own.
        OV_TRY(poll.step(key.size() + 1));
        if (c == 0.0) continue;
        OV_TRY(sink.add_key_product(*env, key, fv, c));
      }
    }
  }
  return result;
}

Status Expression::pow_assign(uint64_t n) {
  if (n == 0) {
    *this = Expression(environment, 1.0);
    return {};
  }
  if (n == 1) return {};
  // Built aside: an interrupted power leaves the expression as it was.
  InterruptPoll poll;
  Expression value = OV_TRY(clone(poll));
  OV_TRY(repeat_steps(value, n - 1, poll, [&](Expression& v) { return v.mul_assign(*this); }));
  *this = std::move(value);
  return {};
}

// 1.0 * self, then multiplied by `other`: the one reduced product of the two, coefficient 1.0.
Result<Expression> VarRef::mul_var(const VarRef& other) const {
  OV_TRY(check_same_environment(env_, other.env_));
  Expression result(env_);
  {
    const auto env = env_.read();
    const Factor a = OV_TRY(factor_of(*env, idx_));
    const Factor b = OV_TRY(factor_of(*env, other.idx_));
    add_linear_product(result, a, b, 1.0);
  }
  return result;
}

// The result of multiplying 1.0 * v by v again and again, built directly: repeated
// multiplication keeps the coefficient 1.0 and only grows (Integer, Real) or cycles (Binary,
// InvertedBinary, Spin) the one term.
Result<Expression> VarRef::pow(uint64_t exponent) const {
  const Vtype type = OV_TRY(vtype());
  Expression result(env_);
  if (exponent == 0) {
    result.offset = 1.0;
    return result;
  }
  switch (type) {
    case Vtype::Binary:
    case Vtype::InvertedBinary:
      result.linear.add_term(idx_, 1.0);
      return result;
    case Vtype::Spin:
      if (exponent % 2 == 1) {
        result.linear.add_term(idx_, 1.0);
      } else {
        result.offset = 1.0;
      }
      return result;
    case Vtype::Integer:
    case Vtype::Real:
      break;
  }
  if (exponent == 1) {
    result.linear.add_term(idx_, 1.0);
  } else if (exponent == 2) {
    result.quadratic.emplace().entry(idx_, idx_) = 1.0;
  } else {
    if (exponent > HigherOrderKey::kMaxDegree) return fail(Error::degree_too_large(exponent));
    result.higher_order.emplace().entries.emplace(HigherOrderKey::repeated(idx_, exponent), 1.0);
  }
  return result;
}

}  // namespace ov
