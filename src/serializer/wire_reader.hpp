// Protobuf (proto3) wire reader: a cursor over borrowed bytes with a nesting budget.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/interrupt.hpp"
#include "core/utils/polled_copy.hpp"
#include "serializer/decode_error.hpp"

namespace ov {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

enum class WireType : uint8_t {
  Varint = 0,
  SixtyFourBit = 1,
  LengthDelimited = 2,
  StartGroup = 3,
  EndGroup = 4,
  ThirtyTwoBit = 5,
};

inline constexpr uint32_t kRecursionLimit = 100;

struct WireKey {
  uint32_t field = 0;
  WireType type = WireType::Varint;
};

// Reads one message. Field readers check the wire type of the key they are given and accept
// repeated scalars packed or one per record. The cursor only moves on success. With a poll, each
// key is a step of it, and the packed lists, long texts and byte fields (gigabytes in large
// messages) are read in pieces with a step between two; a stop fails the field with
// `DecodeError::interrupted()`. Embedded messages share the poll.
class WireReader {
 public:
  explicit WireReader(ByteView bytes, uint32_t depth = kRecursionLimit,
                      InterruptPoll* poll = nullptr) noexcept
      : pos_(bytes.data()), end_(bytes.data() + bytes.size()), depth_(depth), poll_(poll) {}

  bool done() const noexcept { return pos_ == end_; }
  size_t remaining() const noexcept { return static_cast<size_t>(end_ - pos_); }
  uint32_t depth() const noexcept { return depth_; }

  DecodeStatus key(WireKey& out);
  /// Skips a field that the message does not define, groups included.
  DecodeStatus skip(const WireKey& key);

  DecodeStatus uint64(const WireKey& key, uint64_t& out);
  DecodeStatus uint32(const WireKey& key, uint32_t& out);  // low 32 bits of the varint
  DecodeStatus int64(const WireKey& key, int64_t& out);
  DecodeStatus int32(const WireKey& key, int32_t& out);
  DecodeStatus boolean(const WireKey& key, bool& out);
  DecodeStatus float64(const WireKey& key, double& out);
  /// A view into the input; valid as long as the input is.
  DecodeStatus bytes(const WireKey& key, ByteView& out);
  DecodeStatus bytes(const WireKey& key, Bytes& out);
  DecodeStatus string(const WireKey& key, std::string& out);
  /// The checked text as a view into the input, which must outlive it.
  DecodeStatus string(const WireKey& key, std::string_view& out);
  /// `string` for this record, appended to `out`, and then for every record of the same field
  /// that directly follows it in the plain form writers use (a one-byte key, a one-byte length,
  /// ASCII text); the first record of another form ends the run and is read like any other.
  /// `expected` sizes `out` up front when it is a bound the input already gave.
  DecodeStatus strings(const WireKey& key, std::vector<std::string_view>& out, size_t expected);

  DecodeStatus repeated_uint32(const WireKey& key, std::vector<uint32_t>& out);
  DecodeStatus repeated_uint64(const WireKey& key, std::vector<uint64_t>& out);
  DecodeStatus repeated_int64(const WireKey& key, std::vector<int64_t>& out);
  DecodeStatus repeated_int32(const WireKey& key, std::vector<int32_t>& out);
  DecodeStatus repeated_bool(const WireKey& key, std::vector<bool>& out);
  DecodeStatus repeated_float64(const WireKey& key, std::vector<double>& out);

  /// Room in `list` for `more` items past its end, growing it at least twofold (a message may
  /// split one list into any number of packed records: room for exactly one record more would
  /// move the whole list at each). A long list moves to its new room a piece at a time between
  /// steps of the poll; for readers that append an item per record, whose lists
  /// `std::vector`'s own growth would move millions of items at once.
  template <class T>
  DecodeStatus reserve_more(std::vector<T>& list, size_t more = 1);

  /// An embedded message: `fn(WireReader&)` reads its fields with one nesting level less.
  template <class Fn>
  DecodeStatus message(const WireKey& key, Fn&& fn) {
    ByteView body;
    OV_WIRE(expect(key, WireType::LengthDelimited));
    if (depth_ == 0) [[unlikely]]
      return recursion_limit();
    OV_WIRE(read_len(body));
    WireReader inner(body, depth_ - 1, poll_);
    return fn(inner);
  }

 private:
  DecodeStatus expect(const WireKey& key, WireType type) const;
  DecodeStatus read_varint(uint64_t& out);
  DecodeStatus read_fixed64(uint64_t& out);
  DecodeStatus read_len(ByteView& out);
  DecodeStatus skip_group(uint32_t field);
  template <class T, class Convert>
  DecodeStatus repeated_varint(const WireKey& key, std::vector<T>& out, Convert convert);
  [[gnu::cold]] static std::unexpected<DecodeError> recursion_limit();
  /// One step of the poll, if any, for a key or a piece of a long field.
  DecodeStatus step(uint64_t weight);
  /// `is_valid_utf8`, a piece at a time with a poll.
  DecodeStatus check_utf8(ByteView text);
  template <class Out>
  DecodeStatus copy_into(ByteView from, Out& out);

  const uint8_t* pos_;
  const uint8_t* end_;
  uint32_t depth_;
  InterruptPoll* poll_;
};

template <class T>
DecodeStatus WireReader::reserve_more(std::vector<T>& list, size_t more) {
  if (poll_ != nullptr) {
    if (!polled_reserve_more(list, more, *poll_)) [[unlikely]]
      return std::unexpected(DecodeError::interrupted());
    return {};
  }
  const size_t needed = list.size() + more;
  if (needed > list.capacity()) list.reserve(std::max(needed, 2 * list.capacity()));
  return {};
}

}  // namespace ov
