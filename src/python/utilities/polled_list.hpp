// List results whose making answers Ctrl-C: a list of millions of Python objects takes seconds.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>
#include <vector>

#include "base/interrupt.hpp"
#include "python/frame/convert.hpp"

namespace ov::py {

/// A body's list result, converted item by item like `std::vector<T>` with the interrupt hook
/// asked every few thousand items. It is converted once the body has returned, with no core
/// lock held, so a stop only drops the objects made so far. Only for calls that change nothing:
/// a call that changes something makes its result's objects before the change, with polls (the
/// names `add_constraints` gives), or whole after it, never stopped after the change.
template <class T>
struct PolledList {
  std::vector<T> items;
};

template <class T>
struct ToPy<PolledList<T>> {
  static PyResult<PyRef> convert(PolledList<T> list) {
    std::vector<T>& items = list.items;
    PyRef out = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
    if (!out) return py_fail_fetched();
    // An item makes a few objects: a poll every 4096 of them costs nothing measurable.
    InterruptPoll poll;
    for (size_t i = 0; i < items.size(); ++i) {
      OV_TRY(as_py_result(poll.step()));
      PyRef item = OV_TRY(ToPy<T>::convert(std::move(items[i])));
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), item.release());
    }
    return out;
  }
};

}  // namespace ov::py
