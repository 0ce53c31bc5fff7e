// Sections of an LP text: lines, comments and headers, and the parsing of each section's body.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "base/interrupt.hpp"
#include "core/utils/polled_copy.hpp"
#include "core/utils/unicode.hpp"
#include "translate/model/decimal.hpp"
#include "translate/model/lp/reader.hpp"
#include "translate/model/text_quote.hpp"
#include "translate/model/text_scan.hpp"
#include "translate/model/text_sink.hpp"

namespace ov {
namespace {

enum class Section : uint8_t {
  None,
  MinObjective,
  MaxObjective,
  Constraints,
  Bounds,
  Generals,
  Binaries,
  End,
  Unsupported,
  SemiContinuous,  // refused by its first line: written empty, it says nothing
};

struct Header {
  std::string_view text;  // upper case
  Section section;
};

constexpr std::array<Header, 32> kHeaders{{
    {"MIN", Section::MinObjective},
    {"MINIMIZE", Section::MinObjective},
    {"MINIMUM", Section::MinObjective},
    {"MAX", Section::MaxObjective},
    {"MAXIMIZE", Section::MaxObjective},
    {"MAXIMUM", Section::MaxObjective},
    {"ST", Section::Constraints},
    {"S.T.", Section::Constraints},
    {"SUCH THAT", Section::Constraints},
    {"SUBJECT TO", Section::Constraints},
    {"BOUND", Section::Bounds},
    {"BOUNDS", Section::Bounds},
    {"GEN", Section::Generals},
    {"GENERAL", Section::Generals},
    {"GENERALS", Section::Generals},
    {"INTEGERS", Section::Generals},
    {"BIN", Section::Binaries},
    {"BINARY", Section::Binaries},
    {"BINARIES", Section::Binaries},
    {"END", Section::End},
    {"SOS", Section::Unsupported},
    {"G.C.", Section::Unsupported},
    {"SCENARIO", Section::Unsupported},
    {"USER CUTS", Section::Unsupported},
    {"MULTI-OBJECTIVES", Section::Unsupported},
    {"LAZY CONSTRAINTS", Section::Unsupported},
    {"GENERAL CONSTRAINT", Section::Unsupported},
    {"GENERAL CONSTRAINTS", Section::Unsupported},
    // Other tools write an empty semi-continuous section beside the integer one.
    {"SEMI", Section::SemiContinuous},
    {"SEMIS", Section::SemiContinuous},
    {"SEMI-CONTINUOUS", Section::SemiContinuous},
    {"SEMI-CONTINUOUS VARIABLES", Section::SemiContinuous},
}};
constexpr size_t kLongestHeader = 25;

// Comparators of a constraint line, in the order they are tried.
struct ComparatorText {
  std::string_view text;
  Comparator comparator;
};
constexpr std::array<ComparatorText, 6> kComparators{{{"==", Comparator::Eq},
                                                      {"<=", Comparator::Le},
                                                      {">=", Comparator::Ge},
                                                      {"=", Comparator::Eq},
                                                      {"<", Comparator::Le},
                                                      {">", Comparator::Ge}}};

// `at` is the place of the second objective, or empty.
[[gnu::cold, gnu::noinline]] Error multiple_objectives(const TextPlace& at) {
  return Error::translation(at.ended(
      "Multiple objectives found in LP file. Only a single objective is supported." + at.where));
}
// The refusals quote the text as `quoted` does; `at` is the place of what they quote (of its
// first character that does not show, else of its start), or empty.
[[gnu::cold, gnu::noinline]] Error unsupported_section(std::string_view line, const TextPlace& at) {
  return Error::translation(at.ended("Unsupported section '" + quoted(line) + "'" + at.where));
}
// The body's lines are joined by line feeds of the reader's own, which stand as they are.
[[gnu::cold, gnu::noinline]] Error unexpected_rest(std::string_view body, const TextPlace& at) {
  std::string message = "unexpected rest in LP file: ";
  for (size_t start = 0;;) {
    const size_t end = body.find('\n', start);
    message += quoted(body.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    message += '\n';
    start = end + 1;
  }
  return Error::translation(at.ended(message + at.where));
}
[[gnu::cold, gnu::noinline]] Error no_comparator(std::string_view line, const TextPlace& at) {
  return Error::translation(
      at.ended("No comparison operator found in constraint: " + quoted(line) + at.where));
}
[[gnu::cold, gnu::noinline]] Error invalid_rhs(std::string_view value, std::string_view line,
                                               const TextPlace& at) {
  return Error::translation(at.ended("Invalid RHS value '" + quoted(value) + "' for constraint '" +
                                     quoted(line) + "'" + at.where));
}
[[gnu::cold, gnu::noinline]] Error bound_parts(size_t count, bool three_allowed,
                                               std::string_view line, const TextPlace& at) {
  return Error::translation(
      at.ended("invalid bounds with '" + std::to_string(count) + "' parts, expected " +
               (three_allowed ? "'2' or '3': " : "'2': ") + quoted(line) + at.where));
}
[[gnu::cold, gnu::noinline]] Error unexpected_bounds_entry(std::string_view line,
                                                           const TextPlace& at) {
  return Error::translation(at.ended("unexpected bounds entry: " + quoted(line) + at.where));
}
[[gnu::cold, gnu::noinline]] Error invalid_bound_value(std::string_view value,
                                                       std::string_view line, const TextPlace& at) {
  return Error::translation(
      at.ended("invalid bound value '" + quoted(value) + "': " + quoted(line) + at.where));
}
// The first control character (U+0000 to U+001F) of a constraint name, or null.
const char* first_control_character(std::string_view name) {
  const auto at = std::find_if(name.begin(), name.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  return at == name.end() ? nullptr : name.data() + (at - name.begin());
}
// A constraint name holding a control character; `at` places it.
[[gnu::cold, gnu::noinline]] Error invalid_constraint_name(std::string_view name,
                                                           const TextPlace& at) {
  return Error::translation(at.ended("Invalid constraint name '" + quoted(name) + "'" + at.where +
                                     ": an LP constraint name holds no control character"));
}
// "8 <= x": the value written first, where a two-part bound takes the name first.
[[gnu::cold, gnu::noinline]] Error value_first(std::string_view value, std::string_view op,
                                               std::string_view name, std::string_view line,
                                               const TextPlace& at) {
  const std::string_view turned = op == "<=" ? ">=" : op == ">=" ? "<=" : "=";
  return Error::translation(at.ended(
      "invalid bound '" + quoted(line) + "': a two-part bound names the variable first, as in '" +
      quoted(name) + " " + std::string(turned) + " " + quoted(value) + "'" + at.where));
}

constexpr std::string_view kNoHeader = "no header such as Minimize, Subject To or End";

// The part of a text a refusal quotes: at most 80 bytes, cut at a character boundary.
std::string_view clip(std::string_view text) {
  constexpr size_t kShown = 80;
  if (text.size() <= kShown) return text;
  size_t end = kShown;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// `clip` of a text; "..." marks a cut, or more text after it (`more`).
std::string clipped(std::string_view text, bool more) {
  const std::string_view shown = clip(text);
  return std::string(shown) + (shown.size() < text.size() || more ? "..." : "");
}

[[gnu::cold, gnu::noinline]] Error no_section(std::optional<std::string_view> missing_file) {
  if (!missing_file)
    return Error::translation("LP text holds no section: " + std::string(kNoHeader));
  // The str is quoted up to its first line break: it may be a whole text.
  const std::string_view shown = missing_file->substr(0, missing_file->find_first_of("\r\n"));
  return Error::translation(
      "no file named '" + quoted(clipped(shown, shown.size() < missing_file->size())) +
      "' exists, and as LP text it holds no section: " + std::string(kNoHeader));
}

// A line before the first header, a trimmed line of the LP text: placed where it starts, or at
// the first character of its quote that does not show.
[[gnu::cold, gnu::noinline]] Error text_before_section(const LpProblem& p, std::string_view line) {
  const char* at = quoted_place({clip(line)}, line.data());
  return Error::translation(p.placed(at).ended("LP text before the first section, at " +
                                               p.place(at) + ": '" + quoted(clipped(line, false)) +
                                               "' is " + std::string(kNoHeader)));
}

std::optional<Section> header_entry(std::string_view upper) {
  for (const Header& h : kHeaders) {
    if (h.text == upper) return h.section;
  }
  return std::nullopt;
}

// The ASCII characters that start a table entry, in either case: a body line starting with
// another ASCII character is passed over at once.
constexpr std::array<bool, 0x80> kHeaderStart = [] {
  std::array<bool, 0x80> start{};
  for (const Header& h : kHeaders) {
    const char c = h.text.front();  // every entry starts with a capital letter
    start[static_cast<size_t>(c)] = true;
    start[static_cast<size_t>(c - 'A' + 'a')] = true;
  }
  return start;
}();

// The section a trimmed line opens, if it is a header: the line upper-cased, each run of white
// space in it as one space ("Subject  To"), is a table entry.
std::optional<Section> header_of(std::string_view line) {
  if (line.empty()) return std::nullopt;
  if (const auto first = static_cast<unsigned char>(line.front());
      first < 0x80 && !kHeaderStart[first])
    return std::nullopt;
  // Upper-casing maps a character to one or more, each of at most four bytes: a line of more
  // characters than the longest entry cannot map to an entry, and the rest fit the buffer.
  char buffer[4 * kLongestHeader];
  size_t bytes = 0, characters = 0;
  bool ascii = true, blank = false;
  for (size_t i = 0; i < line.size();) {
    const auto b = static_cast<unsigned char>(line[i]);
    size_t length = 1;
    const bool space =
        b < 0x80 ? is_ascii_space(b) : is_white_space(decode_utf8(line.substr(i), length));
    if (space) {
      blank = characters != 0;
      i += length;
      continue;
    }
    if (characters + (blank ? 2 : 1) > kLongestHeader) return std::nullopt;
    if (blank) {
      buffer[bytes++] = ' ';
      ++characters;
      blank = false;
    }
    if (b < 0x80) {
      buffer[bytes++] = b >= 'a' && b <= 'z' ? static_cast<char>(b - ('a' - 'A')) : line[i];
    } else {
      std::copy_n(line.data() + i, length, buffer + bytes);
      bytes += length;
      ascii = false;
    }
    ++characters;
    i += length;
  }
  const std::string_view collapsed(buffer, bytes);
  return ascii ? header_entry(collapsed) : header_entry(upper_text(collapsed));
}

// `text` with each character that does not show as `stand_in`.
std::string with_hidden_as(std::string_view text, std::string_view stand_in) {
  std::string out;
  while (const char* hidden = first_hidden(text)) {
    const size_t at = static_cast<size_t>(hidden - text.data());
    out += text.substr(0, at);
    out += stand_in;
    text.remove_prefix(at + first_char(text.substr(at)).size());
  }
  out += text;
  return out;
}

// Whether a line is no header only for its characters that do not show: without them, or with
// each as a space, it is one ("Sub{U+0009}ject To", "Subject{U+200B}To").
bool hides_header(std::string_view line) {
  return header_of(with_hidden_as(line, "")) || header_of(with_hidden_as(line, " "));
}

// The first comparator of the try order that occurs in `text`, found in one pass over it.
const ComparatorText* first_comparator(std::string_view text) {
  bool seen[6] = {false, false, false, false, false, false};  // in the order of kComparators
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '=' && c != '<' && c != '>') continue;
    const bool before_equals = i + 1 < text.size() && text[i + 1] == '=';
    if (c == '=') {
      seen[3] = true;
      if (before_equals) seen[0] = true;
    } else if (c == '<') {
      seen[4] = true;
      if (before_equals) seen[1] = true;
    } else {
      seen[5] = true;
      if (before_equals) seen[2] = true;
    }
  }
  for (size_t k = 0; k < kComparators.size(); ++k) {
    if (seen[k]) return &kComparators[k];
  }
  return nullptr;
}

// How often each comparator occurs in a text, in the order of kComparators, each counted
// without overlaps from the left (what splitting the text at it counts).
struct ComparatorCounts {
  size_t count[6] = {0, 0, 0, 0, 0, 0};

  void add(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '=') ++count[3];
      if (c == '<') ++count[4];
      if (c == '>') ++count[5];
    }
    for (size_t k = 0; k < 3; ++k) {
      const std::string_view separator = kComparators[k].text;
      for (size_t at = text.find(separator); at != std::string_view::npos;
           at = text.find(separator, at + separator.size()))
        ++count[k];
    }
  }
  // The text is a complete constraint: the first comparator of the try order that occurs, occurs
  // once, so splitting at it gives two pieces.
  bool complete() const {
    for (const size_t n : count) {
      if (n != 0) return n == 1;
    }
    return false;
  }
  // The comparator a complete text splits at.
  std::string_view separator() const {
    size_t k = 0;
    while (k + 1 < kComparators.size() && count[k] == 0) ++k;
    return kComparators[k].text;
  }
};

// How much of a constraint's right side its text holds after the comparator: a constraint may
// break wherever white space may stand, between the comparator and the number, or between a
// sign and its number, as well.
enum class RightSide : uint8_t { Given, Missing, Sign };

bool is_sign(std::string_view text) { return text == "+" || text == "-"; }

// The right side of `line`, which holds the comparator a constraint completes with.
RightSide right_side_in(std::string_view line, const ComparatorCounts& counts) {
  // Only a line that ends in a comparator or a sign can lack it; every other line, nearly all,
  // is passed at once.
  const char last = line.back();
  if (last != '<' && last != '>' && last != '=' && last != '+' && last != '-')
    return RightSide::Given;
  const std::string_view separator = counts.separator();
  const size_t at = line.find(separator);
  if (at == std::string_view::npos) return RightSide::Given;
  const std::string_view after = trim_text(line.substr(at + separator.size()));
  if (after.empty()) return RightSide::Missing;
  return is_sign(after) ? RightSide::Sign : RightSide::Given;
}

// A right side: a decimal number, whose sign may stand apart from it ("- 1").
std::optional<double> right_side_value(std::string_view text) {
  text = trim_text(text);
  if (text.size() < 2 || (text[0] != '+' && text[0] != '-')) return parse_decimal(text);
  const std::string_view number = trim_text(text.substr(1));
  if (number.empty() || number[0] == '+' || number[0] == '-') return std::nullopt;
  const std::optional<double> value = parse_decimal(number);
  if (!value) return std::nullopt;
  return text[0] == '-' ? -*value : *value;
}

// What a line makes of a right side that is `so_far`: the rest of it, or nothing when the line
// is no part of a right side.
std::optional<RightSide> continued_right_side(RightSide so_far, std::string_view line) {
  if (so_far == RightSide::Missing) {
    if (is_sign(line)) return RightSide::Sign;
    if (right_side_value(line)) return RightSide::Given;
  } else if (line.front() != '+' && line.front() != '-' && parse_decimal(line)) {
    return RightSide::Given;
  }
  return std::nullopt;
}

// Splits at every character of `separators`, drops the empty pieces, then trims the rest.
void split_bound_line(std::string_view line, std::string_view separators,
                      std::vector<std::string_view>& out) {
  out.clear();
  size_t start = 0;
  while (true) {
    const size_t cut = line.find_first_of(separators, start);
    const size_t length = cut == std::string_view::npos ? std::string_view::npos : cut - start;
    const std::string_view piece = line.substr(start, length);
    if (!piece.empty()) out.push_back(trim_text(piece));
    if (cut == std::string_view::npos) break;
    start = cut + 1;
  }
}

// A line "name FREE": the keyword is the second of exactly two words, in any case. A name
// that merely contains the letters ("carefree", "x1free") is no keyword.
bool is_free_line(std::string_view line, std::vector<std::string_view>& words) {
  split_fields(line, words);
  return words.size() == 2 && upper_text(words[1]) == "FREE";
}

class SectionParser final : LpTextPlaces {
 public:
  explicit SectionParser(LpProblem& problem) : p_(problem) {}

