// The byte envelopes: format version (`SerVersioned`), optional zstd (`SerCompressed`), the
// nested envelope of objects stored inside other messages, and the pass-artifact envelope.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <variant>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "serializer/wire_reader.hpp"
#include "serializer/wire_writer.hpp"
#include "serializer/zstd_stream.hpp"

namespace ov {

/// Version given to input without a usable envelope; never written.
inline constexpr uint32_t kLegacyVersion = 2;
inline constexpr uint8_t kNestedMarker = 0xFE;
inline constexpr int kDefaultLevel = 3;

struct VersionedData {
  Bytes data;
  uint32_t version = 0;  // 0, 1 or kLegacyVersion
};

/// `SerCompressed`: the flag (written only when set), then the data (written when not empty).
Bytes encode_ser_compressed(bool compressed, ByteView data);

/// `SerCompressed` around the payload, zstd-compressed when `compress` is true (level 3 unless
/// given; zstd's own rules for the level). Fails with `Compression`.
Result<Bytes> write_compressed(ByteView payload, std::optional<bool> compress,
                               std::optional<int32_t> level);
/// `SerVersioned`: the version (left out when 0), then the payload (left out when empty).
Bytes write_versioned(ByteView payload, uint32_t version);
/// `write_versioned(write_compressed(message, compress, level), version)`, in one buffer when
/// the message is not compressed. Fails with `Compression`.
Result<Bytes> write_blob(ByteView message, std::optional<bool> compress,
                         std::optional<int32_t> level, uint32_t version);
/// 0xFE, then `SerVersioned` with version 1 around the payload.
Bytes write_nested_versioned(ByteView payload);
/// `write_blob` of the message that `emit(out)` writes (see `encode_message`); not compressed,
/// the message is written straight into the blob. Written in the polled forms: `Interrupted`
/// when the interrupt hook asks to stop.
template <class Emit>
Result<Bytes> write_blob_emitted(Emit&& emit, std::optional<bool> compress,
                                 std::optional<int32_t> level, uint32_t version) {
  InterruptPoll poll;
  PolledSizeCounter size(poll);
  emit(size);
  OV_TRY(size.status());
  if (compress.value_or(false) || size.size() == 0)
    return write_blob(OV_TRY(encode_message(emit, poll)), compress, level, version);
  return encode_message(
      [&](auto& out) {
        out.varint(1, version);
        // `SerCompressed` without its flag: only the data field.
        out.message(2, [&](auto& envelope) { envelope.message(2, emit); });
      },
      poll);
}

/// A field holding `write_nested_versioned(payload)`, written in place.
template <class Out>
void nested_versioned_field(Out& out, uint32_t field, ByteView payload) {
  out.message(field, [&](auto& nested) {
    nested.raw(ByteView(&kNestedMarker, 1));
    nested.varint(1, 1);
    nested.bytes(2, payload);
  });
}

/// `SerCompressed` with one zstd frame at level 3. Fails with `Compression`, or with
/// `Interrupted` when the interrupt hook asks between two pieces of a large payload.
Result<Bytes> compress_artifact(ByteView payload);
/// `SerVersioned` without a version.
Bytes write_artifact_versioned(ByteView payload);
/// Appends field 2 of `SerVersioned`: 0x12, the length, the bytes.
void write_data_field(ByteView bytes, Bytes& out);

/// `VersionedData` borrowing its bytes from the input.
struct VersionedView {
  ByteView data;
  uint32_t version = 0;
};

/// The payload of a top-level blob: a view into the blob itself, or into `owned` when it was
/// decompressed. Move-only, so that the view never points into another payload's buffer.
struct BlobPayload {
  ByteBuffer owned;
  ByteView data;
  uint32_t version = 0;

  BlobPayload(ByteBuffer bytes, ByteView view, uint32_t v) noexcept
      : owned(std::move(bytes)), data(view), version(v) {}
  BlobPayload(BlobPayload&&) noexcept = default;
  BlobPayload& operator=(BlobPayload&&) noexcept = default;
  BlobPayload(const BlobPayload&) = delete;
  BlobPayload& operator=(const BlobPayload&) = delete;

  /// Frees the decompressed bytes between steps of `poll` (`ByteBuffer::release`); `data` is
  /// empty from then on.
  [[nodiscard]] Status release(InterruptPoll& poll) {
    data = {};
    return owned.release(poll);
  }
};

/// Never fails: input that does not parse as `SerVersioned`, or whose version is above 1, comes
/// back whole with the legacy marker.
VersionedData read_versioned(ByteView input);
VersionedView read_versioned_view(ByteView input);
/// Undoes `SerCompressed`; data that does not parse as one is passed on unchanged.
std::expected<VersionedData, IoError> read_compressed(VersionedData input);
/// Never fails: a field without the leading 0xFE comes back whole with the legacy marker.
VersionedData read_nested_versioned(ByteView field);
VersionedView read_nested_versioned_view(ByteView field);

// What reading a top-level blob fails with: the decompression's I/O error (raised as Python's
// OSError with its text) or a core error.
using ReadError = std::variant<IoError, Error>;
template <class T>
using ReadResult = std::expected<T, ReadError>;

/// `read_versioned`, then `read_compressed`: the payload of a top-level blob. Only a
/// compressed payload is copied (decompressed into `owned`).
std::expected<BlobPayload, IoError> open_blob(ByteView blob);
/// `open_blob`, stepping `poll` as it decompresses: also fails with its `Interrupted`.
ReadResult<BlobPayload> open_blob(ByteView blob, InterruptPoll& poll);

/// The value that `read(payload, poll)` reads from the payload of `blob`, with one poll for
/// opening, reading and then freeing the payload: gigabytes of decompressed bytes take a good
/// part of a second to give back. `Interrupted` when the poll asks to stop at any of the three.
template <class T, class Read>
ReadResult<T> read_opened_blob(ByteView blob, Read&& read) {
  InterruptPoll poll;
  auto payload = open_blob(blob, poll);
  if (!payload) return std::unexpected(std::move(payload.error()));
  Result<T> value = read(std::as_const(*payload), poll);
  if (Status freed = payload->release(poll); !freed)
    return std::unexpected(ReadError(std::move(freed).error()));
  if (!value) return std::unexpected(ReadError(std::move(value.error())));
  return std::move(*value);
}

}  // namespace ov
