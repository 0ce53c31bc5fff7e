// Text results whose making answers Ctrl-C: a str of hundreds of megabytes takes a second.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <string_view>

#include "python/frame/convert.hpp"

namespace ov::py {

/// A body's text result (UTF-8), made a str like `std::string` once the body has returned, with
/// no core lock held: a long one is checked and copied a piece at a time with the interrupt hook
/// asked between two, so a stop only drops the str. Text that is not UTF-8 fails as a plain
/// `std::string` result does.
struct LongText {
  std::string text;
};

/// The str of `text`, made as `LongText` makes it.
PyResult<PyRef> make_long_str(std::string_view text);

template <>
struct ToPy<LongText> {
  static PyResult<PyRef> convert(const LongText& result) { return make_long_str(result.text); }
};

}  // namespace ov::py
