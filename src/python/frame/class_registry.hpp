// Class registration: each class's declaration, recorded at module initialisation, and the type
// object built once from it.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "python/error/py_error.hpp"
#include "python/frame/class_table.hpp"
#include "python/frame/py_ref.hpp"

namespace ov::py {

using ClassAttributeFactory = PyResult<PyRef> (*)();

// One Python-visible definition of a class.
struct MethodDef {
  enum class Kind : uint8_t { Method, ClassAttribute, Getter, Setter };
  Kind kind;
  const char* name;
  const char* doc;  // methods: text signature block then text; getters: may be null
  int flags;        // methods only
  PyCFunction method;
  getter get;
  setter set;
  ClassAttributeFactory factory;
};

/// `METH_NOARGS` method; `extra` adds `METH_CLASS` or `METH_STATIC`.
inline MethodDef method_noargs(const char* name, PyCFunction fn, const char* doc, int extra = 0) {
  return {MethodDef::Kind::Method, name, doc, METH_NOARGS | extra, fn, nullptr, nullptr, nullptr};
}
/// `METH_FASTCALL | METH_KEYWORDS` method; `extra` adds `METH_CLASS` or `METH_STATIC`.
inline MethodDef method_fastcall(const char* name, PyCFunctionFastWithKeywords fn, const char* doc,
                                 int extra = 0) {
  return {MethodDef::Kind::Method,
          name,
          doc,
          METH_FASTCALL | METH_KEYWORDS | extra,
          reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)),
          nullptr,
          nullptr,
          nullptr};
}
inline MethodDef getter_def(const char* name, getter fn, const char* doc = nullptr) {
  return {MethodDef::Kind::Getter, name, doc, 0, nullptr, fn, nullptr, nullptr};
}
inline MethodDef setter_def(const char* name, setter fn) {
  return {MethodDef::Kind::Setter, name, nullptr, 0, nullptr, nullptr, fn, nullptr};
}
inline MethodDef class_attribute(const char* name, ClassAttributeFactory factory) {
  return {MethodDef::Kind::ClassAttribute, name, nullptr, 0, nullptr, nullptr, nullptr, factory};
}

// What the C++ side of a class fixes: instance size and release function.
struct ClassLayout {
  Py_ssize_t basic_size;
  destructor dealloc;
};

// Everything a class declares (`ClassBuilder`); kept for the life of the process.
struct ClassDefinition {
  ClassLayout layout{};
  std::string doc;  // signature block and text; empty: no docstring
  bool subclassable = false;
  std::vector<MethodDef> defs;
  std::vector<PyType_Slot> slots;
  std::deque<std::string> texts;  // names and docstrings made from signatures
};

/// Records the class's declaration; once per class, at module initialisation, before its type
/// object is first asked for.
void register_class_definition(ClassId id, const ClassDefinition* definition) noexcept;

namespace detail {
// Each class's type object once its class attributes are set; null before.
extern std::array<std::atomic<PyTypeObject*>, kClassCount> g_ready_types;
[[gnu::noinline]] PyResult<PyTypeObject*> class_type_object_slow(ClassId id);
[[gnu::noinline]] PyTypeObject* class_type_object_or_panic_slow(ClassId id);
inline PyTypeObject* ready_type_object(ClassId id) {
  return g_ready_types[static_cast<size_t>(id)].load(std::memory_order_acquire);
}
}  // namespace detail

/// The class's type object (borrowed, valid for the process), built on first request; or
/// RuntimeError "An error occurred while initializing class {}" with the cause. The fast path
/// is one acquire load.
inline PyResult<PyTypeObject*> class_type_object(ClassId id) {
  if (PyTypeObject* ready = detail::ready_type_object(id)) [[likely]]
    return ready;
  return detail::class_type_object_slow(id);
}

/// As `class_type_object`, but for callers that cannot return the error: writes it to the
/// unraisable hook and panics "failed to create type object for `{}`".
inline PyTypeObject* class_type_object_or_panic(ClassId id) {
  if (PyTypeObject* ready = detail::ready_type_object(id)) [[likely]]
    return ready;
  return detail::class_type_object_or_panic_slow(id);
}

}  // namespace ov::py
