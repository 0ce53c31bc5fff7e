// Compound argument extraction: sequences of items, and arguments of several possible forms.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/interrupt.hpp"
#include "python/error/into_py_err.hpp"
#include "python/error/py_error.hpp"
#include "python/frame/py_ref.hpp"

namespace ov::py {

/// The sequence test: list and tuple directly, else `isinstance(object, collections.abc.Sequence)`.
/// A str is refused with TypeError "Can't extract `str` to `Vec`", a non-sequence with the
/// type-mismatch error naming "Sequence".
PyResult<void> check_sequence(PyObject* object);

/// Each item of a sequence through `extract_item` (returning `PyResult<T>`), in iteration
/// order, appended to a `List` (`reserve` and `push_back`); the first failure (of the test, the
/// iteration or an item) ends the extraction, and so does Ctrl-C (asked every few thousand items).
template <class List, class Extract>
PyResult<List> extract_sequence_into(PyObject* object, Extract&& extract_item) {
  OV_TRY(check_sequence(object));
  List items;
  // A list or tuple holds its items already; any other sequence only claims a length, so the
  // reservation it gets is capped and the vector grows past that as items really arrive.
  constexpr Py_ssize_t kClaimedLengthCap = 4096;
  Py_ssize_t hint = PySequence_Size(object);
  if (hint < 0) {
    OV_TRY(discard_ordinary_error());
  } else {
    if (!PyList_Check(object) && !PyTuple_Check(object)) hint = std::min(hint, kClaimedLengthCap);
    items.reserve(static_cast<size_t>(hint));
  }
  PyRef iterator = PyRef::steal(PyObject_GetIter(object));
  if (!iterator) return py_fail_fetched();
  InterruptPoll poll;
  while (PyObject* raw = PyIter_Next(iterator.get())) {
    PyRef item = PyRef::steal(raw);
    if (Status go_on = poll.step(); !go_on) [[unlikely]]
      return py_fail(into_py_err(go_on.error()));
    auto value = extract_item(item.get());
    if (!value) return py_fail(std::move(value).error());
    items.push_back(std::move(*value));
  }
  if (PyErr_Occurred()) return py_fail_fetched();
  return items;
}

/// `extract_sequence_into` a `std::vector<T>`.
template <class T, class Extract>
PyResult<std::vector<T>> extract_sequence(PyObject* object, Extract&& extract_item) {
  return extract_sequence_into<std::vector<T>>(object, std::forward<Extract>(extract_item));
}

/// The failure of a variant that wraps one value: TypeError "failed to extract field {}.0"
/// (e.g. "Replacement::Var") whose `__cause__` is the value's own extraction error. A cause that
/// is not discardable is returned unchanged.
PendingPyError field_extraction_error(std::string_view qualified_variant, PendingPyError cause);

/// All forms failed: TypeError "failed to extract enum {} ('{}')" (the enumeration's name, the
/// variant names joined by " | "), then per variant "\n- variant {} ({}): {}" with the text of
/// its failure (the Python exception text, then ", caused by {}" per cause in its chain). A
/// failure that is not discardable is returned unchanged, as is a stop raised while the texts
/// are made; an extractor ends at the first such failure (`propagate_stop`) before other forms.
PendingPyError enum_extraction_error(std::string_view enum_name,
                                     std::span<const std::string_view> variants,
                                     std::span<PendingPyError> failures);

/// str() of any object; if that raises a discardable error, the error goes to the unraisable hook
/// and the text is "<unprintable {} object>" with the type's name. Any other error is the failure.
PyResult<std::string> object_text(PyObject* object);

}  // namespace ov::py
