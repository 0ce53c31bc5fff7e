// The quiet attribute read of the extractors, and the per-thread active-environment slot.
#include "python/utilities/extract_objects.hpp"

#include <utility>

#include "python/error/exception_types.hpp"

namespace ov::py {

PyResult<PyRef> read_attribute_quietly(PyObject* object, const char* attribute) {
  PyObject* value = PyObject_GetAttrString(object, attribute);
  if (value == nullptr) OV_TRY(discard_ordinary_error());
  return PyRef::steal(value);
}

namespace {

// The slot is released with the thread (thread_local destructor). The handle owns no Python
// object, so its release needs no interpreter.
thread_local std::optional<EnvHandle> t_active_environment;

}  // namespace

PyResult<EnvHandle> get_active_environment() {
  if (t_active_environment) return EnvHandle(*t_active_environment);
  return py_fail_fixed(PyExc::NoActiveEnvironmentFoundError, "no active environment found.");
}

std::optional<EnvHandle> peek_active_environment() { return t_active_environment; }

bool set_active_environment(EnvHandle env) {
  if (t_active_environment) return false;
  t_active_environment.emplace(std::move(env));
  return true;
}

void clear_active_environment() noexcept {
  std::optional<EnvHandle> released = std::exchange(t_active_environment, std::nullopt);
}

}  // namespace ov::py
