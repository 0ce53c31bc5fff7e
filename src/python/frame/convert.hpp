// Conversions between Python objects and the C++ types of binding bodies: `FromPy<T>` turns an
// argument into a parameter, `ToPy<T>` a body's result into a new reference. A class adds its
// own conversions next to its declaration (`FromPy<EnvHandle>`, `ToPy<VarRef>`).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "python/error/into_py_err.hpp"
#include "python/error/py_error.hpp"
#include "python/frame/extract.hpp"
#include "python/frame/py_ref.hpp"

namespace ov::py {

// ---- arguments -------------------------------------------------------------------------------

/// `static PyResult<T> extract(PyObject*)` for a given, non-null object.
template <class T>
struct FromPy;

template <>
struct FromPy<PyObject*> {
  static PyResult<PyObject*> extract(PyObject* object) { return object; }
};
template <>
struct FromPy<std::string_view> {
  static PyResult<std::string_view> extract(PyObject* object) { return extract_str(object); }
};
template <>
struct FromPy<bool> {
  static PyResult<bool> extract(PyObject* object) { return extract_bool(object); }
};
template <>
struct FromPy<double> {
  static PyResult<double> extract(PyObject* object) { return extract_float(object); }
};
template <>
struct FromPy<int64_t> {
  static PyResult<int64_t> extract(PyObject* object) { return extract_int64(object); }
};
template <>
struct FromPy<int32_t> {
  static PyResult<int32_t> extract(PyObject* object) { return extract_int32(object); }
};
template <>
struct FromPy<uint32_t> {
  static PyResult<uint32_t> extract(PyObject* object) { return extract_uint32(object); }
};
template <>
struct FromPy<uint64_t> {
  static PyResult<uint64_t> extract(PyObject* object) { return extract_uint64(object); }
};

/// A parameter that is absent when left out or given as None.
template <class T>
using Optional = std::optional<T>;

/// A parameter that is absent only when left out; None goes to `FromPy<T>` like any value.
template <class T>
struct Given : std::optional<T> {
  using std::optional<T>::optional;
  Given(std::optional<T> value) : std::optional<T>(std::move(value)) {}
};

/// How one body parameter is read from its argument slot (null when not given).
template <class T>
struct Param {
  static constexpr bool kMayBeAbsent = false;
  static PyResult<T> read(PyObject* object) { return FromPy<T>::extract(object); }
};
template <>
struct Param<PyObject*> {
  static constexpr bool kMayBeAbsent = true;  // null when not given
  static PyResult<PyObject*> read(PyObject* object) { return object; }
};
template <class T>
struct Param<std::optional<T>> {
  static constexpr bool kMayBeAbsent = true;
  static PyResult<std::optional<T>> read(PyObject* object) {
    if (object == nullptr || object == Py_None) return std::optional<T>();
    return FromPy<T>::extract(object);
  }
};
template <class T>
struct Param<Given<T>> {
  static constexpr bool kMayBeAbsent = true;
  static PyResult<Given<T>> read(PyObject* object) {
    if (object == nullptr) return Given<T>();
    return Given<T>(OV_TRY(FromPy<T>::extract(object)));
  }
};

/// `FromPy<T>` through a class's extractor: `struct FromPy<EnvHandle> :
/// ExtractVia<&PyEnvironment::extract> {};`.
template <auto Extract>
struct ExtractVia {
  static auto extract(PyObject* object) { return Extract(object); }
};

// ---- results ---------------------------------------------------------------------------------

/// `static PyResult<PyRef> convert(T&&)`.
template <class T>
struct ToPy;

template <>
struct ToPy<PyRef> {
  static PyResult<PyRef> convert(PyRef value) { return value; }
};
template <>
struct ToPy<bool> {
  static PyResult<PyRef> convert(bool value) { return PyRef::borrow(value ? Py_True : Py_False); }
};
template <std::integral T>
  requires(!std::same_as<T, bool>)
struct ToPy<T> {
  static PyResult<PyRef> convert(T value) {
    PyObject* object;
    if constexpr (std::is_signed_v<T>) {
      object = PyLong_FromLongLong(static_cast<long long>(value));
    } else {
      object = PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(value));
    }
    if (object == nullptr) return py_fail_fetched();
    return PyRef::steal(object);
  }
};
template <>
struct ToPy<double> {
  static PyResult<PyRef> convert(double value) {
    PyObject* object = PyFloat_FromDouble(value);
    if (object == nullptr) return py_fail_fetched();
    return PyRef::steal(object);
  }
};
template <>
struct ToPy<std::string_view> {
  static PyResult<PyRef> convert(std::string_view text) {
    PyObject* str = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    if (str == nullptr) return py_fail_fetched();
    return PyRef::steal(str);
  }
};
template <>
struct ToPy<std::string> {
  static PyResult<PyRef> convert(const std::string& text) {
    return ToPy<std::string_view>::convert(text);
  }
};
template <class T>
struct ToPy<std::optional<T>> {
  static PyResult<PyRef> convert(std::optional<T> value) {
    if (!value) return PyRef::borrow(Py_None);
    return ToPy<T>::convert(std::move(*value));
  }
};
template <class T>
struct ToPy<std::vector<T>> {
  static PyResult<PyRef> convert(std::vector<T> items) {
    PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
    if (!list) return py_fail_fetched();
    for (size_t i = 0; i < items.size(); ++i) {
      PyRef item = OV_TRY(ToPy<T>::convert(std::move(items[i])));
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
    }
    return list;
  }
};
template <class... T>
struct ToPy<std::tuple<T...>> {
  static PyResult<PyRef> convert(std::tuple<T...> items) {
    PyRef tuple = PyRef::steal(PyTuple_New(sizeof...(T)));
    if (!tuple) return py_fail_fetched();
    std::optional<PendingPyError> failure;
    [&]<size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            if (failure) return;
            auto item = ToPy<T>::convert(std::move(std::get<I>(items)));
            if (!item) {
              failure.emplace(std::move(item).error());
              return;
            }
            PyTuple_SET_ITEM(tuple.get(), I, item->release());
          }(),
          ...);
    }(std::index_sequence_for<T...>{});
    if (failure) return py_fail(std::move(*failure));
    return tuple;
  }
};
template <class A, class B>
struct ToPy<std::pair<A, B>> {
  static PyResult<PyRef> convert(std::pair<A, B> items) {
    return ToPy<std::tuple<A, B>>::convert(
        std::tuple<A, B>(std::move(items.first), std::move(items.second)));
  }
};