  // Reads the text; stops at an END header.
  Status run(std::string_view text, std::optional<std::string_view> missing_file) {
    text = without_byte_order_mark(text);
    p_.source = text;
    LineCursor lines(text);
    std::string_view raw;
    // The first line before any header: a misspelt header, or text that is no LP model.
    std::optional<std::string_view> stray;
    while (lines.next(raw)) {
      OV_TRY(poll_.step(raw.size() + 1));
      read_to_ = static_cast<size_t>(raw.data() + raw.size() - text.data());
      std::string_view line = trim_text(raw);
      if (line.empty()) continue;
      if (line.front() == '\\') {
        comment(line);
        continue;
      }
      line = without_comment(line);
      if (line.empty()) continue;
      const std::optional<Section> header = header_of(line);
      if (empty_label_) {
        // A label with nothing after it is the zero objective when a header follows; a label
        // whose expression goes on below it stays refused.
        if (!header) return fail(unsupported_section(*empty_label_, placed_quoted(*empty_label_)));
        objective_label_seen_ = true;
        // The zero stands where the label does, for a refusal of the objective.
        body_.push_back(' ');
        pieces_.push_back(LpPiece{body_.size(), empty_label_->data()});
        body_.push_back('0');
        empty_label_.reset();
      }
      if (!header && line.back() != ':') {
        if (section_ != Section::None) {
          OV_TRY(body_line(line));
        } else if (!stray) {
          stray = line;
        }
        continue;
      }
      if (stray) return fail(text_before_section(p_, *stray));
      if (!header && opens_empty_objective(line)) {
        empty_label_ = line;
        continue;
      }
      if (!header || *header == Section::Unsupported)
        return fail(unsupported_section(line, placed_quoted(line)));
      if (*header == Section::SemiContinuous) semi_header_ = line;
      // A constraint still without its number stands on its own line, where it was complete.
      OV_TRY(room(body_, 1));
      body_.push_back(awaiting_ == RightSide::Given ? ' ' : '\n');
      OV_TRY(take_pending());
      OV_TRY(close_section());
      if (*header == Section::End) return {};
      section_ = *header;
    }
    // Text that never reaches a header is no LP model; most often it is a misspelt file name.
    if (stray) return fail(no_section(missing_file));
    if (empty_label_) return fail(unsupported_section(*empty_label_, placed_quoted(*empty_label_)));
    // A constraint cut off before its comparator is rest too: reading on without it would give
    // another model than the text's.
    OV_TRY(room(body_, 1));
    if (awaiting_ != RightSide::Given) body_.push_back('\n');
    OV_TRY(take_pending());
    if (!trim_text(body_).empty()) {
      const std::string_view body = keep_body();
      // The line feeds joining the body's lines are the reader's own.
      const char* hidden = nullptr;
      LineCursor lines(body);
      for (std::string_view line; hidden == nullptr && lines.next(line);)
        hidden = first_hidden(line);
      return fail(
          unexpected_rest(body, p_.placed(hidden != nullptr ? hidden : trim_text(body).data())));
    }
    return {};
  }

