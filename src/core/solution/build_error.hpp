// Failures of building or editing a solution that the binding layer raises itself.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.hpp"

namespace ov {

// A refusal of the caller's arguments that is raised as Python's ValueError, not through the
// error enumeration. `message` is the whole text; `parameter` names the argument it concerns,
// so that the caller can point at it.
struct ValueFault {
  std::string_view parameter;
  std::string message;
};

// No environment was given, none follows from a model, and the calling thread has no active
// one; raised as the binding layer's no-active-environment error.
struct NoEnvironmentFault {};

using BuildError = std::variant<Error, ValueFault, NoEnvironmentFault>;
template <class T>
using BuildResult = std::expected<T, BuildError>;

[[gnu::cold]] inline std::unexpected<BuildError> value_fault(std::string_view parameter,
                                                             std::string message) {
  return std::unexpected<BuildError>(ValueFault{parameter, std::move(message)});
}

}  // namespace ov
