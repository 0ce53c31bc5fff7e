// `PyEnumClass`: a final class of singleton values, one per variant of a core enumeration,
// with int(), repr, ==/!= against values and ints, and capsule name texts.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.hpp"
#include "python/frame/class_registry.hpp"
#include "python/frame/entry.hpp"
#include "python/frame/once_cell.hpp"
#include "python/frame/py_class.hpp"

namespace ov::py {

struct EnumVariant {
  const char* name;          // class attribute
  std::string_view repr;     // "PySense.Min"
  std::string_view capsule;  // "builtins.capsule.sense.min"
};

// `Self` supplies `kName` (class name), `kVariants` (in variant order) and `kUnknownCapsule`
// (the message prefix before the unknown text).
template <class Self, ClassId Id, class CoreEnum, size_t N>
class PyEnumClass : public PyClass<Self, Id, uint8_t> {
  using Base = PyClass<Self, Id, uint8_t>;

 public:
  /// A new reference to the singleton of `value`, created with the class on first use.
  static PyResult<PyRef> variant_object(CoreEnum value) {
    auto n = static_cast<size_t>(value);
    OV_TRY(Base::type_object());
    if (PyObject* singleton = cells_[n].get()) [[likely]] return PyRef::borrow(singleton);
    return fill_variant(n);
  }

  /// The core value of an instance (of the class or a subclass), read under its shared
  /// borrow; any other object is the type-mismatch error naming the class.
  static PyResult<CoreEnum> extract(PyObject* object) {
    OV_TRY(Base::downcast(object));
    auto borrow = OV_TRY(Base::borrow(object));
    return static_cast<CoreEnum>(Base::payload(object));
  }

  /// Class attributes and the three slots.
  static const MethodBlock* fixed_items() {
    static const std::array<MethodDef, N> defs = [] {
      std::array<MethodDef, N> out{};
      [&]<size_t... I>(std::index_sequence<I...>) {
        ((out[I] = class_attribute(Self::kVariants[I].name, &factory<I>)), ...);
      }(std::make_index_sequence<N>{});
      return out;
    }();
    static const PyType_Slot slots[] = {
        {Py_tp_repr, reinterpret_cast<void*>(&object_entry<&repr, PyObject*>)},
        {Py_nb_int, reinterpret_cast<void*>(&object_entry<&to_int, PyObject*>)},
        {Py_tp_richcompare,
         reinterpret_cast<void*>(&object_entry<&richcompare, PyObject*, PyObject*, int>)},
    };
    static const MethodBlock block{defs, slots};
    return &block;
  }

  /// `_to_capsule` and `_from_capsule`.
  static const MethodBlock& capsule_block() {
    static const MethodDef defs[] = {
        method_noargs("_to_capsule", &noargs_entry<&to_capsule>, "_to_capsule($self)\n--\n\n"),
        method_fastcall("_from_capsule", &fastcall_entry<kFromCapsule, &from_capsule>,
                        "_from_capsule(capsule)\n--\n\n", METH_STATIC),
    };
    static const MethodBlock block{defs, {}};
    return block;
  }

 private:
  static constexpr const char* kCapsuleParam[] = {"capsule"};
  static constexpr ParameterDescription kFromCapsule{"_from_capsule", Self::kName, kCapsuleParam,
                                                     0, 1};

  template <size_t I>
  static PyResult<PyRef> factory() {
    return variant_object(static_cast<CoreEnum>(I));
  }

  static PyResult<PyRef> fill_variant(size_t n) {
    std::optional<PendingPyError> failure;
    PyObject* singleton = cells_[n].get_or_fill([&]() -> PyObject* {
      auto type = Base::type_object();
      if (!type) {
        failure.emplace(std::move(type).error());
        return nullptr;
      }
      PyObject* self = (*type)->tp_alloc(*type, 0);
      if (self == nullptr) {
        failure.emplace(PendingPyError::fetch());
        return nullptr;
      }
      new (&Base::object(self)->payload) uint8_t(static_cast<uint8_t>(n));
      new (&Base::object(self)->borrow) BorrowFlag();
      return self;
    });
    if (singleton == nullptr) return py_fail(std::move(*failure));
    return PyRef::borrow(singleton);
  }

  static PyResult<uint8_t> read(PyObject* self) {
    auto borrow = OV_TRY(Base::borrow(self));
    return Base::payload(self);
  }

  static PyResult<PyRef> repr(PyObject* self) {
    uint8_t n = OV_TRY(read(self));
    return make_str(Self::kVariants[n].repr);
  }

  static PyResult<PyRef> to_int(PyObject* self) {
    uint8_t n = OV_TRY(read(self));
    return PyRef::steal(PyLong_FromLong(n));
  }

  static PyResult<PyRef> richcompare(PyObject* self, PyObject* other, int op) {
    uint8_t n = OV_TRY(read(self));
    long other_value;
    if (Base::is_instance(other)) {
      other_value = OV_TRY(read(other));
    } else {
      other_value = PyLong_AsLong(other);
      if (other_value == -1 && PyErr_Occurred()) {
        Py_XDECREF(PyErr_GetRaisedException());
        return not_implemented();
      }
    }
    if (op == Py_EQ) return boolean(other_value == n);
    if (op == Py_NE) return boolean(other_value != n);
    return not_implemented();
  }

  static PyResult<PyRef> to_capsule(PyObject* self) {
    auto borrow = OV_TRY(Base::borrow(self));
    uint8_t n = Base::payload(self);
    std::string text = OV_TRY(
        PanicHookScope::run([&] { return std::string(Self::kVariants[n].capsule); }));
    return make_str(text);
  }

  static PyResult<PyRef> from_capsule(PyObject*, const Arguments& args) {
    std::string_view text = OV_TRY(args.get(0, extract_str));
    size_t n = OV_TRY(PanicHookScope::run([&]() -> Result<size_t> {
      for (size_t i = 0; i < N; ++i) {
        if (Self::kVariants[i].capsule == text) return i;
      }
      return fail(Error::internal(std::string(Self::kUnknownCapsule) + std::string(text)));
    }));
    return variant_object(static_cast<CoreEnum>(n));
  }

  static inline constinit std::array<DetachedOnceCell, N> cells_{};
};

}  // namespace ov::py
