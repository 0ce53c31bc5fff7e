// Insertion-ordered string maps as Python dicts (new keys and values on every conversion).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <type_traits>

#include "base/interrupt.hpp"
#include "core/utils/ordered_map.hpp"
#include "python/frame/convert.hpp"

namespace ov::py {

namespace dict_detail {

template <class Map>
struct IsStringMap : std::false_type {};
template <class V>
struct IsStringMap<OrderedStringMap<V>> : std::true_type {};
template <class V>
struct IsStringMap<SmallOrderedStringMap<V>> : std::true_type {};

template <class Map>
concept StringMap = IsStringMap<Map>::value;

}  // namespace dict_detail

/// A new dict with the map's entries in the map's order; nested maps become nested dicts.
/// Ctrl-C (asked every few thousand entries) stops it: the getters that make these dicts change
/// nothing.
template <dict_detail::StringMap Map>
PyResult<PyRef> dict_of(const Map& map, InterruptPoll& poll) {
  using V = typename Map::mapped_type;
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return py_fail_fetched();
  for (const auto& [key, value] : map) {
    OV_TRY(as_py_result(poll.step()));
    PyRef k = OV_TRY(ToPy<std::string_view>::convert(key));
    PyRef v;
    if constexpr (dict_detail::StringMap<V>) {
      v = OV_TRY(dict_of(value, poll));
    } else {
      v = OV_TRY(ToPy<V>::convert(value));
    }
    if (PyDict_SetItem(dict.get(), k.get(), v.get()) < 0) return py_fail_fetched();
  }
  return dict;
}

template <dict_detail::StringMap Map>
PyResult<PyRef> dict_of(const Map& map) {
  InterruptPoll poll;
  return dict_of(map, poll);
}

}  // namespace ov::py
