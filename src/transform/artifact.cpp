// Artifact envelopes, tags and type texts.
#include "transform/artifact.hpp"

namespace ov {

Result<Bytes> seal_artifact(ByteView message) {
  return write_artifact_versioned(OV_TRY(compress_artifact(message)));
}

Result<Bytes> open_artifact(ByteView data) {
  auto opened = read_compressed(read_versioned(data));
  if (!opened) return fail(Error::from_io(std::move(opened.error().message)));
  return std::move(opened->data);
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
