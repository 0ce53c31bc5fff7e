// Failures of building or editing a solution as Python exceptions: a core error through its own
// type, a refused argument as ValueError, a missing environment as the no-active-environment error.
#pragma once

#include <type_traits>
#include <utility>

#include "core/solution/build_error.hpp"
#include "python/error/py_error.hpp"

namespace ov::py {

PendingPyError build_error_to_py(const BuildError& error);

/// The value of a build, or its failure as a Python exception.
template <class T>
PyResult<T> from_build(BuildResult<T>&& result) {
  if (!result) [[unlikely]]
    return py_fail(build_error_to_py(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace ov::py
