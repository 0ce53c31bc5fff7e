// Appends many short pieces to a text through one staging buffer, one string append per block.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "base/number_text.hpp"
#include "core/utils/polled_text.hpp"

namespace ov {

// The writers emit millions of pieces of a few bytes; a string append each costs a call and a
// capacity check apiece. Pieces are staged here and flushed in blocks; the destructor flushes.
class TextSink {
 public:
  explicit TextSink(std::string& out) noexcept : out_(out) {}
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;
  ~TextSink() { flush(); }

  TextSink& operator<<(std::string_view piece) {
    if (used_ + piece.size() > kSize) {
      flush();
      if (piece.size() > kSize) {
        out_.append(piece);
        return *this;
      }
    }
    copy(buffer_ + used_, piece.data(), piece.size());
    used_ += piece.size();
    return *this;
  }
  TextSink& operator<<(char c) {
    if (used_ == kSize) flush();
    buffer_[used_++] = c;
    return *this;
  }
  /// The number in the writers' plain form (`append_number_text`).
  TextSink& number(double value) {
    scratch_.clear();
    append_number_text(scratch_, value);
    return *this << std::string_view(scratch_);
  }
  /// Appends what a text function made of `value`, through the scratch text.
  template <class Format>
  TextSink& formatted(Format&& format, double value) {
    scratch_.clear();
    format(scratch_, value);
    return *this << std::string_view(scratch_);
  }
  /// Moves the staged bytes to the text.
  void flush() {
    out_.append(buffer_, used_);
    used_ = 0;
  }
  /// Room in the text for the staged bytes and `n` more (`reserve_text`): writers make it at
  /// each poll for what they write until the next one, so the text never grows by itself.
  [[nodiscard]] Status make_room(size_t n, InterruptPoll& poll) {
    return reserve_text(out_, used_ + n, poll);
  }

 private:
  // Most pieces are a few bytes: fixed-size moves that overlap cover them without a call.
  static void copy(char* to, const char* from, size_t n) noexcept {
    if (n >= 16 && n <= 32) {
      std::memcpy(to, from, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8 && n < 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n < 4) {
      for (size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
      std::memcpy(to, from, n);
    }
  }

  static constexpr size_t kSize = 8192;
  std::string& out_;
  std::string scratch_;
  size_t used_ = 0;
  char buffer_[kSize];
};

}  // namespace ov
