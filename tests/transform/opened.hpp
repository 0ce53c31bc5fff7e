// The message inside an artifact's envelope, as bytes of its own.
#pragma once

#include "transform/artifact.hpp"

namespace ov::testing {

inline Bytes opened(ByteView data) {
  const BlobPayload payload = open_artifact(data).value();
  return Bytes(payload.data.begin(), payload.data.end());
}

}  // namespace ov::testing
