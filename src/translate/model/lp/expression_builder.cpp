// LP expressions built from their tokens: plain monomials straight into a term batch, any
// other term through the expression operations.
#include "translate/model/lp/expression_builder.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "base/interrupt.hpp"
#include "base/number_text.hpp"
#include "core/utils/polled_fill.hpp"
#include "translate/model/term_batch.hpp"

namespace ov {
namespace {

[[gnu::cold, gnu::noinline]] Error caret_without_number() {
  return Error::translation("expected a number after the caret (^) symbol");
}

[[gnu::cold, gnu::noinline]] Error unsupported_power(double exponent) {
  return Error::translation(
      "LP files do not support powering a variable with a power != 2.0, is '" +
      number_text(exponent) + "' a number after the caret (^) symbol");
}

[[gnu::cold, gnu::noinline]] Error stray_caret(std::string_view reason) {
  return Error::translation("Unexpected character: ^: " + std::string(reason));
}

struct Resolved {
  uint32_t idx;
  Vtype vtype;
};

// Identifiers looked up by name in the environment.
struct EnvResolver {
  const EnvHandle& env;
  Result<Resolved> operator()(const LpToken& token) const {
    const auto guard = env.read();
    const uint32_t idx = OV_TRY(guard->index_of(token.name));
    return Resolved{idx, guard->find(idx)->vtype};
  }
};

// Identifiers of a reader, resolved by their name id.
struct TableResolver {
  const LpVariables& variables;
  Result<Resolved> operator()(const LpToken& token) const {
    return Resolved{variables.index[token.name_id], variables.vtype[token.name_id]};
  }
};

// One term without parentheses, as a coefficient and at most two factors; the position of the
// sign or end that closes it, or nothing when the term needs the general route (parentheses, a
// stray or failing caret, an unknown name, a spin or inverted variable, a non-finite number,
// more than two factors, a product that vanishes beside two factors). Within that scope the
// expression operations give exactly this: scaling multiplies the one coefficient (the constant
// before the first variable), each variable multiplies in with the type's reduction, and a
// coefficient that became zero leaves a term that adds nothing.
template <class Resolve>
std::optional<size_t> plain_term(std::span<const LpToken> tokens, size_t i, double sign,
                                 const Resolve& resolve, TermBatch& batch) {
  const size_t n = tokens.size();
  double coefficient = sign;
  uint32_t factors[2] = {0, 0};
  int degree = 0;
  bool fresh = true, vanished = false;
  while (i < n) {
    const LpToken& token = tokens[i];
    if (token.kind == LpTokenKind::Plus || token.kind == LpTokenKind::Minus) break;
    switch (token.kind) {
      case LpTokenKind::Star:
        ++i;
        break;
      case LpTokenKind::Number: {
        double value = token.number;
        ++i;
        if (i < n && tokens[i].kind == LpTokenKind::Caret) {
          if (i + 1 >= n || tokens[i + 1].kind != LpTokenKind::Number) return std::nullopt;
          value = std::pow(value, tokens[i + 1].number);
          i += 2;
        }
        fresh = false;
        if (!std::isfinite(value)) return std::nullopt;
        if (vanished) break;
        coefficient = value * coefficient;
        if (!std::isfinite(coefficient)) return std::nullopt;
        if (coefficient == 0.0) {
          // Scaling to zero empties the stores; a quadratic one would stay present.
          if (degree == 2) return std::nullopt;
          vanished = true;
        }
        break;
      }
      case LpTokenKind::Identifier: {
        const auto resolved = resolve(token);
        if (!resolved) return std::nullopt;
        ++i;
        int times = 1;
        if (i < n && tokens[i].kind == LpTokenKind::Caret) {
          if (i + 1 >= n || tokens[i + 1].kind != LpTokenKind::Number ||
              tokens[i + 1].number != 2.0)
            return std::nullopt;
          times = 2;
          i += 2;
        }
        fresh = false;
        if (vanished) break;
        if (resolved->vtype == Vtype::Spin || resolved->vtype == Vtype::InvertedBinary)
          return std::nullopt;
        for (int k = 0; k < times; ++k) {
          const bool idempotent = resolved->vtype == Vtype::Binary;
          if (idempotent && ((degree > 0 && factors[0] == resolved->idx) ||
                             (degree > 1 && factors[1] == resolved->idx)))
            continue;
          if (degree == 2) return std::nullopt;
          factors[degree++] = resolved->idx;
        }
        break;
      }
      default:
        return std::nullopt;
    }
  }
  if (!fresh && !vanished) {
    if (degree == 0) {
      batch.add_constant(coefficient);
    } else if (degree == 1) {
      batch.add_linear(factors[0], coefficient);
    } else {
      batch.add_quadratic(factors[0], factors[1], coefficient);
    }
  }
  return i;
}

// The token list with its terms summed; nested parentheses are frames of an explicit stack, so
// deep nesting in the input cannot exhaust the call stack.
template <class Resolve>
Result<Expression> build(std::span<const LpToken> tokens, const EnvHandle& env,
                         const Resolve& resolve, TermBatch& top_batch) {
  struct Frame {
    Frame(std::span<const LpToken> list, TermBatch* sum, std::unique_ptr<TermBatch> own)
        : tokens(list), batch(sum), own_batch(std::move(own)) {}
    std::span<const LpToken> tokens;
    TermBatch* batch;
    std::unique_ptr<TermBatch> own_batch;
    size_t pos = 0;
    double sign = 1.0;
    std::optional<Expression> term;  // the open term on the general route
    bool fresh = true;
    size_t close = 0;  // the ")" that ends the open term's parenthesised list, or the end
  };
  top_batch.clear();
  // The ")" that closes each "(", nesting counted, or the end of the tokens for one that none
  // closes: a list's end costs nothing per frame, so a long run of "(" stays linear. A ")" that
  // closes nothing is skipped where it stands.
  InterruptPoll poll;
  std::vector<uint32_t> closing;
  size_t parens = 0;
  for (const LpToken& token : tokens) {
    OV_TRY(poll.step());
    parens += token.kind == LpTokenKind::RParen || token.kind == LpTokenKind::LParen;
  }
  if (parens != 0) {
    OV_TRY(polled_assign(closing, tokens.size(), static_cast<uint32_t>(tokens.size()), poll));
    std::vector<uint32_t> open;
    for (size_t k = 0; k < tokens.size(); ++k) {
      OV_TRY(poll.step());
      if (tokens[k].kind == LpTokenKind::LParen) {
        open.push_back(static_cast<uint32_t>(k));
      } else if (tokens[k].kind == LpTokenKind::RParen && !open.empty()) {
        closing[open.back()] = static_cast<uint32_t>(k);
        open.pop_back();
      }
    }
  }
  std::vector<Frame> frames;
  frames.emplace_back(tokens, &top_batch, nullptr);
  std::optional<Expression> inner;  // a finished parenthesised list, for the frame below
  while (true) {
    OV_TRY(poll.step());
    Frame& f = frames.back();
    const size_t n = f.tokens.size();
    if (inner) {
      OV_TRY(f.term->mul_assign(*inner));
      inner.reset();
      f.fresh = false;
      f.pos = f.close < n ? f.close + 1 : n;
    } else if (!f.term) {
      if (const std::optional<size_t> end =
              plain_term(f.tokens, f.pos, f.sign, resolve, *f.batch)) {
        f.pos = *end;
      } else {
        f.term.emplace(env, f.sign);
        f.fresh = true;
      }
    }
    if (f.term) {
      bool descend = false, at_sign = false;
      while (f.pos < n && !descend && !at_sign) {
        OV_TRY(poll.step());
        const LpToken& token = f.tokens[f.pos];
        switch (token.kind) {
          case LpTokenKind::Plus:
          case LpTokenKind::Minus:
            at_sign = true;
            break;
          case LpTokenKind::Number: {
            double value = token.number;
            if (f.pos + 1 < n && f.tokens[f.pos + 1].kind == LpTokenKind::Caret) {
              if (f.pos + 2 >= n || f.tokens[f.pos + 2].kind != LpTokenKind::Number)
                return fail(caret_without_number());
              value = std::pow(value, f.tokens[f.pos + 2].number);
              f.pos += 3;
            } else {
              ++f.pos;
            }
            f.term->scale(value);
            f.fresh = false;
            break;
          }
          case LpTokenKind::Identifier: {
            const Resolved resolved = OV_TRY(resolve(token));
            const VarRef variable(env, resolved.idx);
            if (f.pos + 1 < n && f.tokens[f.pos + 1].kind == LpTokenKind::Caret) {
              if (f.pos + 2 >= n || f.tokens[f.pos + 2].kind != LpTokenKind::Number)
                return fail(caret_without_number());
              const double exponent = f.tokens[f.pos + 2].number;
              if (exponent != 2.0) return fail(unsupported_power(exponent));
              const Expression square = OV_TRY(variable.pow(2));
              OV_TRY(f.term->mul_assign(square));
              f.pos += 3;
            } else {
              OV_TRY(f.term->mul_var(variable));
              ++f.pos;
            }
            f.fresh = false;
            break;
          }
          case LpTokenKind::LParen: {
            // Up to the ")" that closes it. Every list is a slice of `tokens` between a "(" and
            // its ")", so what it holds closes within it, or at its end.
            const size_t base = static_cast<size_t>(f.tokens.data() - tokens.data());
            f.close = std::min<size_t>(closing[base + f.pos], base + n) - base;
            descend = true;
            break;
          }
          case LpTokenKind::Caret:
            // A number or a name takes its own "^"; this one raises nothing, and skipped it
            // would leave its number as a factor.
            return fail(stray_caret(lp_caret_fault(f.tokens.first(f.pos))
                                        .value_or("'^' raises a number or a variable")));
          default:  // "*", a ")" that closes nothing
            ++f.pos;
            break;
        }
      }
      if (descend) {
        const std::span<const LpToken> list = f.tokens.subspan(f.pos + 1, f.close - f.pos - 1);
        auto batch = std::make_unique<TermBatch>();
        TermBatch* raw = batch.get();
        frames.emplace_back(list, raw, std::move(batch));  // invalidates f
        continue;
      }
      if (!f.fresh) OV_TRY(f.batch->add_expression(std::move(*f.term), poll));
      f.term.reset();
    }
    if (f.pos < n) {
      f.sign = f.tokens[f.pos].kind == LpTokenKind::Minus ? -1.0 : 1.0;
      ++f.pos;
      continue;
    }
    Expression result = OV_TRY(f.batch->take(env, poll));
    frames.pop_back();
    if (frames.empty()) return result;
    inner = std::move(result);
  }
}

}  // namespace

Result<Expression> build_lp_expression(std::span<const LpToken> tokens, const EnvHandle& env) {
  TermBatch batch;
  return build(tokens, env, EnvResolver{env}, batch);
}

Result<Expression> build_lp_expression(std::span<const LpToken> tokens, const EnvHandle& env,
                                       const LpVariables& variables, TermBatch& scratch) {
  return build(tokens, env, TableResolver{variables}, scratch);
}

}  // namespace ov
