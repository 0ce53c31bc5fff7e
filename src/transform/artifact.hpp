// What every built-in transformation's artifact shares: its envelope, the check of its tag, and
// the variable type texts it stores.
#pragma once

#include <string_view>

#include "core/environment/vtype.hpp"
#include "serializer/envelope.hpp"
#include "transpiler/record.hpp"

namespace ov {

/// The message compressed with zstd at level 3 in `SerCompressed`, in `SerVersioned` without a
/// version. Fails with `Compression`, or `Interrupted` when the hook asks (a large message).
[[nodiscard]] Result<Bytes> seal_artifact(ByteView message);
/// The message inside an artifact's envelope: decompressed, or a view into `data` when stored
/// plain; input that is no envelope is taken as the message itself. A failed decompression is
/// `Compression` with zstd's text; `Interrupted` when the interrupt hook asks to stop while it
/// decompresses.
[[nodiscard]] Result<BlobPayload> open_artifact(ByteView data);

/// `ArtifactTypeMismatch` (expected, found) unless the artifact carries `expected`.
[[nodiscard]] PassStatus check_artifact_tag(const ErasedArtifact& artifact,
                                            std::string_view expected);

/// "Binary", "InvertedBinary", "Spin", "Integer" or "Real" exactly; any other text (an absent
/// field's empty one included) is `Decoding` "Matching variant not found".
[[nodiscard]] Result<Vtype> parse_vtype(std::string_view text);

}  // namespace ov