  // `error`, a refusal of the text, noting the first line read after the first header that is
  // no header only for characters in it that do not show ("{U+200B}Subject To", "Sub{U+0009}ject
  // To", "Subject{U+200B}To"): the sections the text shows are not those read, and the refusal
  // may concern another line.
  Error with_hidden_header(Error error) const {
    if (error.kind() != ErrorKind::Translation) return error;
    InterruptPoll poll{1u << 14};
    LineCursor lines(p_.source.substr(0, read_to_));
    bool after_header = false;
    for (std::string_view raw; lines.next(raw);) {
      if (Status stop = poll.step(raw.size() + 1); !stop) return std::move(stop).error();
      const std::string_view line = without_comment(trim_text(raw));
      if (line.empty() || line.front() == '\\') continue;
      if (header_of(line)) {
        after_header = true;
        continue;
      }
      if (!after_header || first_hidden(line) == nullptr || !hides_header(line)) continue;
      return Error::translation(error.text() + "; '" + quoted(line) + "' at " +
                                p_.place(first_hidden(line)) +
                                " holds an invisible character, so it is no header");
    }
    return error;
  }

 private:
  // The line up to its comment, trimmed; a line that starts a comment stays whole.
  static std::string_view without_comment(std::string_view line) {
    const size_t cut = line.find('\\');
    if (cut == 0 || cut == std::string_view::npos) return line;
    return trim_text(line.substr(0, cut));
  }

