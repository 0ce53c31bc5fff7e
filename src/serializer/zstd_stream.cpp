// zstd streaming: a 32 KiB output buffer for compression; ZSTD_DStreamInSize input chunks and
// output in blocks of 128 KiB straight into one growing buffer for decompression, several frames
// joined.
#include "serializer/zstd_stream.hpp"

#include <zstd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

namespace ov {
namespace {

constexpr size_t kCompressOut = 32768;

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

// Output is taken a zstd block at a time, straight into the payload's buffer; a unit of poll
// weight is this many bytes of it: a poll every megabyte, as for compression.
constexpr size_t kDecompressPiece = size_t{128} << 10;
constexpr size_t kDecompressUnit = 256;

// Where the output goes: the room past its end and the count of what was written there.
struct VectorSink {
  Bytes& out;
  size_t open = 0;  // bytes of room handed out and not yet committed
  std::span<uint8_t> room(size_t n) {
    const size_t size = out.size();
    out.resize(size + n);
    open = n;
    return {out.data() + size, n};
  }
  void commit(size_t n) {
    out.resize(out.size() - open + n);
    open = 0;
  }
};

// `step(weight)` runs before each call of the decoder, weighted by the output of the one before;
// a failed step ends the decompression with its error. `out` is a `ByteBuffer` or a
// `VectorSink`; the output is all of it on success.
template <class Out, class Step>
std::expected<void, std::variant<IoError, Error>> decompress(ByteView frames, Out& out,
                                                             Step&& step) {
  using Failure = std::unexpected<std::variant<IoError, Error>>;
  std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx(ZSTD_createDCtx());
  if (!dctx) out_of_memory();
  size_t rc = ZSTD_initDStream(dctx.get());
  if (ZSTD_isError(rc)) return Failure(zstd_failure(rc).error());
  rc = ZSTD_DCtx_loadDictionary(dctx.get(), nullptr, 0);
  if (ZSTD_isError(rc)) return Failure(zstd_failure(rc).error());

  size_t produced = 0;  // by the last call
  // One call of the decoder into the room past the output; `o` tells what it wrote.
  const auto decode = [&](ZSTD_inBuffer& in, ZSTD_outBuffer& o) {
    const std::span<uint8_t> room = out.room(kDecompressPiece);
    o = ZSTD_outBuffer{room.data(), std::min(room.size(), kDecompressPiece), 0};
    const size_t code = ZSTD_decompressStream(dctx.get(), &o, &in);
    if (!ZSTD_isError(code)) out.commit(o.pos);
    produced = o.pos;
    return code;
  };
  const size_t chunk = ZSTD_DStreamInSize();
  bool finished = false;  // the last frame has ended and all its output is out
  for (size_t start = 0; start < frames.size(); start += chunk) {
    ZSTD_inBuffer in{frames.data() + start, std::min(chunk, frames.size() - start), 0};
    while (in.pos < in.size) {
      if (Status go_on = step(1 + produced / kDecompressUnit); !go_on)
        return Failure(std::move(go_on).error());
      if (finished) {
        // Bytes after a finished frame always begin another frame.
        rc = ZSTD_DCtx_reset(dctx.get(), ZSTD_reset_session_only);
        if (ZSTD_isError(rc)) return Failure(zstd_failure(rc).error());
        finished = false;
      }
      ZSTD_outBuffer o;
      rc = decode(in, o);
      if (ZSTD_isError(rc)) return Failure(zstd_failure(rc).error());
      finished = rc == 0;
    }
  }
  // Output still held by the context after the last input byte.
  while (!finished) {
    if (Status go_on = step(1 + produced / kDecompressUnit); !go_on)
      return Failure(std::move(go_on).error());
    ZSTD_inBuffer in{nullptr, 0, 0};
    ZSTD_outBuffer o;
    rc = decode(in, o);
    if (ZSTD_isError(rc)) return Failure(zstd_failure(rc).error());
    finished = rc == 0;
    if (!finished && o.pos < o.size) break;  // wants input that is not there
  }
  if (!finished) return Failure(IoError{"incomplete frame"});
  return {};
}

}  // namespace

// A vector that doubles copies what it holds, with no poll in between: only the unpolled
// decompression, of artifacts and other small payloads, grows one.
std::expected<Bytes, IoError> zstd_decompress(ByteView frames) {
  Bytes out;
  VectorSink sink{out};
  auto done = decompress(frames, sink, [](uint64_t) { return Status(); });
  if (!done) return std::unexpected(std::get<IoError>(std::move(done.error())));
  return out;
}

std::expected<ByteBuffer, std::variant<IoError, Error>> zstd_decompress(ByteView frames,
                                                                        InterruptPoll& poll) {
  ByteBuffer out;
  auto done = decompress(frames, out, [&](uint64_t weight) { return poll.step(weight); });
  if (!done) return std::unexpected(std::move(done.error()));
  out.shrink_to_fit();
  return out;
}

}  // namespace ov
