// zstd compression and decompression through the library's streaming interface.
#pragma once

#include <expected>
#include <string>

#include "serializer/wire_reader.hpp"

namespace ov {

// An I/O failure of the compression layer: readers raise it as Python's OSError with the text,
// writers turn it into the `Compression` error.
struct IoError {
  std::string message;
};

/// One zstd frame of `payload` at `level` (passed to zstd unchanged), default frame parameters.
std::expected<Bytes, IoError> zstd_compress(ByteView payload, int level);

/// The joined contents of every frame in `frames`. Fails with "incomplete frame" when the input
/// ends inside a frame or holds none, else with zstd's error name.
std::expected<Bytes, IoError> zstd_decompress(ByteView frames);

}  // namespace ov
