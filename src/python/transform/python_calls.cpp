// Python exceptions as core errors; calls into Python code, module imports and attribute lookups.
#include "python/transform/python_calls.hpp"

#include <memory>
#include <string>
#include <utility>

#include "python/error/exception_types.hpp"
#include "python/error/into_py_err.hpp"
#include "python/frame/stack_guard.hpp"

namespace ov::py {

Error wrap_python_error(PendingPyError error) {
  // `python_failure` does the conversion, with `Error::internal` as the maker of the ordinary
  // case.
  return python_failure(std::move(error), &Error::internal);
}

Error wrap_python_error() { return wrap_python_error(PendingPyError::fetch()); }

namespace {

PyResult<PyRef> text_object(std::string_view text) {
  // A failure here, such as text that is not valid UTF-8, leaves a raised exception, which is
  // fetched.
  PyObject* str = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (str == nullptr) return py_fail_fetched();
  return PyRef::steal(str);
}

constexpr const char* kRecursionWhere = " while calling a Python object";

// One level of calls into Python, left when it ends.
class PythonCallLevel {
 public:
  [[nodiscard]] static PyResult<PythonCallLevel> enter() {
    // The stack is checked first, so a refused call never takes a recursion level that would need
    // leaving.
    if (!stack_left()) [[unlikely]]
      return py_fail(stack_exhausted_error());
    // On failure no level was taken and no object is constructed, so no `Py_LeaveRecursiveCall`
    // follows.
    if (Py_EnterRecursiveCall(kRecursionWhere) != 0) return py_fail_fetched();
    return PythonCallLevel();
  }
  PythonCallLevel(PythonCallLevel&& other) noexcept
      : entered_(std::exchange(other.entered_, false)) {}
  PythonCallLevel(const PythonCallLevel&) = delete;
  PythonCallLevel& operator=(const PythonCallLevel&) = delete;
  PythonCallLevel& operator=(PythonCallLevel&&) = delete;
  ~PythonCallLevel() {
    if (entered_) Py_LeaveRecursiveCall();
  }

 private:
  PythonCallLevel() noexcept = default;
  bool entered_ = true;
};

}  // namespace

PyResult<PyRef> call_python(PyObject* callable, std::span<PyObject* const> args) {
  PythonCallLevel level = OV_TRY(PythonCallLevel::enter());
  // Positional arguments only, no keyword names; the level is left when `level` goes out of scope
  // after the call returns.
  PyObject* result = PyObject_Vectorcall(callable, args.data(), args.size(), nullptr);
  if (result == nullptr) return py_fail_fetched();
  return PyRef::steal(result);
}

PyResult<PyRef> call_method(PyObject* object, std::string_view method,
                            std::span<PyObject* const> args) {
  // The lookup and the call each take their own level, one after the other.
  PyRef bound = OV_TRY(attribute(object, method));
  return call_python(bound.get(), args);
}

PyResult<PyRef> import_module(std::string_view name) {
  PyRef text = OV_TRY(text_object(name));
  // The name is built before the level is entered, so only the import itself is counted.
  PythonCallLevel level = OV_TRY(PythonCallLevel::enter());
  PyObject* module = PyImport_Import(text.get());
  if (module == nullptr) return py_fail_fetched();
  return PyRef::steal(module);
}

PyResult<PyRef> attribute(PyObject* object, std::string_view name) {
  PyRef text = OV_TRY(text_object(name));
  PythonCallLevel level = OV_TRY(PythonCallLevel::enter());
  PyObject* value = PyObject_GetAttr(object, text.get());
  if (value == nullptr) return py_fail_fetched();
  return PyRef::steal(value);
}

PyResult<PyRef> module_attribute(std::string_view module_name, std::string_view name) {
  PyRef module = OV_TRY(import_module(module_name));
  return attribute(module.get(), name);
}

}  // namespace ov::py
