// Artifact envelopes, tags and type texts.
#include "transform/artifact.hpp"

#include <variant>

#include "base/interrupt.hpp"

namespace ov {

Result<Bytes> seal_artifact(ByteView message) {
  return write_artifact_versioned(OV_TRY(compress_artifact(message)));
}

Result<BlobPayload> open_artifact(ByteView data) {
  // A large model's artifact decompresses to tens of megabytes, a hostile one to gigabytes: it is
  // decompressed between polls, and handed over as it came out, with no copy.
  InterruptPoll poll;
  auto opened = open_blob(data, poll);
  if (!opened) {
    if (IoError* io = std::get_if<IoError>(&opened.error()))
      return fail(Error::from_io(std::move(io->message)));
    return fail(std::get<Error>(std::move(opened.error())));
  }
  return std::move(*opened);
}

PassStatus check_artifact_tag(const ErasedArtifact& artifact, std::string_view expected) {
  if (artifact.type_tag == expected) return {};
  return fail(TranspileError::artifact_type_mismatch(std::string(expected), artifact.type_tag));
}

Result<Vtype> parse_vtype(std::string_view text) {
  for (int v = 0; v < kVtypeCount; ++v) {
    if (vtype_name(static_cast<Vtype>(v)) == text) return static_cast<Vtype>(v);
  }
  return fail(Error::variant_not_found());
}

}  // namespace ov