  // A line such as "obj:" where an objective may begin: a label, and nothing after its colon.
  bool opens_empty_objective(std::string_view line) const {
    return (section_ == Section::MinObjective || section_ == Section::MaxObjective) &&
           !objective_label_seen_ && line.find(':') == line.size() - 1 && trim_text(body_).empty();
  }

  // Room for `n` more bytes in `text` (`reserve_text`); a text of a megabyte or less may grow by
  // itself.
  Status room(std::string& text, size_t n) {
    if (text.size() + n <= (size_t{1} << 20)) [[likely]]
      return {};
    return reserve_text(text, n, poll_);
  }

  // Appends `text` to `to`: a line of hundreds of megabytes (one long row) is copied a megabyte
  // at a time, into room made a piece at a time, between polls.
  Status append_text(std::string& to, std::string_view text) {
    constexpr size_t kPiece = size_t{1} << 20;
    if (to.size() + text.size() <= kPiece) [[likely]] {
      to += text;
      return {};
    }
    OV_TRY(reserve_text(to, text.size(), poll_));
    for (size_t at = 0; at < text.size(); at += kPiece) {
      if (at != 0) OV_TRY(poll_.step(kPiece));
      to += text.substr(at, kPiece);
    }
    return {};
  }

  // Appends `piece`, a piece of the text, to `to`, and notes where it came from in `from`.
  Status append_piece(std::string& to, std::vector<LpPiece>& from, std::string_view piece) {
    OV_TRY(polled_reserve_more(from, 1, poll_));
    from.push_back(LpPiece{to.size(), piece.data()});
    return append_text(to, piece);
  }

