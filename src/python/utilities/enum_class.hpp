// `PyEnumClass`: a final class of singleton values, one per variant of a core enumeration,
// with int(), repr, ==/!= against values and ints, and capsule name texts; declared through
// `ClassBuilder` like every class. A core enumeration with a class converts both ways as an
// argument and a result (`EnumClassOf`).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/error.hpp"
#include "python/frame/class_builder.hpp"
#include "python/frame/once_cell.hpp"
#include "python/frame/py_class.hpp"
#include "python/frame/results.hpp"

namespace ov::py {

struct EnumVariant {
  const char* name;          // class attribute
  std::string_view repr;     // "PySense.Min"
  std::string_view capsule;  // "builtins.capsule.sense.min"
};

/// The class of a core enumeration: `template <> struct EnumClassOf<Sense> { using type = PySense;
/// };`.
template <class E>
struct EnumClassOf;

template <class E>
concept HasEnumClass = std::is_enum_v<E> && requires { typename EnumClassOf<E>::type; };

/// An argument: an instance of the enumeration's class (read under its shared borrow).
template <HasEnumClass E>
struct FromPy<E> {
  static PyResult<E> extract(PyObject* object) { return EnumClassOf<E>::type::extract(object); }
};
/// A result: the shared singleton of the variant.
template <HasEnumClass E>
struct ToPy<E> {
  static PyResult<PyRef> convert(E value) { return EnumClassOf<E>::type::variant_object(value); }
};

// `Self` supplies `kDoc` (class documentation), `kVariants` (in variant order) and
// `kUnknownCapsule` (the message prefix before the unknown text).
template <class Self, ClassId Id, class CoreEnum, size_t N>
class PyEnumClass : public PyClass<Self, Id, uint8_t> {
  using Base = PyClass<Self, Id, uint8_t>;

 public:
  /// A new reference to the singleton of `value`, created with the class on first use.
  static PyResult<PyRef> variant_object(CoreEnum value) {
    auto n = static_cast<size_t>(value);
    OV_TRY(Base::type_object());
    if (PyObject* singleton = cells_[n].get()) [[likely]]
      return PyRef::borrow(singleton);
    return fill_variant(n);
  }

  /// The core value of an instance (of the class or a subclass), read under its shared
  /// borrow; any other object is the type-mismatch error naming the class.
  static PyResult<CoreEnum> extract(PyObject* object) {
    OV_TRY(Base::downcast(object));
    auto borrow = OV_TRY(Base::borrow(object));
    return static_cast<CoreEnum>(Base::payload(object));
  }

  static void define(ClassBuilder<Self>& c) {
    c.doc(Self::kDoc);
    [&]<size_t... I>(std::index_sequence<I...>) {
      (c.attribute(Self::kVariants[I].name, &factory<I>), ...);
    }(std::make_index_sequence<N>{});
    c.template slot<Py_tp_repr, &repr>();
    c.template slot<Py_nb_int, &to_int>();
    c.template slot<Py_tp_richcompare, &richcompare>();
    c.template method<"_to_capsule()", &to_capsule>();
    c.template static_method<"_from_capsule(capsule)", &from_capsule>();
  }

 private:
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
      new (&Base::object(self)->storage) uint8_t(static_cast<uint8_t>(n));
      new (&Base::object(self)->borrow) BorrowFlag();
      return self;
    });
    if (singleton == nullptr) return py_fail(std::move(*failure));
    return PyRef::borrow(singleton);
  }

  static std::string_view repr(const uint8_t& n) { return Self::kVariants[n].repr; }

  static long to_int(const uint8_t& n) { return n; }

  // Another instance is read under its own borrow; anything else through the interpreter's
  // integer conversion, NotImplemented when that fails with an ordinary error.
  static PyResult<PyRef> richcompare(const uint8_t& n, PyObject* other, int op) {
    long other_value;
    if (Base::is_instance(other)) {
      auto borrow = OV_TRY(Base::borrow(other));
      other_value = Base::payload(other);
    } else {
      other_value = PyLong_AsLong(other);
      if (other_value == -1 && PyErr_Occurred()) {
        OV_TRY(discard_ordinary_error());
        return not_implemented();
      }
    }
    if (op == Py_EQ) return boolean(other_value == n);
    if (op == Py_NE) return boolean(other_value != n);
    return not_implemented();
  }

  static std::string_view to_capsule(const uint8_t& n) { return Self::kVariants[n].capsule; }

  static Result<CoreEnum> from_capsule(std::string_view text) {
    for (size_t i = 0; i < N; ++i) {
      if (Self::kVariants[i].capsule == text) return static_cast<CoreEnum>(i);
    }
    return fail(Error::internal(std::string(Self::kUnknownCapsule) + std::string(text)));
  }

  static inline constinit std::array<DetachedOnceCell, N> cells_{};
};

}  // namespace ov::py
