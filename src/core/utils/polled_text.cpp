// Texts grown between polls.
#include "core/utils/polled_text.hpp"

#include <algorithm>

namespace ov::text_detail {

Status grow(std::string& text, size_t n, InterruptPoll& poll) {
  // Below this a copy is over within a millisecond or so: the string grows by itself.
  constexpr size_t kPiece = size_t{1} << 20;
  const size_t capacity = std::max(text.size() + n, 2 * text.capacity());
  if (text.size() <= kPiece) {
    text.reserve(capacity);
    return {};
  }
  std::string grown;
  grown.reserve(capacity);
  for (size_t at = 0; at < text.size(); at += kPiece) {
    OV_TRY(poll.step(kPiece / 64));
    grown.append(text, at, kPiece);
  }
  text.swap(grown);
  return {};
}

}  // namespace ov::text_detail
