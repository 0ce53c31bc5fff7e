// zstd compression and decompression through the library's streaming interface.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <variant>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "serializer/byte_buffer.hpp"
#include "serializer/wire_reader.hpp"

struct ZSTD_CCtx_s;

namespace ov {

// An I/O failure of the compression layer: readers raise it as Python's OSError with the text,
// writers turn it into the `Compression` error.
struct IoError {
  std::string message;
};

/// One zstd frame at a level (passed to zstd unchanged) with default frame parameters, of input
/// given in pieces. The frame does not depend on where the input is cut, so that a caller can
/// poll between two pieces of a long one.
class ZstdCompressor {
 public:
  /// `expected_size` only sizes the output's first allocation; it is not written to the frame.
  static std::expected<ZstdCompressor, IoError> create(int level, size_t expected_size = 0);

  /// Compresses the next piece of the input.
  std::expected<void, IoError> add(ByteView piece);
  /// Ends the frame and gives it whole.
  std::expected<Bytes, IoError> finish() &&;

 private:
  struct ContextFree {
    void operator()(ZSTD_CCtx_s* context) const noexcept;
  };
  ZstdCompressor(std::unique_ptr<ZSTD_CCtx_s, ContextFree> context, size_t expected_size);

  std::unique_ptr<ZSTD_CCtx_s, ContextFree> context_;
  std::unique_ptr<uint8_t[]> buffer_;
  Bytes frame_;
};

/// One zstd frame of `payload` at `level` (passed to zstd unchanged), default frame parameters.
std::expected<Bytes, IoError> zstd_compress(ByteView payload, int level);

/// The joined contents of every frame in `frames`. Fails with "incomplete frame" when the input
/// ends inside a frame or holds none, else with zstd's error name.
std::expected<Bytes, IoError> zstd_decompress(ByteView frames);
/// `zstd_decompress` into a buffer that grows without copies, stepping `poll` for every piece of
/// output (gigabytes take seconds to decompress); fails with its `Interrupted` when it asks to
/// stop. Holds no more than the output once done: nothing is sized by what the frame declares.
std::expected<ByteBuffer, std::variant<IoError, Error>> zstd_decompress(ByteView frames,
                                                                        InterruptPoll& poll);

}  // namespace ov
