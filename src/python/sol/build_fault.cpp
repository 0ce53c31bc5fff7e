// Build failures raised: each alternative of `BuildError` by its own rule.
#include "python/sol/build_fault.hpp"

#include <string>
#include <variant>

#include "python/error/into_py_err.hpp"

namespace ov::py {

__attribute__((noinline, cold)) PendingPyError build_error_to_py(const BuildError& error) {
  if (const Error* core = std::get_if<Error>(&error)) return into_py_err(*core);
  if (const ValueFault* fault = std::get_if<ValueFault>(&error)) {
    return LazyPyError(PyExc::ValueError, std::string(fault->message));
  }
  return LazyPyError::fixed(PyExc::NoActiveEnvironmentFoundError, "no active environment found.");
}

}  // namespace ov::py
