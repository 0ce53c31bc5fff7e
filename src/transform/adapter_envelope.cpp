// Writer and reader of the envelope of Python-defined passes' artifacts.
#include "transform/adapter_envelope.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "base/interrupt.hpp"
#include "transpiler/record_copy.hpp"

namespace ov {
namespace {

// The outer envelope's magic; the pass's envelope, nested as the outer one's fourth field, has its
// own, so each reader checks the magic of the level it reads.
constexpr std::array<uint8_t, 4> kArtifactMagic{'P', 'T', 'A', '1'};
constexpr std::array<uint8_t, 4> kPassMagic{'P', 'T', 'B', '1'};
constexpr uint8_t kVersion = 1;
// Four magic bytes then one version byte; fields start at this offset.
constexpr size_t kHeader = 5;  // magic and version
constexpr size_t kLengthWord = 4;

ByteView bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Appends the five header bytes: the four magic bytes, then `kVersion`.
void put_header(Bytes& out, const std::array<uint8_t, 4>& magic) {
  out.insert(out.end(), magic.begin(), magic.end());
  out.push_back(kVersion);
}

// A field of up to 4 GB: copied a megabyte at a time, with a step of `poll` before each piece.
Status put_field(Bytes& out, ByteView field, InterruptPoll& poll) {
  // A piece is 1 MiB and costs 256 poll units, the same rate per byte as decompression's 128 KiB
  // pieces at 256 bytes a unit.
  constexpr size_t kPiece = size_t{1} << 20;
  // The narrowing cannot lose bits here because `encode_adapter_envelope` refuses any field above
  // `kMaxEnvelopeField` before writing.
  const auto n = static_cast<uint32_t>(field.size());
  // Big-endian length word: a length of 0x01020304 is written as 01 02 03 04.
  out.push_back(static_cast<uint8_t>(n >> 24));
  out.push_back(static_cast<uint8_t>(n >> 16));
  out.push_back(static_cast<uint8_t>(n >> 8));
  out.push_back(static_cast<uint8_t>(n));
  // An empty field writes only its length word and never steps the poll.
  for (size_t at = 0; at < field.size(); at += kPiece) {
    OV_TRY(poll.step(256));
    const ByteView piece = field.subspan(at, std::min(kPiece, field.size() - at));
    out.insert(out.end(), piece.begin(), piece.end());
  }
  return {};
}

// The length in bytes of the UTF-8 character starting with `first`; 0 for a byte that starts
// none.
size_t utf8_width(uint8_t first) {
  // Lead bytes 0x80–0xC1 and 0xF5–0xFF fall through to 0: continuation bytes, two-byte overlong
  // leads and leads past U+10FFFF.
  if (first < 0x80) return 1;
  if (first >= 0xC2 && first <= 0xDF) return 2;
  if (first >= 0xE0 && first <= 0xEF) return 3;
  if (first >= 0xF0 && first <= 0xF4) return 4;
  return 0;
}

bool continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The failure of the first invalid character: its start and the length of the invalid sequence,
// or no length when the text ends inside a character that was valid so far. `Interrupted` when
// `poll` asks to stop.
Result<std::optional<std::string>> utf8_failure(ByteView text, InterruptPoll& poll) {
  const auto invalid = [](size_t at, size_t length) {
    return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " +
           std::to_string(at);
  };
  size_t i = 0;
  size_t next_step = 0;
  // Each character is checked in full before `i` moves past it, so the first error found is the
  // earliest in the text.
  while (i < text.size()) {
    // The first step comes at index 0, so even a short name polls once.
    if (i >= next_step) {
      // A step per 64 KiB of text: a name field may hold gigabytes.
      OV_TRY(poll.step(64));
      next_step = i + (size_t{1} << 16);
    }
    const uint8_t first = text[i];
    const size_t width = utf8_width(first);
    if (width == 1) {
      ++i;
      continue;
    }
    // A byte that cannot start a character is reported as a sequence of 1 byte.
    if (width == 0) return std::optional<std::string>(invalid(i, 1));
    for (size_t k = 1; k < width; ++k) {
      if (i + k >= text.size()) {
        return std::optional<std::string>("incomplete utf-8 byte sequence from index " +
                                          std::to_string(i));
      }
      const uint8_t b = text[i + k];
      bool ok = continuation(b);
      if (k == 1 && ok) {
        // The second byte excludes overlong forms, surrogates and code points past U+10FFFF.
        if (first == 0xE0) ok = b >= 0xA0;
        if (first == 0xED) ok = b <= 0x9F;
        if (first == 0xF0) ok = b >= 0x90;
        if (first == 0xF4) ok = b <= 0x8F;
      }
      // The reported length is the valid prefix before the bad byte: E2 82 41 stops at k = 2 and
      // reports 2 bytes, and E0 80 fails the second-byte rule and reports 1.
      if (!ok) return std::optional<std::string>(invalid(i, k));
    }
    i += width;
  }
  return std::optional<std::string>();
}

// Reads one envelope (header and fields) from `data`, cursor first.
class EnvelopeReader {
 public:
  // `magic_` is held by reference, so `magic` must outlive the reader; the namespace constants do.
  EnvelopeReader(ByteView data, const std::array<uint8_t, 4>& magic, InterruptPoll& poll)
      : data_(data), magic_(magic), poll_(poll) {}

