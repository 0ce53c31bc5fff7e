// `PyClass`: the C++ side of one Python class: instance layout (header, payload, borrow count),
// type object getter, type checks, borrows, `wrap` and the release function.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/sanitizer.hpp"
#include "python/error/py_error.hpp"
#include "python/frame/borrow.hpp"
#include "python/frame/class_registry.hpp"
#include "python/frame/extract.hpp"
#include "python/frame/free_list.hpp"
#include "python/frame/py_ref.hpp"
#include "python/unwind/panic_bridge.hpp"

namespace ov::py {

template <class C>
class ClassBuilder;

// Derive `struct PyFoo : PyClass<PyFoo, ClassId::PyFoo, Payload> {...}`, give it
// `static void define(ClassBuilder<PyFoo>& c)` listing its Python surface (class_builder.hpp),
// and add `define_class<PyFoo>()` to python/classes.cpp. A class whose instances are made and
// dropped in loops declares `static constexpr size_t kFreeList = N`: up to N released instances
// of exactly that class are kept for reuse. An instance holds its payload, or a `Storage` that
// converts from a payload and yields one from `payload()` (which may build it on first use).
template <class Self, ClassId Id, class Payload, class Storage = Payload>
class PyClass {
  static constexpr bool kPlain = std::is_same_v<Storage, Payload>;

 public:
  static constexpr ClassId kId = Id;
  static constexpr std::string_view kName = class_info(Id).name;
  using PayloadType = Payload;

  struct Object {
    PyObject_HEAD Storage storage;
    BorrowFlag borrow;
  };

  static Object* object(PyObject* self) noexcept { return reinterpret_cast<Object*>(self); }
  /// The payload of an instance (of the class or a subclass); no borrow taken.
  static Payload& payload(PyObject* self) noexcept(kPlain) {
    if constexpr (kPlain) {
      return object(self)->storage;
    } else {
      return object(self)->storage.payload();
    }
  }
  /// What the instance holds, as it is.
  static Storage& storage(PyObject* self) noexcept { return object(self)->storage; }
  static const char* name() noexcept { return class_info(Id).name; }

  /// The type object (borrowed), built on the first request.
  static PyResult<PyTypeObject*> type_object() { return class_type_object(Id); }
  /// For callers that cannot return the getter's error (it panics instead).
  static PyTypeObject* type_object_or_panic() { return class_type_object_or_panic(Id); }

  /// Instance of the class or a subclass.
  static bool is_instance(PyObject* object) {
    return PyObject_TypeCheck(object, type_object_or_panic());
  }
  static bool is_exact(PyObject* object) { return Py_IS_TYPE(object, type_object_or_panic()); }
  /// The object itself, or the TypeError "'{}' object is not an instance of '{}'".
  static PyResult<PyObject*> downcast(PyObject* object) {
    if (!is_instance(object)) [[unlikely]]
      return py_fail(downcast_error(object, name()));
    return object;
  }

  /// Shared borrow for a reading call ("Already mutably borrowed" when refused).
  static PyResult<SharedBorrow> borrow(PyObject* self) {
    return SharedBorrow::take(object(self)->borrow);
  }
  /// Exclusive borrow for an editing call ("Already borrowed" when refused).
  static PyResult<ExclusiveBorrow> borrow_mut(PyObject* self) {
    return ExclusiveBorrow::take(object(self)->borrow);
  }

  /// A new instance of exactly this class holding `payload` (borrow count 0). A class object
  /// that cannot be created is an internal failure; a failed allocation releases the payload
  /// and returns the interpreter's error.
  static PyResult<PyRef> wrap(Storage payload) {
    return wrap_in(type_object_or_panic(), std::move(payload));
  }
  /// As `wrap`, for `type` (this class or a Python subclass of it, as `tp_new` receives).
  static PyResult<PyRef> wrap_in(PyTypeObject* type, Storage payload) {
    PyObject* self = nullptr;
    if constexpr (free_list_capacity() != 0) {
      if (type == type_object_or_panic()) self = free_list().pop(type);
    }
    if (self == nullptr) self = type->tp_alloc(type, 0);
    if (self == nullptr) [[unlikely]]
      return py_fail_fetched();
    new (&object(self)->storage) Storage(std::move(payload));
    new (&object(self)->borrow) BorrowFlag();
    return PyRef::steal(self);
  }

  /// `Py_tp_dealloc`: releases the payload (aborting should that fail), frees the object and
  /// drops the instance's reference to its type.
  static void dealloc(PyObject* self) noexcept {
    PyTypeObject* type = Py_TYPE(self);
    run_or_abort([&] { object(self)->storage.~Storage(); });
    if constexpr (free_list_capacity() != 0) {
      // Subclass instances go back to their own allocator.
      if (type == type_object_or_panic() && free_list().push(self)) {
        Py_DECREF(type);
        return;
      }
    }
    type->tp_free(self);
    Py_DECREF(type);
  }

  // None under AddressSanitizer, which must see every instance freed to report a use after free.
  static constexpr size_t free_list_capacity() {
    if constexpr (kAddressSanitizer) {
      return 0;
    } else if constexpr (requires { Self::kFreeList; }) {
      return Self::kFreeList;
    } else {
      return 0;
    }
  }
  // Constant-initialized: no guard on the hot path.
  static auto& free_list() noexcept {
    static constinit FreeList<free_list_capacity()> list;
    return list;
  }

  static const ClassLayout* layout() {
    static const ClassLayout kLayout{static_cast<Py_ssize_t>(sizeof(Object)), &Self::dealloc};
    return &kLayout;
  }
};

}  // namespace ov::py
