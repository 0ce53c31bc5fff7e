// Protobuf (proto3) wire writer: a size pass and a write pass over the same emit function.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "base/panic.hpp"
#include "serializer/wire_reader.hpp"

namespace ov {

constexpr size_t varint_size(uint64_t v) noexcept {
  return static_cast<size_t>((70 - std::countl_zero(v | 1)) / 7);  // 1 byte per 7 bits
}

constexpr size_t key_size(uint32_t field) noexcept {
  return varint_size(static_cast<uint64_t>(field) << 3);
}

// Message encoders are written once as `template <class Out> void emit(..., Out& out)`; a
// `SizeCounter` pass yields the exact length, then a `WireWriter` pass fills one buffer of that
// length. Plain setters leave proto3 defaults out (0, false, 0.0 of either sign, empty);
// `*_present` setters always write (explicit presence).
//
// The polled forms (`PolledSizeCounter`, `PolledWireWriter`, used by the `encode_message`
// that takes a poll) handle long packed lists and byte fields in pieces and ask the interrupt
// hook between two, for messages of gigabytes. Once the hook asks to stop they count and write
// nothing more, and `status()` holds the stop; the message is then discarded.
namespace wire_detail {

// The stop of a polled writer: a flag for the checks on every field, and the error to return.
class Stop {
 public:
  bool halted() const noexcept { return error_.has_value(); }
  Status status() const {
    if (!error_) return {};
    return fail(*error_);
  }
  /// A step of `poll`; false (and the stop kept) when it asks to stop.
  bool step(InterruptPoll& poll, uint64_t weight) {
    Status go_on = poll.step(weight);
    if (go_on) [[likely]]
      return true;
    error_.emplace(std::move(go_on).error());
    return false;
  }
  void take(const Stop& other) {
    if (other.error_) error_ = other.error_;
  }

 private:
  std::optional<Error> error_;
};

// Long lists are walked a piece at a time: a step of the poll between two pieces keeps its
// check out of the loop over the values. Sizing and writing a varint take a few nanoseconds: a
// unit of weight is 64 of them, so the hook is asked every quarter million or so (a millisecond).
inline constexpr size_t kVarintPiece = size_t{1} << 14;
inline constexpr uint64_t kVarintPieceWeight = kVarintPiece / 64;

}  // namespace wire_detail

template <bool kPolled>
class BasicSizeCounter {
 public:
  BasicSizeCounter() noexcept
    requires(!kPolled)
  = default;
  explicit BasicSizeCounter(InterruptPoll& poll) noexcept
    requires kPolled
      : poll_(&poll) {}

  size_t size() const noexcept { return n_; }
  /// The stop, once the poll asked for one.
  Status status() const { return stop_.status(); }
  /// For emitters that write many small fields: a step of the poll (nothing in the plain form).
  void step(uint64_t weight = 1) {
    if constexpr (kPolled) {
      if (!stop_.halted()) (void)stop_.step(*poll_, weight);
    }
  }

  void varint(uint32_t f, uint64_t v) {
    if (v != 0) varint_present(f, v);
  }
  void varint_present(uint32_t f, uint64_t v) { n_ += key_size(f) + varint_size(v); }
  void boolean(uint32_t f, bool v) {
    if (v) varint_present(f, 1);
  }
  void float64(uint32_t f, double v) {
    if (v != 0.0) float64_present(f, v);
  }
  void float64_present(uint32_t f, double) { n_ += key_size(f) + 8; }
  void bytes(uint32_t f, ByteView v) {
    if (!v.empty()) len_field(f, v.size());
  }
  void bytes_present(uint32_t f, ByteView v) { len_field(f, v.size()); }
  void string(uint32_t f, std::string_view v) {
    if (!v.empty()) len_field(f, v.size());
  }
  void string_present(uint32_t f, std::string_view v) { len_field(f, v.size()); }

  template <class Range>
  void packed_varints(uint32_t f, const Range& values) {
    if (values.empty()) return;
    if constexpr (kPolled) {
      if (stop_.halted()) return;
      len_field(f, varints_size(values));
    } else {
      len_field(f, packed_varints_size(values));
    }
  }
  void packed_doubles(uint32_t f, std::span<const double> values) {
    if (!values.empty()) len_field(f, values.size() * 8);
  }
  /// Bytes outside any field (a marker before a message).
  void raw(ByteView v) { n_ += v.size(); }
  /// An embedded message, written also when empty.
  template <class Fn>
  void message(uint32_t f, Fn&& emit) {
    if constexpr (kPolled) {
      if (stop_.halted()) return;
      BasicSizeCounter inner(*poll_);
      emit(inner);
      stop_.take(inner.stop_);
      if (stop_.halted()) return;
      len_field(f, inner.size());
    } else {
      BasicSizeCounter inner;
      emit(inner);
      len_field(f, inner.size());
    }
  }

