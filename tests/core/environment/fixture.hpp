// One small environment for the core algebra tests: binary x, y; spin s, t; integer z; real r;
// and the inverted twin ~x.
#pragma once

#include <gtest/gtest.h>

#include "core/environment/environment.hpp"
#include "core/environment/var_ref.hpp"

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

}  // namespace ov::testing
