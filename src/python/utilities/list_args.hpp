// List and dict arguments: sequences of items, dicts keyed by str, owned names, each item
// converted by its own `FromPy` (through `Param`, so an optional item takes None).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/interrupt.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/extract.hpp"

namespace ov::py {

/// The sequence test of list arguments: a str is refused with TypeError "Can't extract `str` to
/// `Vec`"; a list or tuple passes; any other object must pass CPython's sequence check or be a
/// `collections.abc.Sequence` (so NumPy arrays pass), else the type-mismatch error naming
/// "Sequence".
PyResult<void> check_list_argument(PyObject* object);

/// The work of reading one item of a list argument: a dict, list or tuple item (a sample, a row)
/// weighs its entries too, so that a list of a few thousand large items is polled as often as
/// one of millions of small ones.
inline uint64_t list_item_weight(PyObject* item) noexcept {
  if (PyDict_CheckExact(item)) return 1 + static_cast<uint64_t>(PyDict_GET_SIZE(item));
  if (PyList_CheckExact(item) || PyTuple_CheckExact(item))
    return 1 + static_cast<uint64_t>(Py_SIZE(item));
  return 1;
}

/// The items of `object` (which passed `check_list_argument`) through `read(item)`, in
/// iteration order; the first failure ends it, and so does Ctrl-C (asked every few thousand
/// items or item entries). A list is indexed while it is read, so a conversion that shrinks it
/// ends the walk instead of reading past its end.
template <class T, class Read>
PyResult<std::vector<T>> read_list_items(PyObject* object, Read&& read) {
  std::vector<T> items;
  InterruptPoll poll;
  if (PyList_CheckExact(object) || PyTuple_CheckExact(object)) {
    const bool list = PyList_CheckExact(object);
    items.reserve(static_cast<size_t>(Py_SIZE(object)));
    for (Py_ssize_t i = 0; i < Py_SIZE(object); ++i) {
      PyRef item = PyRef::borrow(list ? PyList_GET_ITEM(object, i) : PyTuple_GET_ITEM(object, i));
      OV_TRY(as_py_result(poll.step(list_item_weight(item.get()))));
      auto value = read(item.get());
      if (!value) return py_fail(std::move(value).error());
      items.push_back(std::move(*value));
    }
    return items;
  }
  // Any other sequence only claims a length: the reservation it gets is capped.
  constexpr Py_ssize_t kClaimedLengthCap = 4096;
  Py_ssize_t hint = PyObject_Length(object);
  if (hint < 0) {
    OV_TRY(discard_ordinary_error());
  } else {
    items.reserve(static_cast<size_t>(hint < kClaimedLengthCap ? hint : kClaimedLengthCap));
  }
  PyRef iterator = PyRef::steal(PyObject_GetIter(object));
  if (!iterator) return py_fail_fetched();
  while (PyObject* raw = PyIter_Next(iterator.get())) {
    PyRef item = PyRef::steal(raw);
    OV_TRY(as_py_result(poll.step(list_item_weight(item.get()))));
    auto value = read(item.get());
    if (!value) return py_fail(std::move(value).error());
    items.push_back(std::move(*value));
  }
  if (PyErr_Occurred()) return py_fail_fetched();
  return items;
}

/// A sequence argument (not a str) of items converted one by one.
template <class T>
struct ListOf {
  std::vector<T> items;
};
template <class T>
struct FromPy<ListOf<T>> {
  static PyResult<ListOf<T>> extract(PyObject* object) {
    OV_TRY(check_list_argument(object));
    auto items =
        OV_TRY(read_list_items<T>(object, [](PyObject* item) { return Param<T>::read(item); }));
    return ListOf<T>{std::move(items)};
  }
};

/// A str argument or item, copied.
struct OwnedName {
  std::string text;
};
template <>
struct FromPy<OwnedName> {
  static PyResult<OwnedName> extract(PyObject* object) {
    return OwnedName{std::string(OV_TRY(extract_str(object)))};
  }
};

/// The dict test of dict arguments: a dict or subclass, else the type-mismatch error naming
/// "dict".
PyResult<void> check_dict_argument(PyObject* object);
PendingPyError dict_changed_error();

/// Calls `visit(key, value)` (returning a `PyResult<void>`) for each entry of a dict argument
/// (one that passed `check_dict_argument`), in the dict's order, holding the entry while it is
/// visited; the first failure ends the walk, and so does Ctrl-C (asked every few thousand
/// entries). A visit that changes the dict's size ends it with RuntimeError "dictionary changed
/// size during iteration".
template <class Visit>
PyResult<void> for_each_dict_entry(PyObject* object, Visit&& visit) {
  const Py_ssize_t size = PyDict_GET_SIZE(object);
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  // A small dict is one item of whatever holds it, which asks the hook itself.
  const bool large = size >= static_cast<Py_ssize_t>(kInterruptPollInterval);
  InterruptPoll poll;
  while (PyDict_Next(object, &position, &key, &value)) {
    if (large) OV_TRY(as_py_result(poll.step()));
    PyRef held_key = PyRef::borrow(key);
    PyRef held_value = PyRef::borrow(value);
    OV_TRY(visit(key, value));
    if (PyDict_GET_SIZE(object) != size) return py_fail(dict_changed_error());
  }
  return {};
}

/// The entries of a dict argument with str keys, in the dict's order.
template <class V>
struct DictOf {
  std::vector<std::pair<std::string, V>> entries;
};
template <class V>
struct FromPy<DictOf<V>> {
  static PyResult<DictOf<V>> extract(PyObject* object) {
    OV_TRY(check_dict_argument(object));
    DictOf<V> out;
    out.entries.reserve(static_cast<size_t>(PyDict_GET_SIZE(object)));
    OV_TRY(for_each_dict_entry(object, [&](PyObject* key, PyObject* value) -> PyResult<void> {
      std::string name(OV_TRY(extract_str(key)));
      out.entries.emplace_back(std::move(name), OV_TRY(Param<V>::read(value)));
      return {};
    }));
    return out;
  }
};

}  // namespace ov::py