  // Moves the pending constraint text, with the places of its pieces, to the end of the body.
  Status take_pending() {
    for (const LpPiece& piece : pending_pieces_)
      pieces_.push_back(LpPiece{body_.size() + piece.at, piece.source});
    pending_pieces_.clear();
    OV_TRY(append_text(body_, pending_));
    pending_.clear();
    awaiting_ = RightSide::Given;
    return {};
  }

  // The place in the text of a character of a kept body or of the text.
  TextPlace placed(const char* at) const override { return p_.placed(at); }

  TextPlace placed_quoted(std::string_view text) const { return p_.placed_quoted(text); }

  // The place of a refusal that quotes `quotes` in this order (see `quoted_place`).
  TextPlace placed_first(std::initializer_list<std::string_view> quotes,
                         const char* otherwise) const {
    return p_.placed(quoted_place(quotes, otherwise));
  }

  void comment(std::string_view line) {
    if (upper_text(line).find("PROBLEM NAME") == std::string::npos) return;
    // The second piece between colons; a comment without one names nothing.
    const size_t first = line.find(':');
    if (first == std::string_view::npos) return;
    const size_t second = line.find(':', first + 1);
    const size_t length =
        second == std::string_view::npos ? std::string_view::npos : second - first - 1;
    p_.name = std::string(trim_text(line.substr(first + 1, length)));
  }