  template <class Range>
  static size_t packed_varints_size(const Range& values) {
    size_t n = 0;
    for (const auto v : values) n += varint_size(static_cast<uint64_t>(v));
    return n;
  }

  /// `packed_varints_size`, with steps of the poll between pieces of the list; 0 once stopped.
  template <class Range>
    requires kPolled
  size_t varints_size(const Range& values) {
    using wire_detail::kVarintPiece;
    const size_t count = std::size(values);
    size_t n = 0;
    for (size_t lo = 0; lo < count; lo += kVarintPiece) {
      if (lo != 0 && !stop_.step(*poll_, wire_detail::kVarintPieceWeight)) return 0;
      const size_t hi = std::min(count, lo + kVarintPiece);
      for (size_t i = lo; i < hi; ++i) n += varint_size(static_cast<uint64_t>(values[i]));
    }
    return n;
  }

 private:
  void len_field(uint32_t f, size_t len) { n_ += key_size(f) + varint_size(len) + len; }

  template <bool>
  friend class BasicWireWriter;

  size_t n_ = 0;
  InterruptPoll* poll_ = nullptr;
  wire_detail::Stop stop_;
};

using SizeCounter = BasicSizeCounter<false>;
using PolledSizeCounter = BasicSizeCounter<true>;

// Writes into a buffer that the size pass has sized; never checks bounds itself.
template <bool kPolled>
class BasicWireWriter {
 public:
  explicit BasicWireWriter(uint8_t* out) noexcept
    requires(!kPolled)
      : begin_(out), p_(out) {}
  BasicWireWriter(uint8_t* out, InterruptPoll& poll) noexcept
    requires kPolled
      : begin_(out), p_(out), poll_(&poll) {}

  size_t size() const noexcept { return static_cast<size_t>(p_ - begin_); }
  /// The stop, once the poll asked for one.
  Status status() const { return stop_.status(); }
  /// For emitters that write many small fields: a step of the poll (nothing in the plain form).
  void step(uint64_t weight = 1) {
    if constexpr (kPolled) {
      if (!stop_.halted()) (void)stop_.step(*poll_, weight);
    }
  }

  void varint(uint32_t f, uint64_t v) {
    if (v != 0) varint_present(f, v);
  }
  void varint_present(uint32_t f, uint64_t v) {
    if (stopped()) return;
    put_key(f, WireType::Varint);
    put_varint(v);
  }
  void boolean(uint32_t f, bool v) {
    if (v) varint_present(f, 1);
  }
  void float64(uint32_t f, double v) {
    if (v != 0.0) float64_present(f, v);
  }
  void float64_present(uint32_t f, double v) {
    if (stopped()) return;
    put_key(f, WireType::SixtyFourBit);
    put_double(v);
  }
  void bytes(uint32_t f, ByteView v) {
    if (!v.empty()) bytes_present(f, v);
  }
  void bytes_present(uint32_t f, ByteView v) {
    if (stopped()) return;
    put_key(f, WireType::LengthDelimited);
    put_varint(v.size());
    put_bulk(v.data(), v.size());
  }
  void string(uint32_t f, std::string_view v) {
    if (!v.empty()) string_present(f, v);
  }
  void string_present(uint32_t f, std::string_view v) {
    if (stopped()) return;
    put_key(f, WireType::LengthDelimited);
    put_varint(v.size());
    put_bulk(v.data(), v.size());
  }

