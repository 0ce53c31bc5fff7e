// Shared pieces of the solution constructor tests: an environment, sample dictionaries, and
// reading the three kinds of build failure.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <variant>

#include "core/environment/var_ref.hpp"
#include "core/solution/build_error.hpp"
#include "core/solution/sample_key.hpp"

namespace ov::testing {

inline VarRef add_var(const EnvHandle& env, std::string_view name, Vtype vtype) {
  return Environment::add_variable(env, name, vtype, std::nullopt).value();
}

/// A dictionary keyed by names.
inline SampleDict dict(std::initializer_list<std::pair<const char*, double>> entries) {
  SampleDict d;
  for (const auto& [name, value] : entries)
    EXPECT_TRUE(d.insert(SampleKey(std::string(name)), value));
  return d;
}

/// The text a failure shows: a core error's display, a value fault's message, or "no env".
inline std::string failure_text(const BuildError& error) {
  if (const Error* e = std::get_if<Error>(&error)) return e->display();
  if (const ValueFault* v = std::get_if<ValueFault>(&error)) return "ValueError: " + v->message;
  return "no active environment";
}

}  // namespace ov::testing
