// Shared pieces of the byte-form methods: the blob reader's errors as Python exceptions, and
// bytes objects from encoded data and back.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <string_view>

#include "python/error/py_error.hpp"
#include "python/frame/py_ref.hpp"
#include "serializer/envelope.hpp"

namespace ov::py {

/// The decompression's I/O error as OSError with its text; a core error through its own type.
PendingPyError read_error_to_py(const ReadError& error);

/// A new bytes object holding `data`; a large one is copied in pieces, with the interrupt hook
/// asked between two.
PyResult<PyRef> make_bytes(ByteView data);

/// The view of a bytes argument's content.
inline ByteView byte_view(std::string_view data) noexcept {
  return {reinterpret_cast<const uint8_t*>(data.data()), data.size()};
}

}  // namespace ov::py
