// Class registration: method blocks pushed by static constructors onto per-class lock-free
// lists, and the type objects built once from them.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>
#include <span>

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
inline MethodDef method_fastcall(const char* name, PyCFunctionFastWithKeywords fn,
                                 const char* doc, int extra = 0) {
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

// Definitions and type slots; static, never changed.
struct MethodBlock {
  std::span<const MethodDef> defs;
  std::span<const PyType_Slot> slots;
};

struct MethodBlockNode {
  const MethodBlock* block;
  void (*submit)(MethodBlockNode*);
  MethodBlockNode* next;
};

// What the C++ side of a class fixes: instance size, release function, fixed items.
struct ClassLayout {
  Py_ssize_t basic_size;
  destructor dealloc;
  const MethodBlock* fixed;  // may be null
};

// Everything a class declares; kept for the life of the process.
struct ClassDefinition {
  ClassLayout layout{};
  std::optional<std::string> doc;  // signature block and text; none: the class table's
  bool subclassable = false;
  std::vector<MethodDef> defs;
  std::vector<PyType_Slot> slots;
  std::deque<std::string> texts;  // docstrings made from signatures
  MethodBlock block{};
};

/// Records the class's declaration; once per class, at module initialisation, before its type
/// object is first asked for.
void register_class_definition(ClassId id, const ClassDefinition* definition) noexcept;

/// Pushes a block onto its class's list (lock-free; runs at library load).
void push_method_block(ClassId id, MethodBlockNode* node) noexcept;
/// Records the class's layout (static constructor of the class's C++ type).
void register_class_layout(ClassId id, const ClassLayout* layout) noexcept;
/// True once the class's C++ type is linked in (its layout registered).
bool class_is_defined(ClassId id) noexcept;

/// The class's type object (borrowed, valid for the process), built on first request; or
/// RuntimeError "An error occurred while initializing class {}" with the cause. The fast path
/// is one acquire load.
PyResult<PyTypeObject*> class_type_object(ClassId id);

/// As `class_type_object`, but for callers that cannot return the error: writes it to the
/// unraisable hook and panics "failed to create type object for `{}`".
PyTypeObject* class_type_object_or_panic(ClassId id);

template <ClassId Id>
void submit_method_block(MethodBlockNode* node) noexcept {
  push_method_block(Id, node);
}

// Registers one block when the library is loaded.
struct MethodBlockRegistrar {
  explicit MethodBlockRegistrar(MethodBlockNode& node) noexcept { node.submit(&node); }
};

}  // namespace ov::py

#define OV_PY_CONCAT_INNER(a, b) a##b
#define OV_PY_CONCAT(a, b) OV_PY_CONCAT_INNER(a, b)

/// Registers `block` (a `MethodBlock`) with class `id` at load time. Use at namespace scope,
/// after the block's definition in the same file.
#define OV_PY_METHOD_BLOCK(id, block)                                                      \
  static ::ov::py::MethodBlockNode OV_PY_CONCAT(ov_py_block_node_, __LINE__){              \
      &(block), &::ov::py::submit_method_block<id>, nullptr};                               \
  static const ::ov::py::MethodBlockRegistrar OV_PY_CONCAT(ov_py_block_registrar_, __LINE__){ \
      OV_PY_CONCAT(ov_py_block_node_, __LINE__)}
