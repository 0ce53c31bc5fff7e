// str objects of texts of hundreds of megabytes, made a piece at a time.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string_view>

#include "python/error/py_error.hpp"
#include "python/frame/py_ref.hpp"

namespace ov::py {

/// A new reference to a str from UTF-8 text, as `make_str` gives it. A text of a megabyte or
/// more is measured and copied into the str a piece at a time with a poll between two (decoding
/// hundreds of megabytes at once takes half a second): `Interrupted` when it asks to stop.
PyResult<PyRef> make_long_str(std::string_view text);

}  // namespace ov::py
