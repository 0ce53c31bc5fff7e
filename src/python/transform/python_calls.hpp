// Python exceptions met while passes run, as core errors; and the lookups by which classes named
// in a record are found again.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <span>
#include <string_view>

#include "base/error.hpp"
#include "python/error/py_error.hpp"
#include "python/frame/py_ref.hpp"

namespace ov::py {

/// `WithCause(Internal(text of E), E)` for an exception E bound for Python: the text is E's
/// type's qualified name, ": " and str(E) (": <exception str() failed>" when that fails); E
/// stays the cause, so it becomes the `__cause__` of what is finally raised. An E that is no
/// `Exception` (KeyboardInterrupt, SystemExit), or such an exception raised by str(E), gives
/// `WithCause(Interrupted, it)` instead, which is raised as itself. Attached.
Error wrap_python_error(PendingPyError error);
/// As above for the interpreter's raised exception.
Error wrap_python_error();

// Calls from the core into Python code nest: a pass can run a pass manager whose passes call
// back into Python, as deep as the user's recursion limit lets Python frames go. Each such call
// goes through one of the functions below. They count one level of the interpreter's C
// recursion (`Py_EnterRecursiveCall`), and since a level of pass runs takes several kilobytes of
// stack, far more than that count allows for, they also refuse a call once the thread's stack
// is nearly used up. Either ends in RecursionError, never in a crash.

/// `callable(*args)`; RecursionError (not calling it) when the calls nest too deep. Attached.
PyResult<PyRef> call_python(PyObject* callable, std::span<PyObject* const> args);
/// `object.method(*args)`, looked up and called as above. Attached.
PyResult<PyRef> call_method(PyObject* object, std::string_view method,
                            std::span<PyObject* const> args = {});

/// The module of that full name, imported through the interpreter's import machinery (for a
/// dotted name the named module itself, not its package). Attached.
PyResult<PyRef> import_module(std::string_view name);
/// The attribute of `object` named by the whole of `name` (dots are not followed); a property
/// or `__getattr__` runs as a call above. Attached.
PyResult<PyRef> attribute(PyObject* object, std::string_view name);
/// The attribute `name` of `module_name`, imported first. Attached.
PyResult<PyRef> module_attribute(std::string_view module_name, std::string_view name);

}  // namespace ov::py
