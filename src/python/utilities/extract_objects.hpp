// Extraction of native objects from Python arguments: the object itself, or a wrapper whose
// attribute (`_env`, `_v`, `_expr`, ...) holds one; and the calling thread's active environment.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string_view>
#include <utility>

#include "core/environment/environment.hpp"
#include "python/error/py_error.hpp"
#include "python/frame/borrow.hpp"
#include "python/frame/py_ref.hpp"

namespace ov::py {

/// The payload copy (a handle clone) of `object` when it is an instance of `Class` (or a
/// subclass) not held exclusively right now; nullopt otherwise. No core lock is taken.
template <class Class>
std::optional<typename Class::PayloadType> try_clone_payload(PyObject* object) {
  if (!Class::is_instance(object)) return std::nullopt;
  BorrowFlag& flag = Class::object(object)->borrow;
  if (!flag.try_shared()) return std::nullopt;
  // Reading the payload may allocate (and fail).
  struct Release {
    BorrowFlag& flag;
    ~Release() { flag.release_shared(); }
  } release{flag};
  return std::optional<typename Class::PayloadType>(Class::payload(object));
}

/// Reads `object.<attribute>`: null when the read raises a discardable error (discarded); any
/// other error is the failure.
PyResult<PyRef> read_attribute_quietly(PyObject* object, const char* attribute);

/// The extraction rule shared by every class: the object itself, else its attribute
/// `attribute` when that holds an instance (a wrapper of a wrapper is refused); otherwise the
/// TypeError `message` (e.g. "Expected (Py)Environment"). A stop raised by the read is the
/// failure.
template <class Class>
PyResult<typename Class::PayloadType> extract_held(PyObject* object, const char* attribute,
                                                   std::string_view message) {
  if (auto payload = try_clone_payload<Class>(object)) return std::move(*payload);
  if (PyRef held = OV_TRY(read_attribute_quietly(object, attribute))) {
    if (auto payload = try_clone_payload<Class>(held.get())) return std::move(*payload);
  }
  return py_fail_fixed(PyExc::TypeError, message);
}

/// Another reference to the handle in the calling thread's active-environment slot, or
/// `PyNoActiveEnvironmentFoundError` "no active environment found.".
PyResult<EnvHandle> get_active_environment();
/// The slot's handle when set (quicksum reads it this way: an empty slot is no error).
std::optional<EnvHandle> peek_active_environment();
/// Fills the slot; false (nothing changed) when it already holds an environment.
bool set_active_environment(EnvHandle env);
/// Empties the slot (releasing its reference outside the slot's access).
void clear_active_environment() noexcept;

}  // namespace ov::py
