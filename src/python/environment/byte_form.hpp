// Shared pieces of the byte-form methods: the `compress`/`level` arguments, the blob reader's
// errors as Python exceptions, and bytes objects from encoded data.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>

#include "python/error/py_error.hpp"
#include "python/frame/extract.hpp"
#include "python/frame/py_ref.hpp"
#include "serializer/envelope.hpp"

namespace ov::py {

// `compress` and `level` as read: absent `compress` means true, None means not given.
struct EncodeOptions {
  std::optional<bool> compress = true;
  std::optional<int32_t> level;
};

/// Reads `compress` (argument `compress_at`) then `level` (argument `level_at`).
PyResult<EncodeOptions> extract_encode_options(const Arguments& args, size_t compress_at,
                                               size_t level_at);

/// The decompression's I/O error as OSError with its text; a core error through its own type.
PendingPyError read_error_to_py(const ReadError& error);

/// A new bytes object holding `data`.
PyResult<PyRef> make_bytes(const Bytes& data);

/// The view of a bytes argument's content.
inline ByteView byte_view(std::string_view data) noexcept {
  return {reinterpret_cast<const uint8_t*>(data.data()), data.size()};
}

}  // namespace ov::py
