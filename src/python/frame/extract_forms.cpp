// Sequence tests, the errors of arguments of several forms, and printable object texts.
#include "python/frame/extract_forms.hpp"

#include <string>
#include <unordered_set>
#include <vector>

#include "python/frame/extract.hpp"
#include "python/frame/once_cell.hpp"

namespace ov::py {

namespace {

// Filled on the first check of an object that is neither a list nor a tuple; the reference it
// holds is never released.
constinit DetachedOnceCell g_sequence_abc;

PyObject* sequence_abc() {
  return g_sequence_abc.get_or_fill([]() -> PyObject* {
    PyRef module = PyRef::steal(PyImport_ImportModule("collections.abc"));
    // On a failed import or lookup, null goes back to the cell, which returns to empty so a later
    // call retries; the interpreter's error stays set for `check_sequence` to fetch.
    if (!module) return nullptr;
    return PyObject_GetAttrString(module.get(), "Sequence");
  });
}

}  // namespace

PyResult<void> check_sequence(PyObject* object) {
  // Tested before the Sequence test, because str counts as a `collections.abc.Sequence` and would
  // pass it.
  if (PyUnicode_Check(object)) {
    return py_fail_fixed(PyExc::TypeError, "Can't extract `str` to `Vec`");
  }
  if (PyList_Check(object) || PyTuple_Check(object)) return {};
  PyObject* abc = sequence_abc();
  if (abc == nullptr) return py_fail_fetched();
  // The check may run `__instancecheck__` code, and -1 means that code raised.
  int is_sequence = PyObject_IsInstance(object, abc);
  if (is_sequence < 0) return py_fail_fetched();
  if (is_sequence == 0) return py_fail(downcast_error(object, "Sequence"));
  return {};
}

PendingPyError field_extraction_error(std::string_view qualified_variant, PendingPyError cause) {
  // Passed through unwrapped so that a non-discardable error is never turned into a TypeError.
  if (!cause.is_discardable()) return cause;
  std::string message = "failed to extract field ";
  message += qualified_variant;
  message += ".0";
  return with_cause(LazyPyError(PyExc::TypeError, std::move(message)), std::move(cause));
}

PendingPyError enum_extraction_error(std::string_view enum_name,
                                     std::span<const std::string_view> variants,
                                     std::span<PendingPyError> failures) {
  // Any non-discardable failure takes precedence over building the message.
  for (PendingPyError& failure : failures) {
    if (!failure.is_discardable()) return std::move(failure);
  }
  std::string message = "failed to extract enum ";
  message += enum_name;
  message += " ('";
  for (size_t i = 0; i < variants.size(); ++i) {
    if (i != 0) message += " | ";
    message += variants[i];
  }
  message += "')";
  // Bounded by both spans, so a length mismatch cannot index past either one.
  for (size_t i = 0; i < variants.size() && i < failures.size(); ++i) {
    message += "\n- variant ";
    message += variants[i];
    message += " (";
    message += variants[i];
    message += "): ";
    PyRef failure = PyRef::steal(std::move(failures[i]).into_instance());
    auto text = python_exception_text(failure.get());
    if (!text) return std::move(text).error();
    message += *text;
    // A chain may lead back into itself (`a.__cause__ = b; b.__cause__ = a`): each exception in
    // it is quoted once. The quoted are held, so no address is reused while the chain is walked.
    std::unordered_set<PyObject*> quoted{failure.get()};
    std::vector<PyRef> chain;
    // For a cycle where a is caused by b and b by a: `quoted` starts as {a}, b is inserted and
    // quoted, and then a fails to insert, which ends the walk.
    for (PyRef cause = PyRef::steal(PyException_GetCause(failure.get()));
         cause && quoted.insert(cause.get()).second;
         cause = PyRef::steal(PyException_GetCause(chain.back().get()))) {
      chain.push_back(std::move(cause));
      message += ", caused by ";
      auto cause_text = python_exception_text(chain.back().get());
      if (!cause_text) return std::move(cause_text).error();
      message += *cause_text;
    }
  }
  return LazyPyError(PyExc::TypeError, std::move(message));
}

PyResult<std::string> object_text(PyObject* object) {
  PyRef text = PyRef::steal(PyObject_Str(object));
  if (text) {
    Py_ssize_t size = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &size)) {
      return std::string(utf8, static_cast<size_t>(size));
    }
  }
  // Reached both when str() raises and when its result cannot be converted to UTF-8.
  PendingPyError raised = PendingPyError::fetch();
  if (!raised.is_discardable()) return py_fail(std::move(raised));
  // Restored so that `PyErr_WriteUnraisable`, which consumes the pending error, reports it; an
  // instance of class Foo then prints as "<unprintable Foo object>".
  std::move(raised).restore();
  PyErr_WriteUnraisable(object);
  std::string fallback = "<unprintable ";
  fallback += Py_TYPE(object)->tp_name;
  fallback += " object>";
  return fallback;
}

}  // namespace ov::py
