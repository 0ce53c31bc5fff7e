// Python exceptions met while passes run, as core errors; and the lookups by which classes named
// in a record are found again.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string_view>

#include "base/error.hpp"
#include "python/error/py_error.hpp"
#include "python/frame/py_ref.hpp"

namespace ov::py {

/// `WithCause(Internal(text of E), E)` for an exception E bound for Python: the text is E's
/// type's qualified name, ": " and str(E) (": <exception str() failed>" when that fails); E
/// stays the cause, so it becomes the `__cause__` of what is finally raised. An E that is no
/// `Exception` (KeyboardInterrupt, SystemExit) gives `WithCause(Interrupted, E)` instead, which
/// is raised as E itself. Attached.
Error wrap_python_error(PendingPyError error);
/// As above for the interpreter's raised exception.
Error wrap_python_error();

/// The module of that full name, imported through the interpreter's import machinery (for a
/// dotted name the named module itself, not its package). Attached.
PyResult<PyRef> import_module(std::string_view name);
/// The attribute of `object` named by the whole of `name` (dots are not followed). Attached.
PyResult<PyRef> attribute(PyObject* object, std::string_view name);
/// The attribute `name` of `module_name`, imported first. Attached.
PyResult<PyRef> module_attribute(std::string_view module_name, std::string_view name);

}  // namespace ov::py
