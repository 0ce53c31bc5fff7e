// Texts of hundreds of megabytes grown between polls.
#pragma once

#include <string>

#include "base/error.hpp"
#include "base/interrupt.hpp"

namespace ov {

namespace text_detail {
[[nodiscard]] Status grow(std::string& text, size_t n, InterruptPoll& poll);
}  // namespace text_detail

/// Room for `n` more bytes in `text`. A string that grows by itself copies what it holds at once,
/// a pause that grows with the text: a large one is moved to its larger buffer a piece at a time
/// with a step of `poll` between two instead. `Interrupted` when it asks to stop, `text` as it was.
[[nodiscard]] inline Status reserve_text(std::string& text, size_t n, InterruptPoll& poll) {
  if (text.capacity() - text.size() >= n) [[likely]]
    return {};
  return text_detail::grow(text, n, poll);
}

}  // namespace ov
