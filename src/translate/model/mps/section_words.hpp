// The section header words of free-format MPS, those this reader reads and those it does not.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace ov::mps_words {

// The section headers of free-format MPS readers, the reader here and HiGHS. A header starts in
// column 1; but HiGHS takes NAME, OBJSENSE, QSECTION, QCMATRIX and CSECTION for a header
// wherever a line starts with them, in any case, and a reader may do so with any header.
inline constexpr std::array<std::string_view, 24> kSectionWords{
    "BOUND",   "BOUNDS",     "COLUMNS",   "CSECTION", "DELAYEDROWS", "ENDATA",
    "GENCONS", "INDICATORS", "MODELCUTS", "NAME",     "OBJSENSE",    "PWLCON",
    "PWLNAM",  "PWLOBJ",     "QCMATRIX",  "QMATRIX",  "QSECTION",    "QUADOBJ",
    "RANGES",  "RHS",        "ROWS",      "SETS",     "SOS",         "USERCUTS"};
// Those this reader reads.
inline constexpr std::array<std::string_view, 10> kReadWords{
    "BOUND",    "BOUNDS",   "COLUMNS", "ENDATA", "NAME",
    "OBJSENSE", "QCMATRIX", "QUADOBJ", "RHS",    "ROWS"};

inline constexpr size_t kLongestWord = [] {
  size_t longest = 0;
  for (const std::string_view word : kSectionWords) longest = std::max(longest, word.size());
  return longest;
}();

// The letters a section word starts with, in either case: most names are passed over at once.
inline constexpr std::array<bool, 256> kWordStart = [] {
  std::array<bool, 256> start{};
  for (const std::string_view word : kSectionWords) {
    start[static_cast<unsigned char>(word.front())] = true;
    start[static_cast<unsigned char>(word.front() - 'A' + 'a')] = true;
  }
  return start;
}();

/// The section word `text` is in any ASCII letter case, as the table writes it; none when it is
/// none.
inline std::optional<std::string_view> section_word(std::string_view text) {
  if (text.empty() || text.size() > kLongestWord ||
      !kWordStart[static_cast<unsigned char>(text.front())])
    return std::nullopt;
  char upper[kLongestWord];
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
  }
  const std::string_view word(upper, text.size());
  const auto found = std::find(kSectionWords.begin(), kSectionWords.end(), word);
  if (found == kSectionWords.end()) return std::nullopt;
  return *found;
}

/// The section word `text` is when this reader does not read that section ("RANGES", "SOS").
inline std::optional<std::string_view> unread_section_word(std::string_view text) {
  const std::optional<std::string_view> word = section_word(text);
  if (!word || std::find(kReadWords.begin(), kReadWords.end(), *word) != kReadWords.end())
    return std::nullopt;
  return word;
}

}  // namespace ov::mps_words
