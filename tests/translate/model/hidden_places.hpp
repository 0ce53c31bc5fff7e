// A character that does not show, inserted at every place of a reader's text: each refusal must
// show it by its code, with its place.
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

#include "core/utils/text_quote.hpp"
#include "core/utils/unicode.hpp"

namespace ov::translate_testing {

using namespace std::string_view_literals;

// Controls, white space other than the space, separators, format characters (zero-width, bidi,
// tags), a lone combining mark and broken UTF-8: each kind the quoting shows by its code.
inline constexpr std::array kHiddenCharacters{
    "\t"sv,  // tab: an MPS field separator
    "\v"sv,
    "\f"sv,  // white space controls
    "\r"sv,  // a lone carriage return
    "\0"sv,
    "\x07"sv,
    "\x7f"sv,      // NUL, a bell, DEL
    "\xC2\x85"sv,  // next line: no line break
    "\xC2\xA0"sv,
    "\xE3\x80\x80"sv,
    "\xE2\x80\xA8"sv,  // no-break, ideographic, line
    "\xC2\xAD"sv,      // soft hyphen
    "\xD8\x9C"sv,
    "\xE1\xA0\x8E"sv,  // Arabic letter mark, Mongolian
    "\xE2\x80\x8B"sv,
    "\xE2\x80\x8C"sv,
    "\xE2\x80\x8D"sv,  // zero-width space and joiners
    "\xE2\x80\x8E"sv,
    "\xE2\x80\x8F"sv,  // left-to-right, right-to-left
    "\xE2\x80\xAA"sv,
    "\xE2\x80\xAB"sv,
    "\xE2\x80\xAC"sv,  // bidi embeddings
    "\xE2\x80\xAD"sv,
    "\xE2\x80\xAE"sv,  // bidi overrides
    "\xE2\x81\xA0"sv,  // word joiner
    "\xE2\x81\xA6"sv,
    "\xE2\x81\xA7"sv,
    "\xE2\x81\xA8"sv,      // bidi isolates
    "\xE2\x81\xA9"sv,      // pop directional isolate
    "\xEF\xBB\xBF"sv,      // byte-order mark in the text
    "\xF3\xA0\x80\x81"sv,  // language tag
    "\xCC\x81"sv,          // combining acute accent: shows only on a character that carries it
    "\x80"sv,              // a continuation byte alone
    "\xC3"sv,              // a lead byte without its continuation
};

// Whether a character of `kHiddenCharacters` put after `before` (a byte of an ASCII text, '\n'
// at its start) and before `after` shows after all: a combining mark on a character that carries
// it, or a carriage return that ends its line with the line feed after it.
inline bool shows_there(std::string_view hidden, char before, char after) {
  if (hidden == "\xCC\x81") return before != ' ' && before != '\n';
  return hidden == "\r" && after == '\n';
}

// What the insertions found: the refusals that quote a code, and those that fail, each with its
// text.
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
/// Every message must show the inserted character by its code ("{U+200B}", broken UTF-8 as
/// "{U+FFFD}") and give its place ("at {line}:{column}"), as its one place or as one of two where
/// it names a second line or name too ("...; a row '{U+200B}c1' is declared at 3:4"): standing
/// at it without showing it is not enough. A character that shows there (`shows_there`) is
/// exempt, as a message may quote it as it stands. No message may hold the character itself (nor
/// broken UTF-8, for a broken byte), but for a combining mark.
inline HiddenPlaces check_hidden_places(
    std::string_view text, const std::function<std::optional<std::string>(std::string)>& refusal) {
  static const std::regex kPlace("\\bat ([0-9]+):([0-9]+)");
  HiddenPlaces found;
  for (const std::string_view hidden : kHiddenCharacters) {
    const std::string code = "{" + character_code(hidden) + "}";
    size_t line = 1, column = 1;
    for (size_t at = 0; at <= text.size(); ++at) {
      std::string inserted(text.substr(0, at));
      inserted += hidden;
      inserted += text.substr(at);
      const std::string expected = std::to_string(line) + ":" + std::to_string(column);
      const char before = at == 0 ? '\n' : text[at - 1];
      const char after = at < text.size() ? text[at] : '\n';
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
        for (const char c : inserted) {
          if (c == '\n') {
            shown += "\\n";
          } else if (static_cast<unsigned char>(c) < 0x20) {
            shown += "\\x";
            shown += "0123456789abcdef"[c >> 4];
            shown += "0123456789abcdef"[c & 15];
          } else {
            shown += c;
          }
        }
        found.misplaced.push_back(std::string(why) + " (" + code + " at " + expected + ") in '" +
                                  shown + "': " + *message);
      };
      if (hidden.size() == 1 && static_cast<unsigned char>(hidden.front()) >= 0x80
              ? !is_valid_utf8(*message)
              : hidden != "\xCC\x81" && message->find(hidden) != std::string::npos) {
        report("the character stands unquoted");
        continue;
      }
      const bool shows = shows_there(hidden, before, after);
      if (shows && message->find("{U+") == std::string::npos) continue;
      if (message->find("{U+") != std::string::npos) ++found.quoting;
      std::vector<std::string> places;
      for (auto it = std::sregex_iterator(message->begin(), message->end(), kPlace);
           it != std::sregex_iterator(); ++it)
        places.push_back((*it)[1].str() + ":" + (*it)[2].str());
      const bool placed = std::find(places.begin(), places.end(), expected) != places.end();
      if (places.empty()) {
        report("no place");
      } else if (places.size() > 2) {
        report("more than two places");
      } else if (!shows && message->find(code) == std::string::npos) {
        report(placed ? "the character is not shown" : "placed at " + places.front());
      } else if (!placed) {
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