  Status body_line(std::string_view line) {
    // Room for the separators: the bodies of long sections hold hundreds of megabytes, and a
    // string that grows by itself moves them at once.
    OV_TRY(room(body_, 2));
    OV_TRY(room(pending_, 1));
    switch (section_) {
      case Section::None:
        break;
      case Section::MinObjective:
      case Section::MaxObjective: {
        std::string_view taken = line;
        if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
          if (objective_label_seen_) return fail(multiple_objectives(p_.placed(line.data())));
          objective_label_seen_ = true;
          taken = line.substr(colon + 1);
        }
        body_.push_back(' ');
        OV_TRY(append_piece(body_, pieces_, taken));
        break;
      }
      case Section::Constraints: {
        if (awaiting_ != RightSide::Given) {
          // The comparator has come, its number not yet: a line that goes on with the right
          // side joins it; any other leaves the constraint without one on its own line, where
          // it is refused as written, and starts a constraint of its own.
          const std::optional<RightSide> next = continued_right_side(awaiting_, line);
          if (!next) {
            body_.push_back('\n');
            OV_TRY(take_pending());
            OV_TRY(room(body_, 2));
          } else {
            pending_.push_back(' ');
            OV_TRY(append_piece(pending_, pending_pieces_, line));
            awaiting_ = *next;
            if (*next == RightSide::Given) {
              OV_TRY(room(body_, 1));
              body_.push_back('\n');
              OV_TRY(take_pending());
            }
            break;
          }
        }
        // A constraint is complete once its text holds one comparator and a right side; until
        // then its lines are joined, so its name may stand on an earlier line than its
        // comparator, and its number on a later one. The counts grow line by line (the joining
        // space is part of no comparator), so a long run of lines that never complete costs no
        // rescans. The comparator a text completes with stands in its last line: the counts
        // before it had none, or the first of the try order more than once.
        if (pending_.empty()) pending_counts_ = ComparatorCounts();
        pending_counts_.add(line);
        const bool complete = pending_counts_.complete();
        const RightSide right = complete ? right_side_in(line, pending_counts_) : RightSide::Given;
        if (pending_.empty() && complete && right == RightSide::Given) {
          body_ += "\n ";
          OV_TRY(append_piece(body_, pieces_, line));
          break;
        }
        pending_.push_back(' ');
        OV_TRY(append_piece(pending_, pending_pieces_, line));
        if (complete) {
          if (right == RightSide::Given) {
            OV_TRY(room(body_, 1));
            body_.push_back('\n');
            OV_TRY(take_pending());
          } else {
            awaiting_ = right;
          }
        }
        break;
      }
      case Section::Bounds:
        body_.push_back('\n');
        OV_TRY(append_piece(body_, pieces_, line));
        break;
      case Section::Generals:
      case Section::Binaries:
        body_.push_back(' ');
        OV_TRY(append_piece(body_, pieces_, line));
        break;
      case Section::SemiContinuous:
        return fail(unsupported_section(semi_header_, placed_quoted(semi_header_)));
      case Section::End:
      case Section::Unsupported:
        break;
    }
    return {};
  }

  // Parses the collected body as the section that ends, then empties it.
  Status close_section() {
    if (section_ == Section::None || trim_text(body_).empty()) {
      body_.clear();
      pieces_.clear();
      return {};
    }
    return close_body(keep_body());
  }

  // Moves the body and its pieces to the problem, whose names, constraint names and tokens view
  // into it, and whose refusals place its characters.
  std::string_view keep_body() {
    p_.texts.push_back(std::make_unique<std::string>(std::move(body_)));
    p_.pieces.push_back(std::move(pieces_));
    body_ = std::string();
    pieces_ = std::vector<LpPiece>();
    return *p_.texts.back();
  }

  Status close_body(std::string_view body) {
    switch (section_) {
      case Section::MinObjective:
      case Section::MaxObjective:
        return objective(body);
      case Section::Constraints:
        return constraints(body);
      case Section::Bounds:
        return bounds(body);
      case Section::Generals:
        return names(body, LpProblem::kInteger);
      case Section::Binaries:
        return names(body, LpProblem::kBinary);
      default:
        return {};
    }
  }

  Status objective(std::string_view body) {
    if (objective_parsed_) return fail(multiple_objectives(p_.placed(trim_text(body).data())));
    p_.sense = section_ == Section::MaxObjective ? Sense::Max : Sense::Min;
    const size_t begin = p_.tokens.size();
    OV_TRY(tokenize_lp_into(body, p_.tokens, nullptr, this));
    OV_TRY(intern_tokens(begin));
    p_.objective_begin = static_cast<uint32_t>(begin);
    p_.objective_end = static_cast<uint32_t>(p_.tokens.size());
    objective_parsed_ = true;
    return {};
  }

  Status constraints(std::string_view body) {
    const size_t first_token = p_.tokens.size();
    OV_TRY(constraint_lines(body));
    OV_TRY(intern_tokens(first_token));
    return {};
  }

  // Interns the names of the tokens from `begin` on, loading the slots of later names ahead:
  // a large model's terms meet their variables in any order, and the misses then overlap.
  Status intern_tokens(size_t begin) {
    constexpr size_t kAhead = 8;
    std::vector<LpToken>& tokens = p_.tokens;
    std::vector<uint32_t>& at = identifiers_;
    at.clear();
    for (size_t k = begin; k < tokens.size(); ++k) {
      OV_TRY(poll_.step());
      if (tokens[k].kind == LpTokenKind::Identifier) at.push_back(static_cast<uint32_t>(k));
    }
    for (size_t k = 0; k < at.size(); ++k) {
      OV_TRY(poll_.step(16));
      if (k + kAhead < at.size()) p_.names.prefetch(tokens[at[k + kAhead]].name);
      LpToken& token = tokens[at[k]];
      token.name_id = OV_TRY(p_.names.intern(token.name));
    }
    return {};
  }