/// `ToPy<T>` as a new instance of class `C` holding the value: `struct ToPy<VarRef> :
/// WrapAs<PyVariable> {};`.
template <class C>
struct WrapAs {
  static PyResult<PyRef> convert(typename C::PayloadType payload) {
    return C::wrap(std::move(payload));
  }
};

namespace convert_detail {

template <class T>
struct Unwrapped {
  using type = T;
};
template <class T>
struct Unwrapped<std::expected<T, Error>> {
  using type = T;
};
template <class T>
struct Unwrapped<std::expected<T, PendingPyError>> {
  using type = T;
};

}  // namespace convert_detail

/// The value type of a body's result: `T` for `T`, `Result<T>` and `PyResult<T>`.
template <class R>
using ValueOf = typename convert_detail::Unwrapped<R>::type;

/// A body's result as a `PyResult` of its value: core errors converted here.
template <class R>
[[gnu::always_inline]] inline PyResult<ValueOf<R>> as_py_result(R&& result) {
  using T = ValueOf<R>;
  if constexpr (std::is_same_v<std::remove_cvref_t<R>, std::expected<T, Error>>) {
    if (!result) [[unlikely]]
      return std::unexpected(into_py_err(result.error()));
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(*result);
    }
  } else {
    return std::forward<R>(result);
  }
}

/// A new reference for a body's value; None for `void`.
template <class T>
PyResult<PyRef> to_py(PyResult<T> value) {
  if (!value) [[unlikely]]
    return py_fail(std::move(value).error());
  if constexpr (std::is_void_v<T>) {
    return PyRef::borrow(Py_None);
  } else {
    return ToPy<std::remove_cvref_t<T>>::convert(std::move(*value));
  }
}

}  // namespace ov::py
