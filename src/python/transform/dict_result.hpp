// Insertion-ordered string maps as Python dicts (new keys and values on every conversion).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>

#include "core/utils/ordered_map.hpp"
#include "python/frame/convert.hpp"

namespace ov::py {

template <class V>
struct ToPy<OrderedStringMap<V>> {
  static PyResult<PyRef> convert(const OrderedStringMap<V>& map) {
    PyRef dict = PyRef::steal(PyDict_New());
    if (!dict) return py_fail_fetched();
    for (const auto& [key, value] : map) {
      PyRef k = OV_TRY(ToPy<std::string_view>::convert(key));
      PyRef v = OV_TRY(ToPy<V>::convert(value));
      if (PyDict_SetItem(dict.get(), k.get(), v.get()) < 0) return py_fail_fetched();
    }
    return dict;
  }
};

}  // namespace ov::py