  Status constraint_lines(std::string_view body) {
    LineCursor pieces(body);
    std::string_view piece;
    while (pieces.next(piece)) {
      OV_TRY(poll_.step(piece.size() + 1));
      const std::string_view line = trim_text(piece);
      if (line.empty()) continue;
      LpConstraintDef def;
      std::string_view rest = line;
      if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
        def.name = trim_text(line.substr(0, colon));
        // HiGHS refuses such a line, and the writer could not give the name back.
        if (const char* control = first_control_character(*def.name))
          return fail(invalid_constraint_name(*def.name, placed(control)));
        rest = trim_text(line.substr(colon + 1));
      }
      const ComparatorText* comparator = first_comparator(rest);
      if (comparator == nullptr) return fail(no_comparator(line, placed_quoted(line)));
      def.comparator = comparator->comparator;
      const size_t at = rest.find(comparator->text);
      const size_t length = comparator->text.size();
      def.lhs_begin = static_cast<uint32_t>(p_.tokens.size());
      OV_TRY(tokenize_lp_into(rest.substr(0, at), p_.tokens, nullptr, this));
      def.lhs_end = static_cast<uint32_t>(p_.tokens.size());
      const std::string_view value = rest.substr(at + length);
      const std::optional<double> rhs = right_side_value(value);
      if (!rhs) return fail(invalid_rhs(value, line, placed_first({value, line}, line.data())));
      def.rhs = *rhs;
      OV_TRY(polled_reserve_more(p_.constraints, 1, poll_));
      p_.constraints.push_back(def);
    }
    return {};
  }

  Result<LpBound*> bound_entry(std::string_view name) {
    const uint32_t id = OV_TRY(p_.names.intern(name));
    if (id >= p_.bounds.size()) {
      OV_TRY(polled_resize(p_.bounds, p_.names.size(), poll_));
      OV_TRY(polled_resize(p_.marks, p_.names.size(), poll_));
    }
    if (!(p_.marks[id] & LpProblem::kBounded)) {
      p_.marks[id] |= LpProblem::kBounded;
      p_.bounds[id] = LpBound{};
    }
    return &p_.bounds[id];
  }

  // A bound value: a number, or an infinity pointing the side's way, which leaves it unbounded.
  // NaN and an infinity pointing the other way bound nothing and are refused, with the value's
  // place.
  Result<Bound> bound_value(std::string_view text, bool lower, std::string_view line) const {
    const std::optional<double> value = parse_decimal(text);
    if (!value || std::isnan(*value))
      return fail(invalid_bound_value(text, line, placed_first({text, line}, text.data())));
    if (std::isinf(*value)) {
      if ((*value < 0) != lower)
        return fail(invalid_bound_value(text, line, placed_first({text, line}, text.data())));
      return Bound::unbounded();
    }
    return Bound::finite(*value);
  }

  // The value of a two-part bound "name <op> value". One written value first ("8 <= x") is
  // refused with the line as it should read.
  Result<Bound> second_part(std::span<const std::string_view> parts, bool lower,
                            std::string_view op, std::string_view line) const {
    Result<Bound> value = bound_value(parts[1], lower, line);
    if (!value && !parse_decimal(parts[1]) && parse_decimal(parts[0]))
      return fail(value_first(parts[0], op, parts[1], line,
                              placed_first({line, parts[1], parts[0]}, line.data())));
    return value;
  }

  Status bounds(std::string_view body) {
    LineCursor pieces(body);
    std::string_view piece;
    std::vector<std::string_view> parts;
    while (pieces.next(piece)) {
      OV_TRY(poll_.step(piece.size() + 1));
      const std::string_view line = trim_text(piece);
      if (line.empty()) continue;
      // Each side keeps where it was set, for a refusal of the bound.
      if (is_free_line(line, parts)) {
        *OV_TRY(bound_entry(parts.front())) =
            LpBound{Bound::unbounded(), Bound::unbounded(), line.data(), line.data()};
      } else if (line.find("<=") != std::string_view::npos) {
        split_bound_line(line, "<=", parts);
        if (parts.size() == 2) {
          const Bound upper = OV_TRY(second_part(parts, false, "<=", line));
          LpBound& entry = *OV_TRY(bound_entry(parts[0]));
          entry.upper = upper;
          entry.upper_at = parts[1].data();
        } else if (parts.size() == 3) {
          const Bound lower = OV_TRY(bound_value(parts[0], true, line));
          const Bound upper = OV_TRY(bound_value(parts[2], false, line));
          *OV_TRY(bound_entry(parts[1])) = LpBound{lower, upper, parts[0].data(), parts[2].data()};
        } else {
          return fail(bound_parts(parts.size(), true, line, placed_quoted(line)));
        }
      } else if (line.find(">=") != std::string_view::npos) {
        split_bound_line(line, ">=", parts);
        if (parts.size() != 2)
          return fail(bound_parts(parts.size(), false, line, placed_quoted(line)));
        const Bound lower = OV_TRY(second_part(parts, true, ">=", line));
        LpBound& entry = *OV_TRY(bound_entry(parts[0]));
        entry.lower = lower;
        entry.lower_at = parts[1].data();
      } else if (line.find('=') != std::string_view::npos) {
        // No "<=" or ">=": a "<" or ">" apart from its "=" ("x < = 4", "x <{U+0009}= 4") would
        // end up in the name or the value. Refused as a constraint refuses it.
        if (const size_t stray = line.find_first_of("<>"); stray != std::string_view::npos)
          return fail(lp_unexpected_character(line, stray, this));
        split_bound_line(line, "=", parts);
        if (parts.size() != 2)
          return fail(bound_parts(parts.size(), false, line, placed_quoted(line)));
        const Bound lower = OV_TRY(second_part(parts, true, "=", line));
        const Bound upper = OV_TRY(bound_value(parts[1], false, line));
        *OV_TRY(bound_entry(parts[0])) = LpBound{lower, upper, parts[1].data(), parts[1].data()};
      } else {
        return fail(unexpected_bounds_entry(line, placed_quoted(line)));
      }
    }
    return {};
  }

  Status names(std::string_view body, uint8_t mark) {
    std::vector<std::string_view> words;
    split_fields(body, words);
    for (const std::string_view word : words) {
      OV_TRY(poll_.step(word.size() + 1));
      const uint32_t id = OV_TRY(p_.names.intern(word));
      if (id >= p_.marks.size()) OV_TRY(polled_resize(p_.marks, p_.names.size(), poll_));
      p_.marks[id] |= mark;
    }
    return {};
  }

  LpProblem& p_;
  // Every loop steps it by the bytes or lines it handles.
  InterruptPoll poll_{1u << 14};
  Section section_ = Section::None;
  std::string body_;
  std::string pending_;
  // The pieces of `body_` and `pending_`, which place the characters their refusals quote.
  std::vector<LpPiece> pieces_;
  std::vector<LpPiece> pending_pieces_;
  // An objective label with nothing after its colon, until the next line decides.
  std::optional<std::string_view> empty_label_;
  ComparatorCounts pending_counts_;
  // Of the pending text: Missing or Sign once it holds its comparator but not yet its number.
  RightSide awaiting_ = RightSide::Given;
  std::vector<uint32_t> identifiers_;
  bool objective_parsed_ = false;
  bool objective_label_seen_ = false;
  std::string_view semi_header_;  // as written, for the refusal of the section's first line
  size_t read_to_ = 0;            // the end of the last line read, in the text
};

}  // namespace

