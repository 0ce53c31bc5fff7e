// The byte layout in which a Python-defined pass's artifact is stored in a record: "PTA1", the
// artifact's class, its serialized bytes, and the "PTB1" envelope naming the pass's class.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "serializer/wire_reader.hpp"
#include "transpiler/record.hpp"

namespace ov {

/// The type tag of the artifacts of Python-defined transformation and composite passes.
inline constexpr std::string_view kPyAdapterArtifactTag =
    "orvela::PyTransformationPassAdapterArtifact";

/// The longest field a length word (unsigned 32-bit, big-endian) can announce.
inline constexpr uint64_t kMaxEnvelopeField = UINT32_MAX;

// What the envelope names and holds, as the writer takes it.
struct AdapterEnvelopeView {
  std::string_view artifact_module;
  std::string_view artifact_qualname;
  ByteView artifact_data;
  std::string_view pass_module;
  std::string_view pass_qualname;
};

// What the reader gives back; the four texts are valid UTF-8. The artifact's bytes are a view of
// the data read, valid while it is: they may be hundreds of megabytes, and a copy would be
// freed at once after its one reader, with no poll.
struct AdapterEnvelope {
  std::string artifact_module;
  std::string artifact_qualname;
  ByteView artifact_data;
  std::string pass_module;
  std::string pass_qualname;
};

/// "PTA1", version 1, then the artifact's module, qualified name and bytes and, as the fourth
/// field, "PTB1", version 1, the pass's module and qualified name; each field its length word
/// and its bytes. A field longer than a length word can announce is refused (`Internal`) before
/// anything is written, so no record carries a length that disagrees with its content.
/// `Interrupted` when the interrupt hook asks to stop (the fields are copied between polls).
[[nodiscard]] Result<Bytes> encode_adapter_envelope(const AdapterEnvelopeView& fields);

/// Reads the layout of `encode_adapter_envelope`; bytes after the last field of either envelope
/// are ignored. Fails with `Decoding`: "invalid artifact header", "unsupported artifact version:
/// {}", "truncated artifact field length", "truncated artifact field content", or the UTF-8
/// validation text of a name field ("invalid utf-8 sequence of {} bytes from index {}",
/// "incomplete utf-8 byte sequence from index {}"), each name checked as it is read; and with
/// `Interrupted` when the interrupt hook asks to stop.
[[nodiscard]] Result<AdapterEnvelope> decode_adapter_envelope(ByteView data);

}  // namespace ov
