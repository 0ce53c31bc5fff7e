// The polled message buffer.
#include "serializer/wire_writer.hpp"

#include <algorithm>

namespace ov {

Result<Bytes> zeroed_bytes(size_t n, InterruptPoll& poll) {
  // Growing within the room reserved never moves the bytes: each piece is only zeroed, its
  // pages touched for the first time, a millisecond or so: the hook is asked before each.
  constexpr size_t kPiece = size_t{1} << 22;
  if (n <= kPiece) return Bytes(n);
  Bytes out;
  out.reserve(n);
  while (out.size() < n) {
    OV_TRY(poll.step(kInterruptPollInterval));
    out.resize(std::min(n, out.size() + kPiece));
  }
  return out;
}

}  // namespace ov
