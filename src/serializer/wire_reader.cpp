// Protobuf wire reader: keys, scalars, length-delimited fields, packed lists and skipping.
#include "serializer/wire_reader.hpp"

#include <algorithm>
#include <bit>
#include <string_view>

#include "core/utils/utf8_units.hpp"

namespace ov {
namespace {

std::string_view wire_type_name(WireType type) {
  switch (type) {
    case WireType::Varint:
      return "Varint";
    case WireType::SixtyFourBit:
      return "SixtyFourBit";
    case WireType::LengthDelimited:
      return "LengthDelimited";
    case WireType::StartGroup:
      return "StartGroup";
    case WireType::EndGroup:
      return "EndGroup";
    case WireType::ThirtyTwoBit:
      return "ThirtyTwoBit";
  }
  return "?";
}

std::string decimal(uint64_t value) { return std::to_string(value); }

[[gnu::cold]] std::unexpected<DecodeError> invalid_varint() {
  return decode_failure("invalid varint");
}
[[gnu::cold]] std::unexpected<DecodeError> underflow() {
  return decode_failure("buffer underflow");
}

// Decodes one varint from [p, end); on success advances p. Ten bytes at most, the tenth
// carrying only the top bit of the value.
inline bool decode_varint(const uint8_t*& p, const uint8_t* end, uint64_t& out) noexcept {
  // Fast path: a first byte below 0x80 is a whole varint by itself, so the common small value
  // costs one compare and no loop.
  if (p != end && *p < 0x80) [[likely]] {
    out = *p++;
    return true;
  }
  uint64_t value = 0;
  // Bytes are consumed through a copy `q`, and `p` is only moved on success, so a failed decode
  // leaves the caller's cursor where it was.
  const uint8_t* q = p;
  for (int shift = 0; shift < 70; shift += 7) {
    if (q == end) return false;
    const uint8_t byte = *q++;
    // At shift 63 only one bit of the 64 is left, so the tenth byte may be 0 or 1; anything
    // larger, a continuation bit included, would overflow and is rejected.
    if (shift == 63 && byte > 1) return false;
    // Little-endian groups of seven bits: bytes 0xAC 0x02 give 0x2C | 2 << 7 = 300.
    value |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if (byte < 0x80) {
      out = value;
      p = q;
      return true;
    }
  }
  // Ten bytes all carrying the continuation bit.
  return false;
}

// Reads eight little-endian bytes as a double, swapping on big-endian hosts; used only on the
// big-endian path of `repeated_float64`.
[[maybe_unused]] inline double load_double(const uint8_t* p) noexcept {
  uint64_t bits;
  std::memcpy(&bits, p, 8);
  if constexpr (std::endian::native == std::endian::big) bits = std::byteswap(bits);
  return std::bit_cast<double>(bits);
}

// Number of varints a well-formed packed body holds: one per byte without the high bit.
size_t count_varints(ByteView body) noexcept {
  size_t n = 0;
  // Each varint ends at exactly one byte below 0x80, so every value decoded from `body` accounts
  // for one counted byte; the count therefore bounds what a packed read appends, and a trailing
  // unterminated varint is not counted.
  for (const uint8_t b : body) n += b < 0x80;
  return n;
}

}  // namespace

std::unexpected<DecodeError> decode_failure(std::string description) {
  return std::unexpected(DecodeError(std::move(description)));
}

std::unexpected<DecodeError> WireReader::recursion_limit() {
  return decode_failure("recursion limit reached");
}

DecodeStatus WireReader::expect(const WireKey& key, WireType type) const {
  // The message names both the wire type found and the one the field needs.
  if (key.type == type) [[likely]]
    return {};
  return decode_failure("invalid wire type: " + std::string(wire_type_name(key.type)) +
                        " (expected " + std::string(wire_type_name(type)) + ")");
}

DecodeStatus WireReader::read_varint(uint64_t& out) {
  if (!decode_varint(pos_, end_, out)) [[unlikely]]
    return invalid_varint();
  return {};
}

DecodeStatus WireReader::read_fixed64(uint64_t& out) {
  // Fixed 64-bit values are little-endian on the wire; the length is checked before the copy so
  // `pos_` never passes `end_`.
  if (remaining() < 8) [[unlikely]]
    return underflow();
  std::memcpy(&out, pos_, 8);
  if constexpr (std::endian::native == std::endian::big) out = std::byteswap(out);
  pos_ += 8;
  return {};
}

DecodeStatus WireReader::read_len(ByteView& out) {
  const uint8_t* p = pos_;
  uint64_t len;
  // Decodes into a local pointer so `pos_` stays put if the length is bad.
  if (!decode_varint(p, end_, len)) [[unlikely]]
    return invalid_varint();
  // The length is checked against what follows the length varint, not against the whole buffer.
  if (len > static_cast<uint64_t>(end_ - p)) [[unlikely]]
    return underflow();
  out = ByteView(p, static_cast<size_t>(len));
  pos_ = p + len;
  return {};
}

DecodeStatus WireReader::key(WireKey& out) {
  // Every field begins with its key: a step each bounds the walk over millions of small fields.
  if (poll_ != nullptr) OV_WIRE(step(1));
  const uint8_t* p = pos_;
  uint64_t raw;
  if (!decode_varint(p, end_, raw)) [[unlikely]]
    return invalid_varint();
  // Keys wider than 32 bits are rejected before the field number is cast to `uint32_t`.
  if (raw > 0xffffffffu) [[unlikely]]
    return decode_failure("invalid key value: " + decimal(raw));
  // The low three bits carry the wire type and the rest the field number: key 0x1A gives field 3
  // with type 2 (LengthDelimited).
  const uint64_t type = raw & 7;
  // Values 6 and 7 name no wire type and would not fit the enum.
  if (type > 5) [[unlikely]]
    return decode_failure("invalid wire type value: " + decimal(type));
  // Any raw key below 8 has field number 0, which is not a valid tag.
  if (raw < 8) [[unlikely]]
    return decode_failure("invalid tag value: 0");
  out.field = static_cast<uint32_t>(raw >> 3);
  out.type = static_cast<WireType>(type);
  pos_ = p;
  return {};
}

DecodeStatus WireReader::skip(const WireKey& key) {
  switch (key.type) {
    case WireType::Varint: {
      uint64_t ignored;
      return read_varint(ignored);
    }
    case WireType::SixtyFourBit:
      if (remaining() < 8) [[unlikely]]
        return underflow();
      pos_ += 8;
      return {};
    case WireType::ThirtyTwoBit:
      if (remaining() < 4) [[unlikely]]
        return underflow();
      pos_ += 4;
      return {};
    case WireType::LengthDelimited: {
      ByteView ignored;
      return read_len(ignored);
    }
    case WireType::StartGroup:
      return skip_group(key.field);
    case WireType::EndGroup:
      // An end-group key outside a group has no matching start.
      return decode_failure("unexpected end group tag");
  }
  return decode_failure("invalid wire type value");
}

// Each group level costs one level of the nesting budget, so hostile input cannot exhaust
// the stack.
DecodeStatus WireReader::skip_group(uint32_t field) {
  // Each group level costs one level of the same budget embedded messages use; `depth_` is
  // restored on every exit so the reader's budget is unchanged afterwards.
  if (depth_ == 0) [[unlikely]]
    return recursion_limit();
  --depth_;
  for (;;) {
    WireKey inner;
    if (auto s = key(inner); !s) {
      ++depth_;
      return s;
    }
    if (inner.type == WireType::EndGroup) {
      ++depth_;
      // The end tag must carry the field number of the start tag it closes.
      if (inner.field != field) [[unlikely]]
        return decode_failure("unexpected end group tag");
      return {};
    }
    // Nested groups recurse through `skip`, each taking one more level of the budget.
    if (auto s = skip(inner); !s) {
      ++depth_;
      return s;
    }
  }
}

DecodeStatus WireReader::uint64(const WireKey& key, uint64_t& out) {
  OV_WIRE(expect(key, WireType::Varint));
  return read_varint(out);
}

DecodeStatus WireReader::uint32(const WireKey& key, uint32_t& out) {
  uint64_t v;
  OV_WIRE(uint64(key, v));
  // Keeps the low 32 bits of the varint.
  out = static_cast<uint32_t>(v);
  return {};
}

DecodeStatus WireReader::int64(const WireKey& key, int64_t& out) {
  uint64_t v;
  OV_WIRE(uint64(key, v));
  out = static_cast<int64_t>(v);
  return {};
}

DecodeStatus WireReader::int32(const WireKey& key, int32_t& out) {
  uint64_t v;
  OV_WIRE(uint64(key, v));
  // Negative int32 values are written as ten-byte sign-extended varints; keeping the low 32 bits
  // as two's complement turns 0xffffffffffffffff back into -1.
  out = static_cast<int32_t>(static_cast<uint32_t>(v));
  return {};
}

DecodeStatus WireReader::boolean(const WireKey& key, bool& out) {
  uint64_t v;
  OV_WIRE(uint64(key, v));
  // Any nonzero varint reads as true.
  out = v != 0;
  return {};
}

DecodeStatus WireReader::float64(const WireKey& key, double& out) {
  OV_WIRE(expect(key, WireType::SixtyFourBit));
  uint64_t bits;
  OV_WIRE(read_fixed64(bits));
  // `read_fixed64` has already put the bits in host order, so the cast yields the value.
  out = std::bit_cast<double>(bits);
  return {};
}

DecodeStatus WireReader::step(uint64_t weight) {
  // Without a poll nothing can stop the read.
  if (poll_ == nullptr) return {};
  // `weight` is the cost charged to the poll, in units of 64 bytes or values for long fields and 1
  // per key.
  if (!poll_->step(weight)) [[unlikely]]
    return std::unexpected(DecodeError::interrupted());
  return {};
}

// Packed lists, and the checks and copies of long texts and byte fields, are read a piece of the
// body at a time, a step of the poll weighing 64 bytes.
constexpr size_t kPackedPiece = size_t{1} << 16;

// A piece ends before a continuation byte, so that it holds whole characters: a text is valid
// exactly when every piece is.
DecodeStatus WireReader::check_utf8(ByteView text) {
  const uint8_t* p = text.data();
  const uint8_t* const end = p + text.size();
  // Pieces are only cut when a poll is present; without one the whole text is checked in one call
  // below.
  while (static_cast<size_t>(end - p) > kPackedPiece && poll_ != nullptr) {
    const uint8_t* cut = p + kPackedPiece;
    // Backs off over up to three continuation bytes (10xxxxxx), the most a UTF-8 character has, so
    // the cut lands on the lead byte of a character and no character is split between two pieces.
    for (int back = 0; back < 3 && (*cut & 0xc0) == 0x80; ++back) --cut;
    if (!is_valid_utf8(ByteView(p, cut))) [[unlikely]]
      return decode_failure("invalid string value: data is not UTF-8 encoded");
    // A step of 65536 / 64 = 1024 for each piece checked.
    OV_WIRE(step(kPackedPiece / 64));
    p = cut;
  }
  if (!is_valid_utf8(ByteView(p, end))) [[unlikely]]
    return decode_failure("invalid string value: data is not UTF-8 encoded");
  return {};
}

// Appends `from` to `out`, which holds nothing of the field yet; a long one in pieces with a step
// between two. A stop leaves `out` partly filled: the caller drops the message.
template <class Out>
DecodeStatus WireReader::copy_into(ByteView from, Out& out) {
  using Char = typename Out::value_type;
  const auto* const data = reinterpret_cast<const Char*>(from.data());
  // Short fields, or any field without a poll, are copied in one insert.
  if (poll_ == nullptr || from.size() <= kPackedPiece) {
    out.insert(out.end(), data, data + from.size());
    return {};
  }
  // One reservation up front so the piecewise inserts never reallocate and move what was already
  // copied.
  out.reserve(from.size());
  for (size_t at = 0; at < from.size(); at += kPackedPiece) {
    // The step sits between pieces: a field of exactly two pieces asks the poll once.
    if (at != 0) OV_WIRE(step(kPackedPiece / 64));
    const size_t n = std::min(kPackedPiece, from.size() - at);
    out.insert(out.end(), data + at, data + at + n);
  }
  return {};
}

DecodeStatus WireReader::bytes(const WireKey& key, ByteView& out) {
  OV_WIRE(expect(key, WireType::LengthDelimited));
  return read_len(out);
}

DecodeStatus WireReader::bytes(const WireKey& key, Bytes& out) {
  ByteView view;
  OV_WIRE(bytes(key, view));
  // `out` is emptied first because `copy_into` appends.
  out.clear();
  OV_WIRE(copy_into(view, out));
  return {};
}

DecodeStatus WireReader::string(const WireKey& key, std::string_view& out) {
  ByteView view;
  OV_WIRE(bytes(key, view));
  OV_WIRE(check_utf8(view));
  // The view points into the input buffer, not into a copy.
  out = std::string_view(reinterpret_cast<const char*>(view.data()), view.size());
  return {};
}

DecodeStatus WireReader::strings(const WireKey& key, std::vector<std::string_view>& out,
                                 size_t expected) {
  // Reserved only when `expected` exceeds what `out` already holds.
  if (out.capacity() < expected) out.reserve(expected);
  std::string_view first;
  OV_WIRE(string(key, first));
  OV_WIRE(reserve_more(out));
  out.push_back(first);
  // A one-byte key needs field << 3 | 2 below 0x80, which holds only for fields 1 to 15; higher
  // fields take the normal path for every record.
  if (key.field > 15) return {};
  // For field 2 the expected key byte is 0x12.
  const uint8_t tag = static_cast<uint8_t>(key.field << 3 | 2);
  // Matches a one-byte key of this field followed by a one-byte length, so the text is at most 127
  // bytes.
  while (end_ - pos_ >= 2 && pos_[0] == tag && pos_[1] < 0x80) {
    if (poll_ != nullptr) OV_WIRE(step(1));  // a record read without `key`
    const size_t len = pos_[1];
    // A length past the end ends the run here; the normal path then reads that record and reports
    // the underflow.
    if (static_cast<size_t>(end_ - pos_ - 2) < len) break;
    const uint8_t* text = pos_ + 2;
    uint8_t high = 0;
    // OR-ing all bytes shows whether any has its high bit set.
    for (size_t i = 0; i < len; ++i) high |= text[i];
    // ASCII is always valid UTF-8, so the run can skip `check_utf8`.
    if (high >= 0x80) break;  // not ASCII: the checked path reads it
    OV_WIRE(reserve_more(out));
    out.emplace_back(reinterpret_cast<const char*>(text), len);
    // The cursor moves past the record only once it has been appended.
    pos_ = text + len;
  }
  return {};
}

DecodeStatus WireReader::string(const WireKey& key, std::string& out) {
  ByteView view;
  OV_WIRE(bytes(key, view));
  OV_WIRE(check_utf8(view));
  out.clear();
  OV_WIRE(copy_into(view, out));
  return {};
}

template <class T, class Convert>
DecodeStatus WireReader::repeated_varint(const WireKey& key, std::vector<T>& out, Convert convert) {
  // An unpacked record carries one value with its own Varint key.
  if (key.type != WireType::LengthDelimited) {
    uint64_t v;
    OV_WIRE(expect(key, WireType::Varint));
    OV_WIRE(read_varint(v));
    OV_WIRE(reserve_more(out, 1));
    out.push_back(convert(v));
    return {};
  }
  ByteView body;
  OV_WIRE(read_len(body));
  // Charges the poll for the whole body up front, one unit per kilobyte plus one, before any room
  // is reserved.
  OV_WIRE(step(1 + body.size() / 1024));
  // Room for every value the body can hold, so the pushes below never reallocate.
  OV_WIRE(reserve_more(out, count_varints(body)));
  const uint8_t* p = body.data();
  const uint8_t* const end = p + body.size();
  while (p != end) {
    const uint8_t* const piece_end =
        static_cast<size_t>(end - p) > kPackedPiece ? p + kPackedPiece : end;
    if (piece_end != end) OV_WIRE(step(kPackedPiece / 64));
    while (p < piece_end) {
      uint64_t v;
      // Decoding is bounded by `end`, not `piece_end`, so a varint straddling the cut is read
      // whole and the next piece begins after it.
      if (!decode_varint(p, end, v)) [[unlikely]]
        return invalid_varint();
      out.push_back(convert(v));
    }
  }
  return {};
}

DecodeStatus WireReader::repeated_uint32(const WireKey& key, std::vector<uint32_t>& out) {
  // Each conversion keeps the low bits of the varint, like its single-value reader above.
  return repeated_varint(key, out, [](uint64_t v) { return static_cast<uint32_t>(v); });
}

DecodeStatus WireReader::repeated_uint64(const WireKey& key, std::vector<uint64_t>& out) {
  return repeated_varint(key, out, [](uint64_t v) { return v; });
}

DecodeStatus WireReader::repeated_int64(const WireKey& key, std::vector<int64_t>& out) {
  return repeated_varint(key, out, [](uint64_t v) { return static_cast<int64_t>(v); });
}

DecodeStatus WireReader::repeated_int32(const WireKey& key, std::vector<int32_t>& out) {
  return repeated_varint(key, out,
                         [](uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); });
}

