// A model built term by term for the writer tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "core/model/model.hpp"

namespace ov::translate_testing {

// env is declared before m so that it is set up first; m and every index from var share this
// environment.
struct WriterFixture {
  EnvHandle env = Environment::create();
  Model m = Model::create(std::nullopt, Sense::Min, env);

  uint32_t var(const std::string& name, Vtype type,
               std::optional<LazyBounds> bounds = std::nullopt) {
    return Environment::add_variable(env, name, type, bounds).value().idx();
  }
  // Each pair adds coefficient c to variable idx, on top of offset as the constant.
  Expression expr(std::initializer_list<std::pair<uint32_t, double>> linear, double offset = 0.0) {
    Expression e(env, offset);
    for (const auto& [idx, c] : linear) e.linear.add_term(idx, c);
    return e;
  }
  void quad(Expression& e, uint32_t i, uint32_t j, double c) {
    // Creates the quadratic store on first use; += adds up repeated pairs.
    if (!e.quadratic) e.quadratic.emplace();
    e.quadratic->entry(i, j) += c;
  }
  void constraint(const std::string& name, Expression lhs, Comparator cmp, double rhs) {
    // Inserts the Constraint directly into the store's data, keyed by its name, without going
    // through Constraint::create.
    m.constraints.data.insert({name, Constraint{std::move(lhs), rhs, cmp, name, false}});
  }
};

}  // namespace ov::translate_testing
