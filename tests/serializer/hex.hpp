// Hex literals for golden byte tests.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ov::test {

/// "08 01 12" -> {0x08, 0x01, 0x12}; spaces are ignored.
inline std::vector<uint8_t> hex(std::string_view text) {
  // Digits are accepted in either case; any other character except a space throws, so a literal
  // containing tabs or newlines fails.
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("bad hex digit");
  };
  std::vector<uint8_t> out;
  // high holds a pending first digit, or -1 when none is pending; spaces are skipped even between
  // a byte's two digits, so "0 8" reads as 0x08.
  int high = -1;
  for (const char c : text) {
    if (c == ' ') continue;
    const int n = nibble(c);
    if (high < 0) {
      high = n;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | n));
      high = -1;
    }
  }
  // A trailing lone digit throws instead of being dropped.
  if (high >= 0) throw std::invalid_argument("odd hex length");
  return out;
}

/// The inverse, upper case, one space between bytes.
inline std::string to_hex(const std::vector<uint8_t>& bytes) {
  // Output is upper case, so golden strings compared with to_hex must be written in upper case.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

inline std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace ov::test