  template <class Range>
  void packed_varints(uint32_t f, const Range& values) {
    if (values.empty() || stopped()) return;
    put_key(f, WireType::LengthDelimited);
    if constexpr (kPolled) {
      using wire_detail::kVarintPiece;
      PolledSizeCounter counter(*poll_);
      const size_t body = counter.varints_size(values);
      stop_.take(counter.stop_);
      if (stopped()) return;
      put_varint(body);
      const size_t count = std::size(values);
      for (size_t lo = 0; lo < count; lo += kVarintPiece) {
        if (lo != 0 && !stop_.step(*poll_, wire_detail::kVarintPieceWeight)) return;
        const size_t hi = std::min(count, lo + kVarintPiece);
        for (size_t i = lo; i < hi; ++i) put_varint(static_cast<uint64_t>(values[i]));
      }
    } else {
      put_varint(SizeCounter::packed_varints_size(values));
      for (const auto v : values) put_varint(static_cast<uint64_t>(v));
    }
  }
  void packed_doubles(uint32_t f, std::span<const double> values) {
    if (values.empty() || stopped()) return;
    put_key(f, WireType::LengthDelimited);
    put_varint(values.size() * 8);
    if constexpr (std::endian::native == std::endian::little) {
      put_bulk(values.data(), values.size() * 8);
    } else {
      for (const double v : values) put_double(v);
    }
  }
  void raw(ByteView v) {
    if (stopped()) return;
    put_bulk(v.data(), v.size());
  }
  template <class Fn>
  void message(uint32_t f, Fn&& emit) {
    if (stopped()) return;
    if constexpr (kPolled) {
      PolledSizeCounter inner(*poll_);
      emit(inner);
      stop_.take(inner.stop_);
      if (stopped()) return;
      put_key(f, WireType::LengthDelimited);
      put_varint(inner.size());
    } else {
      SizeCounter inner;
      emit(inner);
      put_key(f, WireType::LengthDelimited);
      put_varint(inner.size());
    }
    emit(*this);
  }

  void put_varint(uint64_t v) noexcept {
    while (v >= 0x80) {
      *p_++ = static_cast<uint8_t>(v | 0x80);
      v >>= 7;
    }
    *p_++ = static_cast<uint8_t>(v);
  }
  void put_key(uint32_t f, WireType type) noexcept {
    put_varint((static_cast<uint64_t>(f) << 3) | static_cast<uint8_t>(type));
  }
  void put_double(double v) noexcept {
    uint64_t bits = std::bit_cast<uint64_t>(v);
    if constexpr (std::endian::native == std::endian::big) bits = std::byteswap(bits);
    std::memcpy(p_, &bits, 8);
    p_ += 8;
  }
  void put_raw(const void* data, size_t n) noexcept {
    if (n != 0) std::memcpy(p_, data, n);
    p_ += n;
  }

 private:
  bool stopped() const noexcept {
    if constexpr (kPolled) {
      return stop_.halted();
    } else {
      return false;
    }
  }

  // Copies of a megabyte, a tenth of a millisecond or more each (the first touch of the pages
  // included), with a step of the poll between: the hook is asked every four of them.
  void put_bulk(const void* data, size_t n) {
    if constexpr (kPolled) {
      constexpr size_t kPiece = size_t{1} << 20;
      const auto* from = static_cast<const uint8_t*>(data);
      while (n > kPiece) {
        if (!stop_.step(*poll_, kInterruptPollInterval / 4)) return;
        put_raw(from, kPiece);
        from += kPiece;
        n -= kPiece;
      }
      put_raw(from, n);
    } else {
      put_raw(data, n);
    }
  }

  uint8_t* begin_;
  uint8_t* p_;
  InterruptPoll* poll_ = nullptr;
  wire_detail::Stop stop_;
};

using WireWriter = BasicWireWriter<false>;
using PolledWireWriter = BasicWireWriter<true>;

/// Runs `emit` once to size the message and once to write it into a buffer of exactly that size.
template <class Fn>
Bytes encode_message(Fn&& emit) {
  SizeCounter counter;
  emit(counter);
  Bytes out(counter.size());
  WireWriter writer(out.data());
  emit(writer);
  OV_CHECK(writer.size() == out.size(), "message size pass and write pass disagree");
  return out;
}

/// A buffer of `n` zero bytes, filled a few megabytes at a time with a step of `poll` between
/// two (a gigabyte takes a second to map); `Interrupted` when it asks to stop.
[[nodiscard]] Result<Bytes> zeroed_bytes(size_t n, InterruptPoll& poll);

/// `encode_message` in the polled forms: `Interrupted` when `poll` asks to stop, and no message.
/// A message of a megabyte or less, written in a millisecond, is written in the plain form.
template <class Fn>
Result<Bytes> encode_message(Fn&& emit, InterruptPoll& poll) {
  PolledSizeCounter counter(poll);
  emit(counter);
  OV_TRY(counter.status());
  if (counter.size() <= (size_t{1} << 20)) {
    Bytes out(counter.size());
    WireWriter writer(out.data());
    emit(writer);
    OV_CHECK(writer.size() == out.size(), "message size pass and write pass disagree");
    return out;
  }
  Bytes out = OV_TRY(zeroed_bytes(counter.size(), poll));
  PolledWireWriter writer(out.data(), poll);
  emit(writer);
  OV_TRY(writer.status());
  OV_CHECK(writer.size() == out.size(), "message size pass and write pass disagree");
  return out;
}

}  // namespace ov