bool is_lp_header_line(std::string_view line) { return header_of(line).has_value(); }

const char* LpProblem::in_source(const char* at) const {
  if (within(at, source)) return at;
  for (size_t k = 0; k < texts.size(); ++k) {
    const std::string& text = *texts[k];
    if (!within(at, text)) continue;
    const size_t offset = static_cast<size_t>(at - text.data());
    const std::vector<LpPiece>& list = pieces[k];
    const auto after = std::upper_bound(list.begin(), list.end(), offset,
                                        [](size_t o, const LpPiece& p) { return o < p.at; });
    if (after == list.begin()) return nullptr;
    const LpPiece& piece = *std::prev(after);
    return piece.source + (offset - piece.at);
  }
  return nullptr;
}

std::string LpProblem::place(const char* at) const {
  const char* found = in_source(at);
  return found == nullptr ? std::string() : text_place(source, found);
}

TextPlace LpProblem::placed(const char* at) const {
  const char* found = in_source(at);
  if (found == nullptr) return {};
  // The line as read ends at its comment.
  std::string_view line = line_around(source, found);
  const size_t comment = line.find('\\');
  if (comment != std::string_view::npos && line.data() + comment > found)
    line = line.substr(0, comment);
  return place_in_line(", LP text at " + text_place(source, found), source, line, found);
}

TextPlace LpProblem::placed_quoted(std::string_view text) const {
  return placed(quoted_place({text}, text.data()));
}

Result<LpProblem> parse_lp_sections(std::string_view text,
                                    std::optional<std::string_view> missing_file) {
  LpProblem problem;
  // Terms of written models take some eight bytes a token; growth covers denser texts.
  problem.tokens.reserve(text.size() / 8 + 16);
  SectionParser parser(problem);
  if (Status ran = parser.run(text, missing_file); !ran)
    return fail(parser.with_hidden_header(std::move(ran).error()));
  problem.marks.resize(problem.names.size(), 0);
  return problem;
}

}  // namespace ov
