// Byte ranges of gigabytes copied between polls.
#pragma once

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "serializer/byte_buffer.hpp"
#include "serializer/wire_reader.hpp"

namespace ov {

/// A copy of `bytes`, a megabyte at a time with a step of `poll` before each piece: a gigabyte
/// takes a second to copy into fresh pages. `Interrupted` when it asks to stop, and no copy.
[[nodiscard]] Result<Bytes> copy_bytes(ByteView bytes, InterruptPoll& poll);
/// The same copy into a `ByteBuffer`.
[[nodiscard]] Result<ByteBuffer> copy_to_buffer(ByteView bytes, InterruptPoll& poll);

}  // namespace ov