  // Must run before `field`: it moves the cursor past the header, and `field` reads from the
  // cursor.
  Status header() {
    if (data_.size() <= kLengthWord || !std::equal(magic_.begin(), magic_.end(), data_.begin())) {
      return fail(Error::decoding("invalid artifact header"));
    }
    // The version byte sits right after the four magic bytes, at offset 4.
    if (data_[kLengthWord] != kVersion) {
      return fail(
          Error::decoding("unsupported artifact version: " + std::to_string(data_[kLengthWord])));
    }
    at_ = kHeader;
    return {};
  }

  Result<ByteView> field() {
    // `at_` never passes the end of `data_`, so the subtraction cannot wrap.
    if (data_.size() - at_ < kLengthWord) {
      return fail(Error::decoding("truncated artifact field length"));
    }
    const uint32_t n = uint32_t{data_[at_]} << 24 | uint32_t{data_[at_ + 1]} << 16 |
                       uint32_t{data_[at_ + 2]} << 8 | uint32_t{data_[at_ + 3]};
    at_ += kLengthWord;
    // The length is checked against the remaining bytes before the view is taken, so a length word
    // larger than the data fails here instead of reading past it.
    if (data_.size() - at_ < n) return fail(Error::decoding("truncated artifact field content"));
    const ByteView content = data_.subspan(at_, n);
    at_ += n;
    return content;
  }

  // The bytes are validated in full before any of them is copied, so a failure leaves nothing
  // half-built.
  Result<std::string> text_field() {
    const ByteView content = OV_TRY(field());
    if (auto failure = OV_TRY(utf8_failure(content, poll_))) {
      return fail(Error::decoding(std::move(*failure)));
    }
    return copy_text(
        std::string_view(reinterpret_cast<const char*>(content.data()), content.size()), poll_);
  }

 private:
  ByteView data_;
  const std::array<uint8_t, 4>& magic_;
  InterruptPoll& poll_;
  size_t at_ = 0;
};

}  // namespace

Result<Bytes> encode_adapter_envelope(const AdapterEnvelopeView& fields) {
  const std::array<size_t, 5> lengths{fields.artifact_module.size(),
                                      fields.artifact_qualname.size(), fields.artifact_data.size(),
                                      fields.pass_module.size(), fields.pass_qualname.size()};
  // The pass envelope's size is its header, two length words and both names; it is checked too,
  // because it becomes the fourth field's content.
  const size_t pass_envelope = kHeader + 2 * kLengthWord + lengths[3] + lengths[4];
  for (const size_t n :
       {lengths[0], lengths[1], lengths[2], lengths[3], lengths[4], pass_envelope}) {
    if (n > kMaxEnvelopeField) {
      return fail(Error::internal("artifact field of " + std::to_string(n) +
                                  " bytes exceeds the envelope's length word"));
    }
  }
  InterruptPoll poll;
  Bytes out;
  // The whole output's size is known in advance, so this single reservation covers it.
  out.reserve(kHeader + 4 * kLengthWord + lengths[0] + lengths[1] + lengths[2] + pass_envelope);
  put_header(out, kArtifactMagic);
  OV_TRY(put_field(out, bytes_of(fields.artifact_module), poll));
  OV_TRY(put_field(out, bytes_of(fields.artifact_qualname), poll));
  OV_TRY(put_field(out, fields.artifact_data, poll));
  // The inner envelope is built apart so that its length is known, then copied in as one field.
  Bytes inner;
  inner.reserve(pass_envelope);
  put_header(inner, kPassMagic);
  OV_TRY(put_field(inner, bytes_of(fields.pass_module), poll));
  OV_TRY(put_field(inner, bytes_of(fields.pass_qualname), poll));
  OV_TRY(put_field(out, inner, poll));
  return out;
}

Result<AdapterEnvelope> decode_adapter_envelope(ByteView data) {
  AdapterEnvelope envelope;
  InterruptPoll poll;
  // One poll serves both readers, so the decode as a whole steps it.
  EnvelopeReader outer(data, kArtifactMagic, poll);
  OV_TRY(outer.header());
  envelope.artifact_module = OV_TRY(outer.text_field());
  envelope.artifact_qualname = OV_TRY(outer.text_field());
  // Artifact bytes are not copied: the result views `data`, which must outlive it.
  envelope.artifact_data = OV_TRY(outer.field());
  const ByteView pass = OV_TRY(outer.field());
  EnvelopeReader inner(pass, kPassMagic, poll);
  OV_TRY(inner.header());
  envelope.pass_module = OV_TRY(inner.text_field());
  envelope.pass_qualname = OV_TRY(inner.text_field());
  return envelope;
}

}  // namespace ov
