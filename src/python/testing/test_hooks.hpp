// Hidden test hooks, added as the attribute `_testing` only when ORVELA_TESTING=1.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/error/py_error.hpp"

namespace ov::py {

/// Sets `module._testing` (not listed in `__all__`).
PyResult<void> add_test_hooks(PyObject* module);

}  // namespace ov::py