DecodeStatus WireReader::repeated_bool(const WireKey& key, std::vector<bool>& out) {
  // Any nonzero element reads as true.
  return repeated_varint(key, out, [](uint64_t v) { return v != 0; });
}

DecodeStatus WireReader::repeated_float64(const WireKey& key, std::vector<double>& out) {
  if (key.type != WireType::LengthDelimited) {
    uint64_t bits;
    OV_WIRE(expect(key, WireType::SixtyFourBit));
    OV_WIRE(read_fixed64(bits));
    // Room for one more element; `reserve_more` grows the list at least twofold, so repeated
    // single records do not move the list each time.
    OV_WIRE(reserve_more(out, 1));
    out.push_back(std::bit_cast<double>(bits));
    return {};
  }
  ByteView body;
  OV_WIRE(read_len(body));
  // A packed double list is a whole number of eight-byte values; a partial value is reported as
  // underflow.
  if (body.size() % 8 != 0) [[unlikely]]
    return underflow();
  const size_t n = body.size() / 8;
  // Values are appended after what earlier records of this field already put in `out`.
  const size_t start = out.size();
  OV_WIRE(reserve_more(out, n));
  // Pieces of values grown and filled in turn, so that the poll is asked between two.
  constexpr size_t kValues = kPackedPiece / 8 * 16;
  for (size_t done = 0; done < n;) {
    // A step of 131072 / 64 = 2048 between two pieces.
    if (done != 0) OV_WIRE(step(kValues / 64));
    const size_t count = std::min(kValues, n - done);
    // The list grows only by this piece, so zero-filling and copying alternate with the poll
    // instead of resizing everything at once.
    out.resize(start + done + count);
    if constexpr (std::endian::native == std::endian::little) {
      // On a little-endian host the wire layout is the memory layout, so a piece is one copy.
      std::memcpy(out.data() + start + done, body.data() + 8 * done, count * 8);
    } else {
      for (size_t i = done; i < done + count; ++i)
        out[start + i] = load_double(body.data() + 8 * i);
    }
    done += count;
  }
  return {};
}

}  // namespace ov
