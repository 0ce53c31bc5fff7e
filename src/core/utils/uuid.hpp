// Version-4 UUIDs from the operating system's random bytes.
#pragma once

namespace ov {

using Uuid = unsigned __int128;

/// A fresh version-4 UUID, its 16 bytes read as one big-endian number. Panics when the
/// operating system cannot supply random bytes.
[[nodiscard]] Uuid new_uuid_v4();

}  // namespace ov
