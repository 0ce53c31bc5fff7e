// A character that does not show, inserted at every place of a reader's text: each refusal that
// quotes it by its code must give its place.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/utils/unicode.hpp"

namespace ov::translate_testing {

// Controls, separators, format characters, a lone combining mark and broken UTF-8: each kind the
// quoting shows by its code.
inline constexpr std::array<std::string_view, 11> kHiddenCharacters{
    "\t",            // tab: white space to the MPS fields, a character to the LP expressions
    "\x07",          // a control
    "\xC2\x85",      // next line: white space, not a line break
    "\xC2\xA0",      // no-break space
    "\xE2\x80\xA8",  // line separator
    "\xE2\x80\x8B",  // zero-width space
    "\xE2\x81\xA0",  // word joiner
    "\xEF\xBB\xBF",  // byte-order mark inside the text
    "\xCC\x81",      // combining acute accent: shows only after a character that carries it
    "\x80",          // a continuation byte alone
    "\xC3",          // a lead byte without its continuation
};

// Whether a character of `kHiddenCharacters` shows as a gap or a mark (white space, or a
// combining mark after a character that carries it), rather than as nothing at all.
inline bool shows_somehow(std::string_view hidden, char before) {
  if (hidden == "\xCC\x81") return before != ' ' && before != '\n';
  size_t length = 0;
  return is_white_space(decode_utf8(hidden, length));
}

// Where a character that shows as nothing changes what the text shows least: right after "/",
// "<", ">" or "=", and at the start of a word (a name, a header word), where the text reads on as
// another operator, name or line than the one on screen.
inline bool at_seam(std::string_view text, size_t at) {
  const char before = at == 0 ? '\n' : text[at - 1];
  if (before == '/' || before == '<' || before == '>' || before == '=') return true;
  const auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  const char c = at < text.size() ? text[at] : '\n';
  return word(c) && !(c >= '0' && c <= '9') && !word(before);
}

// What the insertions found: the refusals that quote a code, and those of them that give no
// place or another place than the inserted character's, each with its text; and the refusals
// of a character that shows as nothing, inserted at a seam (`at_seam`), that do not show it.
struct HiddenPlaces {
  size_t quoting = 0;
  std::vector<std::string> misplaced;
};

inline bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t length = 0;
    const auto lead = static_cast<unsigned char>(text[i]);
    (void)decode_utf8(text.substr(i), length);
    if (length == 1 && lead >= 0x80) return false;
    i += length;
  }
  return true;
}

/// Inserts each of `kHiddenCharacters` at every byte of `text` (ASCII, lines split at "\n") and
/// its end, and reads the result with `refusal`, which gives the refusal's message or nothing.
/// A message that quotes a code ("{U+") must give the inserted character's place ("at
/// {line}:{column}"): as its one place, or as one of two where it names a second line or name
/// that the character makes look like another ("...; a row '{U+200B}c1' is declared at 3:4");
/// a character that shows as nothing, inserted at a seam, must be quoted by its code; and no
/// message may hold the character itself (nor broken UTF-8, for a broken byte), but for a
/// combining mark, which may show on the character before it.
inline HiddenPlaces check_hidden_places(
    std::string_view text, const std::function<std::optional<std::string>(std::string)>& refusal) {
  static const std::regex kPlace("\\bat ([0-9]+):([0-9]+)");
  HiddenPlaces found;
  for (const std::string_view hidden : kHiddenCharacters) {
    size_t line = 1, column = 1;
    for (size_t at = 0; at <= text.size(); ++at) {
      std::string inserted(text.substr(0, at));
      inserted += hidden;
      inserted += text.substr(at);
      const std::string expected = std::to_string(line) + ":" + std::to_string(column);
      if (at < text.size() && text[at] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
      const std::optional<std::string> message = refusal(inserted);
      if (!message) continue;
      const auto report = [&](std::string_view why) {
        std::string shown;
        for (const char c : inserted) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
        found.misplaced.push_back(std::string(why) + " (character at " + expected + ") in '" +
                                  shown + "': " + *message);
      };
      if (hidden.size() == 1 && static_cast<unsigned char>(hidden.front()) >= 0x80
              ? !is_valid_utf8(*message)
              : hidden != "\xCC\x81" && message->find(hidden) != std::string::npos) {
        report("the character stands unquoted");
        continue;
      }
      if (message->find("{U+") == std::string::npos) {
        if (at_seam(text, at) && !shows_somehow(hidden, at == 0 ? '\n' : text[at - 1]))
          report("the character is not shown");
        continue;
      }
      ++found.quoting;
      std::vector<std::string> places;
      for (auto it = std::sregex_iterator(message->begin(), message->end(), kPlace);
           it != std::sregex_iterator(); ++it)
        places.push_back((*it)[1].str() + ":" + (*it)[2].str());
      if (places.empty() || places.size() > 2) {
        report(places.empty() ? "no place" : "more than two places");
      } else if (std::find(places.begin(), places.end(), expected) == places.end()) {
        report("placed at " + places.front());
      }
    }
  }
  return found;
}

/// `check_hidden_places` as an assertion, of a reader whose refusals are the displays of the
/// errors it returns: some refusal quotes a code, and none misplaces it or leaves it unshown (the
/// first 30 that do are shown).
template <class Read>
::testing::AssertionResult every_code_placed_by(std::string_view text, Read read) {
  const HiddenPlaces found =
      check_hidden_places(text, [&read](std::string inserted) -> std::optional<std::string> {
        const auto result = read(inserted);
        if (result) return std::nullopt;
        return result.error().display();
      });
  if (found.quoting == 0) return ::testing::AssertionFailure() << "no refusal quotes a code";
  if (found.misplaced.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure()
                 << found.misplaced.size() << " refusals misplace the code or do not show it ("
                 << found.quoting << " quote it):\n";
  for (size_t k = 0; k < found.misplaced.size() && k < 30; ++k)
    failure << found.misplaced[k] << "\n";
  return failure;
}

}  // namespace ov::translate_testing
