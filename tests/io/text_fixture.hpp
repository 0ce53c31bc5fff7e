// A small environment with a fixed identifier and a term-store builder for the text tests.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/environment/environment.hpp"
#include "core/environment/var_ref.hpp"
#include "core/expression/expression.hpp"

namespace ov::text_testing {

// Identifier 1234 so that texts holding it are literals.
inline EnvHandle fixed_env() { return EnvHandle::make(Uuid{1234}); }

inline VarRef add(const EnvHandle& env, const std::string& name, Vtype vtype,
                  std::optional<LazyBounds> bounds = std::nullopt) {
  return Environment::add_variable(env, name, vtype, bounds).value();
}

// Builds an expression straight into its stores.
struct Build {
  Expression e;
  explicit Build(const EnvHandle& env, double offset = 0.0) : e(env, offset) {}
  Build& lin(const VarRef& v, double c) {
    e.linear.biases.entry(v.idx()) += c;
    return *this;
  }
  Build& quad(const VarRef& a, const VarRef& b, double c) {
    if (!e.quadratic) e.quadratic.emplace();
    e.quadratic->entry(a.idx(), b.idx()) += c;
    return *this;
  }
  Build& higher(const std::vector<VarRef>& vs, double c) {
    if (!e.higher_order) e.higher_order.emplace();
    std::vector<uint32_t> idx;
    for (const auto& v : vs) idx.push_back(v.idx());
    e.higher_order->entry(idx) += c;
    return *this;
  }
  operator Expression() const { return e; }
};

}  // namespace ov::text_testing
