// The file arguments of the text translators: `to_ov`'s text or path, and `from_ov`'s path.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <filesystem>
#include <string_view>
#include <variant>

#include "python/frame/convert.hpp"
#include "python/frame/signature.hpp"

namespace ov::py {

/// A path argument: `os.fspath` of the object must give a str, which is encoded with the file
/// system encoding; a path holding a NUL character is refused (ValueError "embedded null
/// byte"), since the operating system would read it as a shorter one.
PyResult<std::filesystem::path> extract_path(PyObject* object);

// `to_ov`'s input: a str (the model text, or the name of a file), else a path object. The forms
// are tried in that order; `Enum` names them in the error when neither fits.
template <FixedString Enum>
struct ModelFileInput {
  std::variant<std::string_view, std::filesystem::path> source;
};

/// The forms of `ModelFileInput`, `Str` then `Buf`; TypeError "failed to extract enum {}" with
/// each form's failure otherwise.
PyResult<std::variant<std::string_view, std::filesystem::path>> extract_model_file_input(
    PyObject* object, std::string_view enum_name);

template <FixedString Enum>
struct FromPy<ModelFileInput<Enum>> {
  static PyResult<ModelFileInput<Enum>> extract(PyObject* object) {
    return ModelFileInput<Enum>{OV_TRY(extract_model_file_input(object, Enum.view()))};
  }
};

// `from_ov`'s optional output path.
struct PathArg {
  std::filesystem::path path;
};

template <>
struct FromPy<PathArg> {
  static PyResult<PathArg> extract(PyObject* object) {
    return PathArg{OV_TRY(extract_path(object))};
  }
};

}  // namespace ov::py
