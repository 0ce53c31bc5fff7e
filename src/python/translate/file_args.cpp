// Text and path arguments of the text translators.
#include "python/translate/file_args.hpp"

#include <array>
#include <string>

#include "python/frame/extract.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/frame/py_ref.hpp"

namespace ov::py {

// `PyOS_FSPath` accepts a str, bytes or path-like object, but a bytes result is refused by the str
// check that follows.
PyResult<std::filesystem::path> extract_path(PyObject* object) {
  PyRef text = PyRef::steal(PyOS_FSPath(object));
  if (!text) return py_fail_fetched();
  if (!PyUnicode_Check(text.get())) return py_fail(downcast_error(text.get(), "str"));
  // The interpreter's own conversion: the file system encoding, and no embedded NUL.
  PyObject* encoded = nullptr;
  // On success the converter leaves a new bytes reference in `encoded`, which `bytes` owns from
  // the next line. On failure it returns 0 with the exception already set.
  if (PyUnicode_FSConverter(text.get(), &encoded) == 0) return py_fail_fetched();
  PyRef bytes = PyRef::steal(encoded);
  // The text is copied using the bytes' stored length, not by scanning for a terminator.
  return std::filesystem::path(
      std::string(PyBytes_AS_STRING(encoded), static_cast<size_t>(PyBytes_GET_SIZE(encoded))));
}

PyResult<std::variant<std::string_view, std::filesystem::path>> extract_model_file_input(
    PyObject* object, std::string_view enum_name) {
  // A str is taken as a view before any path attempt, so a str never reaches the path form.
  auto text = extract_str(object);
  if (text) return *text;
  OV_TRY(propagate_stop(text));
  auto path = extract_path(object);
  if (path) return std::move(*path);
  static constexpr std::array<std::string_view, 2> kForms{"Str", "Buf"};
  const std::string name(enum_name);
  // With `enum_name` "X", for example, the two failures are labelled "X::Str" and "X::Buf".
  std::array<PendingPyError, 2> failures{
      field_extraction_error(name + "::Str", std::move(text).error()),
      field_extraction_error(name + "::Buf", std::move(path).error())};
  return py_fail(enum_extraction_error(enum_name, kForms, failures));
}

}  // namespace ov::py
