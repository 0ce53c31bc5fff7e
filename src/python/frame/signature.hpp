// Python signatures written once, as text, and parsed at compile time into the parser's
// `ParameterDescription`: "encode(compress=True, level=3)", "f(a, b, /, c=None, *, d)".
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "python/frame/arguments.hpp"

namespace ov::py {

// A string literal usable as a template argument.
template <size_t N>
struct FixedString {
  char text[N]{};
  constexpr FixedString(const char (&literal)[N]) { std::copy_n(literal, N, text); }
  // Drops the terminator: for "f()" N is 4 and the view is the 3 characters f().
  constexpr std::string_view view() const { return {text, N - 1}; }
};

namespace signature_detail {

// Bound on named parameters per signature, since items is a fixed array; parse throws at the 25th.
inline constexpr size_t kMaxParameters = 24;

struct Parameter {
  std::string_view name;
  bool has_default = false;
  bool keyword_only = false;
};

// Items are kept in text order, and every item after "*" is keyword-only, so the positional ones
// come first; Signature indexes keyword-only item i at positional + i.
struct Parsed {
  std::string_view function;
  std::string_view parameters;  // the text between the parentheses
  std::array<Parameter, kMaxParameters> items{};
  size_t count = 0;
  size_t positional = 0;
  size_t positional_only = 0;
  size_t required_positional = 0;
  size_t keyword_only = 0;
};

// Strips spaces only; tabs and newlines stay part of the text.
constexpr std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// ASCII letters, digits and underscore, not empty and not starting with a digit, so "*args" and
// "**kw" are rejected.
constexpr bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok =
        c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return !(s.front() >= '0' && s.front() <= '9');
}

// Commas inside brackets or quotes (default texts such as "(1, 2)") do not split parameters.
constexpr Parsed parse(std::string_view text) {
  Parsed out;
  size_t open = text.find('(');
  // A throw during constant evaluation makes the Signature that parses this text fail to compile,
  // so a malformed signature is a build error.
  if (open == std::string_view::npos || text.back() != ')') throw "signature needs name(...)";
  // Empty in the constructor form "(a, b)".
  out.function = text.substr(0, open);
  // For "f(a, b)": open is 1 and size 7, so the 4 characters "a, b" between the parentheses.
  out.parameters = text.substr(open + 1, text.size() - open - 2);
  std::string_view rest = out.parameters;
  bool keyword_only = false;
  bool required_seen_after_default = false;
  bool default_seen = false;
  // Ends once only spaces remain, so "f()" yields no parameters and a trailing comma adds none.
  while (!trim(rest).empty()) {
    size_t depth = 0, end = 0;
    bool quoted = false;
    for (; end < rest.size(); ++end) {
      char c = rest[end];
      if (c == '\'' || c == '"') quoted = !quoted;
      if (quoted) continue;
      if (c == '(' || c == '[' || c == '{') ++depth;
      if (c == ')' || c == ']' || c == '}') --depth;
      if (c == ',' && depth == 0) break;
    }
    std::string_view item = trim(rest.substr(0, end));
    // Skips the comma; when none was found, the rest is empty and the loop ends.
    rest = end < rest.size() ? rest.substr(end + 1) : std::string_view{};
    // Records how many positional parameters precede "/": "f(a, b, /, c)" gives 2.
    if (item == "/") {
      out.positional_only = out.positional;
      continue;
    }
    // A bare "*" is no parameter itself; every later one is keyword-only.
    if (item == "*") {
      keyword_only = true;
      continue;
    }
    Parameter p;
    // Only the presence of a default is kept; its text after "=" is dropped.
    size_t eq = item.find('=');
    p.name = trim(item.substr(0, eq));
    p.has_default = eq != std::string_view::npos;
    p.keyword_only = keyword_only;
    if (!is_identifier(p.name)) throw "bad parameter name";
    if (out.count == kMaxParameters) throw "too many parameters";
    // Python's rule for positional parameters: after one with a default, none may be required;
    // keyword-only ones are exempt. "f(a, b, /, c=None, *, d)" ends with positional 3,
    // positional_only 2, required_positional 2 and keyword_only 1.
    if (!keyword_only) {
      if (p.has_default) default_seen = true;
      if (!p.has_default && default_seen) required_seen_after_default = true;
      if (!p.has_default) ++out.required_positional;
      ++out.positional;
    } else {
      ++out.keyword_only;
    }
    out.items[out.count++] = p;
  }
  if (required_seen_after_default) throw "a required parameter follows a default";
  return out;
}

}  // namespace signature_detail

// The compile-time form of one signature text, with NUL-terminated names for the parser.
template <FixedString Text>
struct Signature {
  // Parsed once per distinct text; a throw in parse stops compilation here.
  static constexpr signature_detail::Parsed kParsed = signature_detail::parse(Text.view());
  static constexpr std::string_view kFunction = kParsed.function;
  static constexpr std::string_view kParameters = kParsed.parameters;
  static constexpr size_t kCount = kParsed.count;

 private:
  // One NUL per name plus one spare, which keeps the array non-empty when there are no parameters:
  // "f(a, bc)" needs 1 + 2 + 3 = 6.
  static constexpr size_t kNamesSize = [] {
    size_t n = 1;
    for (size_t i = 0; i < kParsed.count; ++i) n += kParsed.items[i].name.size() + 1;
    return n;
  }();
  // Names packed back to back, each NUL-terminated; the pointers below point into this static
  // array.
  static constexpr std::array<char, kNamesSize> kNames = [] {
    std::array<char, kNamesSize> out{};
    size_t at = 0;
    for (size_t i = 0; i < kParsed.count; ++i) {
      for (char c : kParsed.items[i].name) out[at++] = c;
      out[at++] = '\0';
    }
    return out;
  }();
  // Start of a name in kNames: for "f(a, bc)", index 1 starts at 2.
  static constexpr size_t name_offset(size_t index) {
    size_t at = 0;
    for (size_t i = 0; i < index; ++i) at += kParsed.items[i].name.size() + 1;
    return at;
  }

 public:
  static constexpr auto kPositional = [] {
    std::array<const char*, kParsed.positional> out{};
    for (size_t i = 0; i < kParsed.positional; ++i) out[i] = kNames.data() + name_offset(i);
    return out;
  }();
  // Keyword-only items follow the positional ones; each is paired with true when it has no
  // default.
  static constexpr auto kKeywordOnly = [] {
    std::array<KeywordOnlyParameter, kParsed.keyword_only> out{};
    for (size_t i = 0; i < kParsed.keyword_only; ++i) {
      size_t k = kParsed.positional + i;
      out[i] = {kNames.data() + name_offset(k), !kParsed.items[k].has_default};
    }
    return out;
  }();

  /// Whether parameter `i` may be left out.
  static constexpr bool optional(size_t i) { return kParsed.items[i].has_default; }

  /// The description for a function of class `class_name` (empty for a module function); a
  /// signature without a name is the constructor's, `__new__`.
  static constexpr ParameterDescription description(std::string_view class_name) {
    return ParameterDescription{kFunction.empty() ? std::string_view("__new__") : kFunction,
                                class_name,
                                kPositional,
                                kParsed.positional_only,
                                kParsed.required_positional,
                                kKeywordOnly};
  }
};

}  // namespace ov::py
