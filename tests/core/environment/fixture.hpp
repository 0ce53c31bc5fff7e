// One small environment for the core algebra tests: binary x, y; spin s, t; integer z; real r;
// and the inverted twin ~x.
#pragma once

#include <gtest/gtest.h>

#include "core/environment/environment.hpp"
#include "core/environment/var_ref.hpp"
#include "core/expression/expression.hpp"

namespace ov::testing {

struct Fixture {
  EnvHandle env = Environment::create();
  VarRef x = add("x", Vtype::Binary);
  VarRef y = add("y", Vtype::Binary);
  VarRef s = add("s", Vtype::Spin);
  VarRef t = add("t", Vtype::Spin);
  VarRef z = add("z", Vtype::Integer);
  VarRef r = add("r", Vtype::Real);
  VarRef nx = x.invert().value();

  VarRef add(const char* name, Vtype vtype) {
    return Environment::add_variable(env, name, vtype, std::nullopt).value();
  }
};

// Builds an expression straight into its stores.
struct Build {
  Expression e;
  explicit Build(const EnvHandle& env, double offset = 0.0) : e(env, offset) {}
  Build& lin(const VarRef& v, double b) {
    e.linear.add_term(v.idx(), b);
    return *this;
  }
  Build& quad(const VarRef& a, const VarRef& b, double c) {
    if (!e.quadratic) e.quadratic.emplace();
    e.quadratic->entry(a.idx(), b.idx()) += c;
    return *this;
  }
  Build& higher(std::vector<VarRef> vs, double c) {
    if (!e.higher_order) e.higher_order.emplace();
    std::vector<uint32_t> idx;
    for (const auto& v : vs) idx.push_back(v.idx());
    e.higher_order->entry(idx) += c;
    return *this;
  }
  Build& empty_quad() {
    e.quadratic.emplace();
    return *this;
  }
  Build& empty_higher() {
    e.higher_order.emplace();
    return *this;
  }
  operator Expression() const { return e; }
};

// The Debug text without the environment identifier and the count: shows stored zeros and
// store presence.
inline std::string stores(const Expression& e) {
  const std::string text = e.fmt_debug();
  const size_t from = text.find(", offset: ");
  const size_t to = text.rfind(", num_vars: ");
  return text.substr(from + 2, to - from - 2);
}

}  // namespace ov::testing
