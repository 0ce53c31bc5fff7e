// zstd streaming: a 32 KiB output buffer for compression, ZSTD_DStreamInSize input chunks and
// 8 KiB output chunks for decompression, several frames joined.
#include "serializer/zstd_stream.hpp"

#include <zstd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace ov {
namespace {

constexpr size_t kCompressOut = 32768;
constexpr size_t kDecompressOut = 8192;

struct DCtxFree {
  void operator()(ZSTD_DCtx* d) const noexcept { ZSTD_freeDCtx(d); }
};

[[gnu::cold]] std::unexpected<IoError> zstd_failure(size_t code) {
  return std::unexpected(IoError{ZSTD_getErrorName(code)});
}

// zstd reports a failed allocation of its context as a null pointer; it is raised like every
// other failed allocation.
[[noreturn, gnu::cold]] void out_of_memory() { throw std::bad_alloc(); }

void append(Bytes& out, const uint8_t* data, size_t n) { out.insert(out.end(), data, data + n); }

}  // namespace

void ZstdCompressor::ContextFree::operator()(ZSTD_CCtx* context) const noexcept {
  ZSTD_freeCCtx(context);
}

ZstdCompressor::ZstdCompressor(std::unique_ptr<ZSTD_CCtx, ContextFree> context,
                               size_t expected_size)
    : context_(std::move(context)),
      buffer_(std::make_unique_for_overwrite<uint8_t[]>(kCompressOut)) {
  frame_.reserve(ZSTD_compressBound(expected_size));
}

std::expected<ZstdCompressor, IoError> ZstdCompressor::create(int level, size_t expected_size) {
  std::unique_ptr<ZSTD_CCtx, ContextFree> context(ZSTD_createCCtx());
  if (!context) out_of_memory();
  size_t rc = ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, level);
  if (ZSTD_isError(rc)) return zstd_failure(rc);
  rc = ZSTD_CCtx_loadDictionary(context.get(), nullptr, 0);
  if (ZSTD_isError(rc)) return zstd_failure(rc);
  return ZstdCompressor(std::move(context), expected_size);
}

// No size is pledged and nothing asks for a flush, so zstd cuts blocks by its own buffer alone:
// any cut of the input gives the same frame.
std::expected<void, IoError> ZstdCompressor::add(ByteView piece) {
  ZSTD_inBuffer in{piece.data(), piece.size(), 0};
  while (in.pos < in.size) {
    ZSTD_outBuffer out{buffer_.get(), kCompressOut, 0};
    const size_t rc = ZSTD_compressStream(context_.get(), &out, &in);
    if (ZSTD_isError(rc)) return zstd_failure(rc);
    append(frame_, buffer_.get(), out.pos);
  }
  return {};
}

std::expected<Bytes, IoError> ZstdCompressor::finish() && {
  for (;;) {
    ZSTD_outBuffer out{buffer_.get(), kCompressOut, 0};
    const size_t rc = ZSTD_endStream(context_.get(), &out);
    if (ZSTD_isError(rc)) return zstd_failure(rc);
    append(frame_, buffer_.get(), out.pos);
    if (rc == 0) break;
  }
  return std::move(frame_);
}

std::expected<Bytes, IoError> zstd_compress(ByteView payload, int level) {
  auto compressor = ZstdCompressor::create(level, payload.size());
  if (!compressor) return std::unexpected(std::move(compressor.error()));
  if (auto added = compressor->add(payload); !added)
    return std::unexpected(std::move(added.error()));
  return std::move(*compressor).finish();
}

namespace {

// Output beyond a block of this size goes to the next block: a vector that doubles as it grows
// would copy gigabytes at once, with no poll in between.
constexpr size_t kOutputBlock = size_t{64} << 20;

// `step()` runs once per call of the decoder, which gives at most `kDecompressOut` bytes; a
// failed step ends the decompression with its error.
template <class Step>
std::expected<Bytes, std::variant<IoError, Error>> decompress(ByteView frames, Step&& step) {
  using Failure = std::unexpected<std::variant<IoError, Error>>;
  std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx(ZSTD_createDCtx());
  if (!dctx) out_of_memory();
  size_t rc = ZSTD_initDStream(dctx.get());
  if (ZSTD_isError(rc)) return Failure(zstd_failure(rc).error());
  rc = ZSTD_DCtx_loadDictionary(dctx.get(), nullptr, 0);
  if (ZSTD_isError(rc)) return Failure(zstd_failure(rc).error());

  std::vector<Bytes> blocks(1);
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kDecompressOut);
  const auto keep = [&](size_t n) {
    if (blocks.back().size() + n > kOutputBlock) blocks.emplace_back().reserve(kOutputBlock);
    append(blocks.back(), buffer.get(), n);
  };
  const size_t chunk = ZSTD_DStreamInSize();
  bool finished = false;  // the last frame has ended and all its output is out
  for (size_t start = 0; start < frames.size(); start += chunk) {
    ZSTD_inBuffer in{frames.data() + start, std::min(chunk, frames.size() - start), 0};
    while (in.pos < in.size) {
      if (Status go_on = step(); !go_on) return Failure(std::move(go_on).error());
      if (finished) {
        // Bytes after a finished frame always begin another frame.
        rc = ZSTD_DCtx_reset(dctx.get(), ZSTD_reset_session_only);
        if (ZSTD_isError(rc)) return Failure(zstd_failure(rc).error());
        finished = false;
      }
      ZSTD_outBuffer out{buffer.get(), kDecompressOut, 0};
      rc = ZSTD_decompressStream(dctx.get(), &out, &in);
      if (ZSTD_isError(rc)) return Failure(zstd_failure(rc).error());
      keep(out.pos);
      finished = rc == 0;
    }
  }
  // Output still held by the context after the last input byte.
  while (!finished) {
    if (Status go_on = step(); !go_on) return Failure(std::move(go_on).error());
    ZSTD_inBuffer in{nullptr, 0, 0};
    ZSTD_outBuffer out{buffer.get(), kDecompressOut, 0};
    rc = ZSTD_decompressStream(dctx.get(), &out, &in);
    if (ZSTD_isError(rc)) return Failure(zstd_failure(rc).error());
    keep(out.pos);
    finished = rc == 0;
    if (!finished && out.pos < out.size) break;  // wants input that is not there
  }
  if (!finished) return Failure(IoError{"incomplete frame"});
  if (blocks.size() == 1) return std::move(blocks.front());
  size_t total = 0;
  for (const Bytes& block : blocks) total += block.size();
  Bytes result;
  result.reserve(total);
  for (Bytes& block : blocks) {
    if (Status go_on = step(); !go_on) return Failure(std::move(go_on).error());
    result.insert(result.end(), block.begin(), block.end());
    Bytes().swap(block);
  }
  return result;
}

}  // namespace

std::expected<Bytes, IoError> zstd_decompress(ByteView frames) {
  auto plain = decompress(frames, [] { return Status(); });
  if (!plain) return std::unexpected(std::get<IoError>(std::move(plain.error())));
  return std::move(*plain);
}

std::expected<Bytes, std::variant<IoError, Error>> zstd_decompress(ByteView frames,
                                                                   InterruptPoll& poll) {
  return decompress(frames, [&] { return poll.step(); });
}

}  // namespace ov
