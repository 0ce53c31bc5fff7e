// The Sqids encoder under its default settings.
#include "core/utils/sqids.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/panic.hpp"
#include "core/utils/sqids_blocklist.hpp"

namespace ov {

namespace {

constexpr std::string_view kDefaultAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kSize = kDefaultAlphabet.size();

using Alphabet = std::array<char, kSize>;

// The Sqids shuffle: deterministic, so equal inputs always give equal ids.
constexpr void shuffle(Alphabet& chars) {
  for (size_t i = 0, j = kSize - 1; j > 0; ++i, --j) {
    const size_t r =
        (i * j + static_cast<unsigned char>(chars[i]) + static_cast<unsigned char>(chars[j])) %
        kSize;
    std::swap(chars[i], chars[r]);
  }
}

constexpr Alphabet shuffled_default() {
  Alphabet chars{};
  for (size_t i = 0; i < kSize; ++i) chars[i] = kDefaultAlphabet[i];
  shuffle(chars);
  return chars;
}

constexpr Alphabet kAlphabet = shuffled_default();

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool has_digit(std::string_view word) {
  for (char c : word) {
    if (c >= '0' && c <= '9') return true;
  }
  return false;
}

// Every word of the default list uses only characters of the default alphabet and has at least
// three of them, so the whole list applies.
bool is_blocked(std::string_view id) {
  std::string lower(id);
  for (char& c : lower) c = ascii_lower(c);
  const std::string_view text = lower;
  for (std::string_view word : kSqidsBlocklist) {
    if (word.size() > text.size()) continue;
    if (text.size() <= 3 || word.size() <= 3) {
      if (text == word) return true;
    } else if (has_digit(word)) {
      if (text.starts_with(word) || text.ends_with(word)) return true;
    } else if (text.find(word) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// Appends the digits of `number` in the base of the alphabet's characters from position 1 on.
void append_number(std::string& out, uint64_t number, const Alphabet& alphabet) {
  constexpr uint64_t kBase = kSize - 1;
  char digits[16];
  size_t n = 0;
  do {
    digits[n++] = alphabet[1 + number % kBase];
    number /= kBase;
  } while (number > 0);
  while (n > 0) out.push_back(digits[--n]);
}

std::string encode_attempt(std::span<const uint64_t> numbers, size_t increment) {
  size_t offset = numbers.size() % kSize;
  for (size_t i = 0; i < numbers.size(); ++i) {
    offset = (offset + static_cast<unsigned char>(kAlphabet[numbers[i] % kSize]) + i) % kSize;
  }
  offset = (offset + increment) % kSize;

  // The alphabet rotated left by the offset; its first character is the prefix, and the rest
  // of the work uses it reversed.
  Alphabet alphabet;
  for (size_t i = 0; i < kSize; ++i) alphabet[i] = kAlphabet[(offset + i) % kSize];
  std::string id(1, alphabet[0]);
  std::reverse(alphabet.begin(), alphabet.end());
  for (size_t i = 0; i < numbers.size(); ++i) {
    append_number(id, numbers[i], alphabet);
    if (i + 1 < numbers.size()) {
      id.push_back(alphabet[0]);
      shuffle(alphabet);
    }
  }
  return id;
}

}  // namespace

std::string sqids_encode(std::span<const uint64_t> numbers) {
  if (numbers.empty()) return {};
  for (size_t increment = 0; increment <= kSize; ++increment) {
    std::string id = encode_attempt(numbers, increment);
    if (!is_blocked(id)) return id;
  }
  panic("Reached max attempts to re-generate the ID");
}

}  // namespace ov
