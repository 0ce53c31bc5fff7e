// The polled byte copies.
#include "serializer/byte_copy.hpp"

#include <algorithm>
#include <cstring>

namespace ov {
namespace {

// A megabyte copies in a tenth of a millisecond or so; fresh pages take a few times longer.
constexpr size_t kPiece = size_t{1} << 20;
constexpr uint64_t kPieceWeight = 256;

// Copies `from` into `to`, which has room for it.
Status copy_pieces(ByteView from, uint8_t* to, InterruptPoll& poll) {
  for (size_t at = 0; at < from.size(); at += kPiece) {
    OV_TRY(poll.step(kPieceWeight));
    std::memcpy(to + at, from.data() + at, std::min(kPiece, from.size() - at));
  }
  return {};
}

}  // namespace

Result<Bytes> copy_bytes(ByteView bytes, InterruptPoll& poll) {
  if (bytes.size() <= kPiece) return Bytes(bytes.begin(), bytes.end());
  // Reserved room grows within itself: each piece is copied once, never moved.
  Bytes out;
  out.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size(); at += kPiece) {
    OV_TRY(poll.step(kPieceWeight));
    const ByteView piece = bytes.subspan(at, std::min(kPiece, bytes.size() - at));
    out.insert(out.end(), piece.begin(), piece.end());
  }
  return out;
}

Result<ByteBuffer> copy_to_buffer(ByteView bytes, InterruptPoll& poll) {
  ByteBuffer out;
  if (bytes.empty()) return out;
  OV_TRY(copy_pieces(bytes, out.room(bytes.size()).data(), poll));
  out.commit(bytes.size());
  return out;
}

}  // namespace ov
