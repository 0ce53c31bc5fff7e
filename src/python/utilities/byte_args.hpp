// Arguments of the byte-form methods: `compress` (left out means true, None leaves the choice to
// the envelope) and the bytes of `data`.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string_view>

#include "python/frame/convert.hpp"

namespace ov::py {

struct CompressArg {
  std::optional<bool> value;
};
template <>
struct FromPy<CompressArg> {
  static PyResult<CompressArg> extract(PyObject* object) {
    if (object == Py_None) return CompressArg{};
    return CompressArg{OV_TRY(extract_bool(object))};
  }
};

/// `compress` as the encoders take it.
inline std::optional<bool> compress_of(const Given<CompressArg>& arg) {
  return arg ? arg->value : std::optional<bool>(true);
}

/// A bytes object (or subclass): its content, valid while the argument lives.
struct BytesArg {
  std::string_view data;
};
template <>
struct FromPy<BytesArg> {
  static PyResult<BytesArg> extract(PyObject* object) {
    return BytesArg{OV_TRY(extract_bytes(object))};
  }
};

}  // namespace ov::py
