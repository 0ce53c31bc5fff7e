// Small models for the pass tests: named variables, expressions built straight into their
// stores, constraints by name.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/model/model.hpp"
#include "io/constraint_text.hpp"
#include "io/expression_text.hpp"

namespace ov::testing {

struct ModelFixture {
  Model model = Model::with_new_environment(std::nullopt);
  // Declared after `model`, so it binds to the environment of an already built model. Reordering
  // the two members would break this.
  const EnvHandle& env = model.environment;

  VarRef var(const std::string& name, Vtype vtype,
             std::optional<LazyBounds> bounds = std::nullopt) {
    // Returns the new variable's reference. `bounds` is passed through unchanged, so std::nullopt
    // leaves bounding to the environment.
    return Environment::add_variable(env, name, vtype, bounds).value();
  }
  VarRef integer(const std::string& name, double lower, double upper) {
    return var(name, Vtype::Integer, LazyBounds{Bound::finite(lower), Bound::finite(upper)});
  }

  // Each method adds into the expression's stores and returns *this for chaining. The quadratic
  // and higher-order stores are created on first use, so an expression without such terms keeps
  // them absent.
  struct Expr {
    Expression e;
    Expr& lin(const VarRef& v, double c) {
      e.linear.add_term(v.idx(), c);
      return *this;
    }
    Expr& quad(const VarRef& a, const VarRef& b, double c) {
      if (!e.quadratic) e.quadratic.emplace();
      // `+=` accumulates, so repeating a pair sums its coefficients.
      e.quadratic->entry(a.idx(), b.idx()) += c;
      return *this;
    }
    Expr& higher(const std::vector<VarRef>& vs, double c) {
      if (!e.higher_order) e.higher_order.emplace();
      std::vector<uint32_t> idx;
      for (const auto& v : vs) idx.push_back(v.idx());
      // Indices go in the order given, so the key is whatever `entry` makes of that sequence.
      e.higher_order->entry(idx) += c;
      return *this;
    }
    operator Expression() const { return e; }  // NOLINT: builders convert implicitly
  };
  // Builds on the fixture's environment, so variables from `var` can be used in it.
  Expr expr(double offset = 0.0) { return Expr{Expression(env, offset)}; }

  void constrain(const std::string& name, Expression lhs, Comparator comparator, double rhs) {
    (void)model.constraints.add(Constraint::create(std::move(lhs), comparator, rhs, name).value())
        .value();
  }
  const Constraint& constraint(const std::string& name) const {
    // Looks up by the name given to `constrain`.
    return model.constraints.data.at(name);
  }
};

inline std::string text(const Expression& e) {
  std::string out;
  fmt_display(out, e).value();
  return out;
}

inline std::string text(const Constraint& c) {
  std::string out;
  fmt_display(out, c, PyFmtOpts::display()).value();
  return out;
}

/// The names of the environment's variables in its order.
inline std::vector<std::string> names(const EnvHandle& env) {
  std::vector<std::string> out;
  // Iterates the environment's variable map and keeps only names, dropping the indices.
  for (const auto& [idx, v] : env.read()->variable_map()) out.push_back(v.name);
  return out;
}

}  // namespace ov::testing
