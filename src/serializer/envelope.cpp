// Envelope writers and readers.
#include "serializer/envelope.hpp"

#include <algorithm>
#include <new>

#include "base/interrupt.hpp"
#include "serializer/wire_writer.hpp"

namespace ov {
namespace {

// Both envelope messages: field 1 a varint, field 2 bytes.
template <class Out>
void emit_envelope(Out& out, uint64_t first, ByteView data) {
  out.varint(1, first);
  out.bytes(2, data);
}

struct Envelope {
  uint64_t first = 0;
  ByteView data;
};

Decoded<Envelope> parse_envelope(ByteView input) {
  WireReader r(input);
  Envelope e;
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    if (k.field == 1) {
      OV_WIRE(r.uint64(k, e.first));
    } else if (k.field == 2) {
      OV_WIRE(r.bytes(k, e.data));
    } else {
      OV_WIRE(r.skip(k));
    }
  }
  return e;
}

std::expected<Bytes, IoError> decompress(ByteView frames) { return zstd_decompress(frames); }

// The payload is fed to zstd a quarter of a megabyte at a time, with a poll before each past the
// first megabyte (a small payload never asks): a large one takes seconds to compress, and a
// megabyte that compresses badly takes tens of milliseconds alone. Gives the frame alone.
Result<Bytes> compressed_payload(ByteView payload, int level, InterruptPoll& poll) {
  constexpr size_t kPiece = size_t{1} << 18;
  constexpr size_t kUnasked = size_t{1} << 20;
  auto compressor = ZstdCompressor::create(level, payload.size());
  if (!compressor) return fail(Error::from_io(std::move(compressor.error().message)));
  for (size_t at = 0; at < payload.size(); at += kPiece) {
    if (at >= kUnasked) OV_TRY(poll.step(kInterruptPollInterval));
    auto added = compressor->add(payload.subspan(at, std::min(kPiece, payload.size() - at)));
    if (!added) return fail(Error::from_io(std::move(added.error().message)));
  }
  auto frame = std::move(*compressor).finish();
  if (!frame) return fail(Error::from_io(std::move(frame.error().message)));
  return std::move(*frame);
}

}  // namespace

Bytes encode_ser_compressed(bool compressed, ByteView data) {
  return encode_message([&](auto& out) { emit_envelope(out, compressed ? 1 : 0, data); });
}

Result<Bytes> write_compressed(ByteView payload, std::optional<bool> compress,
                               std::optional<int32_t> level) {
  if (!compress.value_or(false)) return encode_ser_compressed(false, payload);
  InterruptPoll poll;
  const Bytes frame = OV_TRY(compressed_payload(payload, level.value_or(kDefaultLevel), poll));
  return encode_ser_compressed(true, frame);
}

Bytes write_versioned(ByteView payload, uint32_t version) {
  return encode_message([&](auto& out) { emit_envelope(out, version, payload); });
}

Result<Bytes> write_blob(ByteView message, std::optional<bool> compress,
                         std::optional<int32_t> level, uint32_t version) {
  // The envelopes copy the message (or its frame) once more, gigabytes for large solutions:
  // they are written in polled pieces as well.
  InterruptPoll poll;
  if (compress.value_or(false)) {
    const Bytes frame = OV_TRY(compressed_payload(message, level.value_or(kDefaultLevel), poll));
    return encode_message(
        [&](auto& out) {
          out.varint(1, version);
          out.message(2, [&](auto& inner) { emit_envelope(inner, 1, frame); });
        },
        poll);
  }
  // An empty message leaves both data fields out.
  return encode_message(
      [&](auto& out) {
        out.varint(1, version);
        if (!message.empty())
          out.message(2, [&](auto& inner) { emit_envelope(inner, 0, message); });
      },
      poll);
}

Bytes write_nested_versioned(ByteView payload) {
  SizeCounter counter;
  emit_envelope(counter, 1, payload);
  Bytes out(1 + counter.size());
  out[0] = kNestedMarker;
  WireWriter writer(out.data() + 1);
  emit_envelope(writer, 1, payload);
  return out;
}

Result<Bytes> compress_artifact(ByteView payload) {
  // An artifact of a large model takes a tenth of a second or more to compress: it is fed in
  // pieces of a few milliseconds each, with a poll between two.
  constexpr size_t kPiece = size_t{1} << 20;
  auto compressor = ZstdCompressor::create(kDefaultLevel, payload.size());
  if (!compressor) return fail(Error::from_io(std::move(compressor.error().message)));
  for (size_t at = 0; at < payload.size(); at += kPiece) {
    if (at != 0) OV_TRY(check_interrupt());
    auto added = compressor->add(payload.subspan(at, std::min(kPiece, payload.size() - at)));
    if (!added) return fail(Error::from_io(std::move(added.error().message)));
  }
  auto frame = std::move(*compressor).finish();
  if (!frame) return fail(Error::from_io(std::move(frame.error().message)));
  return encode_ser_compressed(true, *frame);
}

Bytes write_artifact_versioned(ByteView payload) {
  Bytes out;
  write_data_field(payload, out);
  return out;
}

void write_data_field(ByteView bytes, Bytes& out) {
  if (bytes.empty()) return;
  const size_t start = out.size();
  out.resize(start + 1 + varint_size(bytes.size()) + bytes.size());
  WireWriter writer(out.data() + start);
  writer.bytes_present(2, bytes);
}

VersionedView read_versioned_view(ByteView input) {
  auto parsed = parse_envelope(input);
  if (parsed) {
    // The version is the low 32 bits of the varint.
    const auto version = static_cast<uint32_t>(parsed->first);
    if (version <= 1) return {parsed->data, version};
  }
  return {input, kLegacyVersion};
}

VersionedData read_versioned(ByteView input) {
  const VersionedView view = read_versioned_view(input);
  return {Bytes(view.data.begin(), view.data.end()), view.version};
}

std::expected<VersionedData, IoError> read_compressed(VersionedData input) {
  auto parsed = parse_envelope(input.data);
  if (!parsed) return input;
  if (parsed->first == 0)
    return VersionedData{Bytes(parsed->data.begin(), parsed->data.end()), input.version};
  auto plain = decompress(parsed->data);
  if (!plain) return std::unexpected(std::move(plain.error()));
  return VersionedData{std::move(*plain), input.version};
}

std::expected<BlobPayload, IoError> open_blob(ByteView blob) {
  InterruptPoll never = InterruptPoll::never();
  auto payload = open_blob(blob, never);
  if (!payload) return std::unexpected(std::get<IoError>(std::move(payload.error())));
  return std::move(*payload);
}

ReadResult<BlobPayload> open_blob(ByteView blob, InterruptPoll& poll) {
  const VersionedView versioned = read_versioned_view(blob);
  auto parsed = parse_envelope(versioned.data);
  if (!parsed) return BlobPayload({}, versioned.data, versioned.version);
  if (parsed->first == 0) return BlobPayload({}, parsed->data, versioned.version);
  auto plain = zstd_decompress(parsed->data, poll);
  if (!plain) return std::unexpected(std::move(plain.error()));
  const ByteView data = plain->view();
  return BlobPayload(std::move(*plain), data, versioned.version);
}

VersionedView read_nested_versioned_view(ByteView field) {
  if (field.empty() || field[0] != kNestedMarker) return {field, kLegacyVersion};
  return read_versioned_view(field.subspan(1));
}

VersionedData read_nested_versioned(ByteView field) {
  const VersionedView view = read_nested_versioned_view(field);
  return {Bytes(view.data.begin(), view.data.end()), view.version};
}

}  // namespace ov
