// The protobuf reader's failure: a description plus the (message, field) path, innermost first.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace ov {

class [[nodiscard]] DecodeError {
 public:
  explicit DecodeError(std::string description) : description_(std::move(description)) {}

  /// The reading stopped for the interrupt hook: `to_error` gives `Interrupted`.
  [[gnu::cold]] static DecodeError interrupted() {
    DecodeError e("interrupted");
    e.interrupted_ = true;
    return e;
  }

  /// Records the field that was being read one level further out.
  DecodeError&& at(std::string_view message, std::string_view field) && {
    path_.emplace_back(std::string(message), std::string(field));
    return std::move(*this);
  }

  const std::string& description() const noexcept { return description_; }
  const std::vector<std::pair<std::string, std::string>>& path() const noexcept { return path_; }

  /// The `Decoding` error of the core (`Interrupted` for a stop).
  Error to_error() const {
    if (interrupted_) return Error::interrupted();
    return Error::from_decode(path_, description_);
  }

 private:
  bool interrupted_ = false;
  std::string description_;
  std::vector<std::pair<std::string, std::string>> path_;
};

template <class T>
using Decoded = std::expected<T, DecodeError>;
using DecodeStatus = std::expected<void, DecodeError>;

/// Built out of line: callers only reach it on malformed input.
[[gnu::cold, gnu::noinline]] std::unexpected<DecodeError> decode_failure(std::string description);

}  // namespace ov

// Propagates a wire failure, recording the field being read.
#define OV_WIRE_FIELD(expr, message, field)                                            \
  do {                                                                                 \
    auto&& ov_wire_status_ = (expr);                                                   \
    if (!ov_wire_status_) [[unlikely]]                                                 \
      return ::std::unexpected(std::move(ov_wire_status_).error().at(message, field)); \
  } while (0)

// Propagates a wire failure unchanged.
#define OV_WIRE(expr)                                               \
  do {                                                              \
    auto&& ov_wire_status_ = (expr);                                \
    if (!ov_wire_status_) [[unlikely]]                              \
      return ::std::unexpected(std::move(ov_wire_status_).error()); \
  } while (0)
