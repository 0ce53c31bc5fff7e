// Envelope writers and readers.
#include "serializer/envelope.hpp"

#include <new>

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

Result<Bytes> compressed_frame(ByteView payload, int level) {
  auto frame = zstd_compress(payload, level);
  if (!frame) return fail(Error::from_io(std::move(frame.error().message)));
  return encode_ser_compressed(true, *frame);
}

}  // namespace

Bytes encode_ser_compressed(bool compressed, ByteView data) {
  return encode_message([&](auto& out) { emit_envelope(out, compressed ? 1 : 0, data); });
}

Result<Bytes> write_compressed(ByteView payload, std::optional<bool> compress,
                               std::optional<int32_t> level) {
  if (!compress.value_or(false)) return encode_ser_compressed(false, payload);
  return compressed_frame(payload, level.value_or(kDefaultLevel));
}

Bytes write_versioned(ByteView payload, uint32_t version) {
  return encode_message([&](auto& out) { emit_envelope(out, version, payload); });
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
  return compressed_frame(payload, kDefaultLevel);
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

VersionedData read_versioned(ByteView input) {
  auto parsed = parse_envelope(input);
  if (parsed) {
    // The version is the low 32 bits of the varint.
    const auto version = static_cast<uint32_t>(parsed->first);
    if (version <= 1) return {Bytes(parsed->data.begin(), parsed->data.end()), version};
  }
  return {Bytes(input.begin(), input.end()), kLegacyVersion};
}

std::expected<VersionedData, IoError> read_compressed(VersionedData input) {
  auto parsed = parse_envelope(input.data);
  if (!parsed) return input;
  if (parsed->first == 0) return VersionedData{Bytes(parsed->data.begin(), parsed->data.end()),
                                               input.version};
  try {
    auto plain = zstd_decompress(parsed->data);
    if (!plain) return std::unexpected(std::move(plain.error()));
    return VersionedData{std::move(*plain), input.version};
  } catch (const std::bad_alloc&) {
    return std::unexpected(IoError{"out of memory"});
  }
}

std::expected<VersionedData, IoError> open_blob(ByteView blob) {
  return read_compressed(read_versioned(blob));
}

VersionedData read_nested_versioned(ByteView field) {
  if (field.empty() || field[0] != kNestedMarker)
    return {Bytes(field.begin(), field.end()), kLegacyVersion};
  return read_versioned(field.subspan(1));
}

}  // namespace ov
