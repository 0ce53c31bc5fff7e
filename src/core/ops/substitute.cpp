// Substitution of a variable, derivative by a variable, and separation by variables.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/interrupt.hpp"
#include "core/expression/expression.hpp"
#include "core/utils/index_marks.hpp"
#include "core/utils/polled_copy.hpp"
#include "core/utils/polled_text.hpp"

namespace ov {

Result<Expression> Expression::substitute(const VarRef& target,
                                          const Expression& replacement) const {
  OV_TRY(check_same_environment(environment, target.env()));
  OV_TRY(check_same_environment(environment, replacement.environment));
  OV_TRY(target.check_exists());
  const uint32_t t = target.idx();
  Expression result(environment);
  InterruptPoll poll;

  // The terms in the order of `ExprTerms`, read straight from the stores.
  // A part is the replacement times a term, copied and added with `poll`: the replacement may
  // be as large as the expression. The result is new, so nothing is restored on a stop.
  constexpr auto kDrop = OnFailure::Drop;
  for (const auto& term : linear.biases) {
    OV_TRY(poll.step());
    if (term.bias == 0.0) continue;
    if (term.idx != t) {
      result.linear.add_term(term.idx, term.bias);
      continue;
    }
    Expression part = OV_TRY(replacement.clone(poll));
    OV_TRY(part.scale(term.bias, poll, kDrop));
    OV_TRY(result.add_assign(part, poll, kDrop));
  }
  if (quadratic) {
    for (const auto& row : quadratic->adj) {
      for (const auto& entry : row.neighborhood) {
        OV_TRY(poll.step());
        const double c = entry.bias;
        if (c == 0.0) continue;
        const uint32_t i = row.idx;
        const uint32_t j = entry.idx;
        if (i != t && j != t) {
          if (!result.quadratic) result.quadratic.emplace();
          result.quadratic->entry(i, j) += c;
          continue;
        }
        Expression part = OV_TRY(replacement.clone(poll));
        if (i == t && j == t) {
          OV_TRY(part.mul_assign(replacement));
        } else {
          OV_TRY(part.mul_var(VarRef(environment, i == t ? j : i)));
        }
        OV_TRY(part.scale(c, poll, kDrop));
        OV_TRY(result.add_assign(part, poll, kDrop));
      }
    }
  }
  if (higher_order) {
    // The terms of the result's store are listed first and stored at once (`add_in_order`): a
    // store that grows rehashes every term it holds with no poll. A term without the target adds
    // its coefficient under its key; a product adds its nonzero higher-order terms, as a sum adds
    // them, or is itself the store where the result has none yet, as a sum then takes it.
    // The keys' texts one after the other and where each ends: a block or two, freed at once.
    std::string texts;
    std::vector<size_t> ends;
    std::vector<double> coefficients;
    ends.reserve(higher_order->entries.size());
    coefficients.reserve(higher_order->entries.size());
    const auto list = [&](std::string_view text, double c) -> Status {
      OV_TRY(reserve_text(texts, text.size(), poll));
      OV_TRY(polled_reserve_more(ends, 1, poll));
      OV_TRY(polled_reserve_more(coefficients, 1, poll));
      texts += text;
      ends.push_back(texts.size());
      coefficients.push_back(c);
      return {};
    };
    std::vector<uint32_t> indices;
    std::string text;
    for (const auto& [key, c] : higher_order->entries) {
      OV_TRY(poll.step());
      if (c == 0.0) continue;
      HigherOrderKey::parse_into(key, indices);
      if (std::find(indices.begin(), indices.end(), t) == indices.end()) {
        if (!result.higher_order) result.higher_order.emplace();
        std::sort(indices.begin(), indices.end());
        HigherOrderKey::format_sorted(indices, text);
        OV_TRY(list(text, c));
        continue;
      }
      Expression product(environment, c);
      for (const uint32_t idx : indices) {
        if (idx == t) {
          OV_TRY(product.mul_assign(replacement));
        } else {
          OV_TRY(product.mul_var(VarRef(environment, idx)));
        }
      }
      std::optional<HigherOrder> terms = std::exchange(product.higher_order, std::nullopt);
      OV_TRY(result.add_assign(product, poll, kDrop));
      if (!terms) continue;
      if (!result.higher_order) {
        result.higher_order = std::move(terms);
        continue;
      }
      for (const auto& [product_key, value] : terms->entries) {
        OV_TRY(poll.step());
        if (value != 0.0) OV_TRY(list(product_key, value));
      }
    }
    if (!ends.empty()) {
      std::vector<std::string_view> keys;
      keys.reserve(ends.size());
      for (size_t k = 0; k < ends.size(); ++k) {
        OV_TRY(poll.step());
        const size_t begin = k == 0 ? 0 : ends[k - 1];
        keys.push_back(std::string_view(texts).substr(begin, ends[k] - begin));
      }
      OV_TRY(result.higher_order->add_in_order(keys, coefficients, poll));
    }
  }
  if (offset != 0.0) result.offset += offset;
  return result;
}

Result<Expression> Expression::derivative(uint32_t k) const {
  InterruptPoll poll;
  Expression result(environment);
  const double own = linear.get(k);
  if (own != 0.0) result.offset = own;
  Quadratic quad;
  HigherOrder higher;
  if (quadratic) {
    for (const auto& row : quadratic->adj) {
      for (const auto& entry : row.neighborhood) {
        OV_TRY(poll.step());
        const double c = entry.bias;
        if (c == 0.0) continue;
        // A square k*k has k twice: its derivative is 2c*k.
        if (row.idx == k && entry.idx == k) {
          result.linear.add_term(k, 2.0 * c);
        } else if (row.idx == k) {
          result.linear.add_term(entry.idx, c);
        } else if (entry.idx == k) {
          result.linear.add_term(row.idx, c);
        }
      }
    }
  }
  if (higher_order) {
    std::vector<uint32_t> indices;
    for (const auto& [key, c] : higher_order->entries) {
      OV_TRY(poll.step());
      if (c == 0.0) continue;
      HigherOrderKey::parse_into(key, indices);
      const auto first = std::find(indices.begin(), indices.end(), k);
      if (first == indices.end()) continue;
      const auto times = static_cast<double>(std::count(indices.begin(), indices.end(), k));
      indices.erase(first);
      const double coefficient = times * c;
      if (indices.size() == 2) {
        quad.entry(indices[0], indices[1]) += coefficient;
      } else {
        higher.entry(indices) += coefficient;
      }
    }
  }
  const auto any_nonzero_quad =
      std::any_of(quad.adj.begin(), quad.adj.end(), [](const TwoVarTerm& row) {
        return std::any_of(row.neighborhood.begin(), row.neighborhood.end(),
                           [](const OneVarTerm& t) { return t.bias != 0.0; });
      });
  if (any_nonzero_quad) result.quadratic = std::move(quad);
  const auto any_nonzero_higher = std::any_of(higher.entries.begin(), higher.entries.end(),
                                              [](const auto& e) { return e.second != 0.0; });
  if (any_nonzero_higher) result.higher_order = std::move(higher);
  return result;
}

Result<std::pair<Expression, Expression>> Expression::separate(
    std::span<const VarRef> variables) const {
  VariableIndices indices;
  for (const VarRef& v : variables) indices.push_back(v);
  return separate(indices);
}

Result<std::pair<Expression, Expression>> Expression::separate(
    const VariableIndices& variables) const {
  // The chosen variables may be millions: a step each, in every pass over them. Every handle is
  // checked before any variable is looked up.
  InterruptPoll poll;
  for (const EnvHandle& env : variables.environments) {
    OV_TRY(poll.step());
    OV_TRY(check_same_environment(environment, env));
  }
  IndexMarks chosen;
  for (const VariableIndices::Item& v : variables.items) {
    OV_TRY(poll.step());
    OV_TRY(VarRef::check_exists(variables.environments[v.env_slot], v.idx));
    chosen.insert(v.idx);
  }
  const auto has = [&](uint32_t idx) { return chosen.contains(idx); };

  Expression with(environment);
  Expression others(environment, offset);
  for (const auto& term : linear.biases) {
    OV_TRY(poll.step());
    if (term.bias == 0.0) continue;
    (has(term.idx) ? with : others).linear.add_term(term.idx, term.bias);
  }
  if (quadratic) {
    for (const auto& row : quadratic->adj) {
      for (const auto& entry : row.neighborhood) {
        OV_TRY(poll.step());
        if (entry.bias == 0.0) continue;
        Expression& to = has(row.idx) || has(entry.idx) ? with : others;
        if (!to.quadratic) to.quadratic.emplace();
        to.quadratic->entry(row.idx, entry.idx) += entry.bias;
      }
    }
  }
  if (higher_order) {
    // Each side's terms are listed first and stored at once (`add_in_order`): a store that grows
    // rehashes every term it holds with no poll. The lists' room is made first (pages are taken
    // only as they fill), so that neither moves as it grows.
    Expression* const sides[] = {&with, &others};
    std::vector<std::string_view> keys[2];
    std::vector<double> coefficients[2];
    for (int side = 0; side < 2; ++side) {
      keys[side].reserve(higher_order->entries.size());
      coefficients[side].reserve(higher_order->entries.size());
    }
    std::vector<uint32_t> indices;
    for (const auto& [key, c] : higher_order->entries) {
      OV_TRY(poll.step());
      if (c == 0.0) continue;
      HigherOrderKey::parse_into(key, indices);
      const int side = std::any_of(indices.begin(), indices.end(), has) ? 0 : 1;
      keys[side].push_back(key);
      coefficients[side].push_back(c);
    }
    for (int side = 0; side < 2; ++side) {
      if (keys[side].empty()) continue;
      OV_TRY(sides[side]->higher_order.emplace().add_in_order(keys[side], coefficients[side], poll,
                                                              HigherOrder::Keys::New));
    }
  }
  return std::pair<Expression, Expression>(std::move(with), std::move(others));
}

}  // namespace ov
