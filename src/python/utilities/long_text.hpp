// Text results whose making answers Ctrl-C: a str of hundreds of megabytes takes a second.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <string_view>

#include "python/frame/convert.hpp"
#include "python/frame/long_str.hpp"

namespace ov::py {

/// A body's text result (UTF-8), made a str like `std::string` once the body has returned, with
/// no core lock held, by `make_long_str`: a stop only drops the str.
struct LongText {
  std::string text;
};

template <>
struct ToPy<LongText> {
  static PyResult<PyRef> convert(const LongText& result) { return make_long_str(result.text); }
};

}  // namespace ov::py
