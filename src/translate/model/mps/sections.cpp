// The MPS scanner: header recognition and the data lines of each section.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "base/interrupt.hpp"
#include "core/utils/polled_copy.hpp"
#include "core/utils/unicode.hpp"
#include "translate/model/decimal.hpp"
#include "translate/model/mps/reader.hpp"
#include "translate/model/mps/section_words.hpp"
#include "translate/model/text_quote.hpp"
#include "translate/model/text_scan.hpp"

namespace ov {
namespace {

enum class Section : uint8_t {
  None,
  Name,
  ObjSense,
  Rows,
  Columns,
  Rhs,
  Bounds,
  QuadObj,
  QcMatrix,
  EndData
};

enum class BoundType : uint8_t { LO, UP, FX, FR, BV, LI, UI, MI, PL };

constexpr std::array<std::string_view, 9> kBoundCodes{"LO", "UP", "FX", "FR", "BV",
                                                      "LI", "UI", "MI", "PL"};

// The refusals quote the text as `quoted` does, followed by the place of the quote and the note
// on its line; `text` is the MPS text the quote is a piece of.
[[gnu::cold, gnu::noinline]] Error with_line(std::string_view message, std::string_view quote,
                                             std::string_view text) {
  const TextPlace at = placed_quoted(text, quote);
  return Error::translation(at.ended(std::string(message) + quoted(quote) + at.where));
}
[[gnu::cold, gnu::noinline]] Error invalid_row_type(std::string_view character,
                                                    std::string_view text) {
  const TextPlace at = placed_quoted(text, character);
  return Error::translation(at.ended("Invalid row type '" + quoted(character) + "'" + at.where));
}
[[gnu::cold, gnu::noinline]] Error missing_bound_value(std::string_view code, std::string_view line,
                                                       std::string_view text) {
  const TextPlace at = placed_quoted(text, line);
  return Error::translation(
      at.ended("Missing value for " + quoted(code) + " bound: " + quoted(line) + at.where));
}
[[gnu::cold, gnu::noinline]] Error qcmatrix_without_row(std::string_view header,
                                                        std::string_view text) {
  const TextPlace at = placed_quoted(text, header);
  return Error::translation(at.ended("QCMATRIX section requires constraint name" + at.where));
}
// A refusal at `at`, a position in `text`.
[[gnu::cold, gnu::noinline]] Error at_text(std::string_view text, const char* at,
                                           std::string_view cause) {
  return Error::translation(
      placed_at(text, at).ended("MPS text at " + text_place(text, at) + ": " + std::string(cause)));
}

// A refusal that quotes `quote`, a piece of `text`, first: placed where the quote starts, or at
// its first character that does not show.
[[gnu::cold, gnu::noinline]] Error at_quote(std::string_view text, std::string_view quote,
                                            std::string_view cause) {
  return at_text(text, quoted_place({quote}, quote.data()), cause);
}

// A line of `text` that its section does not read.
[[gnu::cold, gnu::noinline]] Error unread_line(std::string_view text, std::string_view line,
                                               std::string_view reason, bool indented_header) {
  return at_quote(text, line,
                  "'" + quoted(line) + "' is no data line: " + std::string(reason) +
                      (indented_header ? ", and a header starts in column 1" : ""));
}

// What a data line of each section holds, for the refusals of lines that hold something else.
std::string_view line_shape(Section section) {
  switch (section) {
    case Section::ObjSense:
      return "an OBJSENSE line holds a sense word, MAX or MIN";
    case Section::Rows:
      return "a ROWS line holds a row type and a row name";
    case Section::Columns:
      return "a COLUMNS line holds a column and one or two pairs of row and value";
    case Section::Rhs:
      return "an RHS line holds a set name and one or two pairs of row and value";
    case Section::Bounds:
      return "a BOUNDS line holds a bound type, a set name, a column and a value if its type "
             "takes one";
    case Section::QuadObj:
      return "a QUADOBJ line holds two columns and a value";
    case Section::QcMatrix:
      return "a QCMATRIX line holds two columns and a value";
    case Section::None:
      return "no section has begun";
    default:
      return {};
  }
}

// The start of the refusal of a line that its section cannot read, as the section words it.
std::string_view line_refusal(Section section) {
  switch (section) {
    case Section::ObjSense:
      return "Unexpected sense: ";
    case Section::Rows:
      return "Invalid ROWS line: ";
    case Section::Columns:
      return "Invalid COLUMNS line: ";
    case Section::Rhs:
      return "Invalid RHS line: ";
    case Section::Bounds:
      return "Invalid BOUNDS line: ";
    case Section::QuadObj:
    case Section::QcMatrix:
      return "Invalid quadratic line (expected 3 parts): ";
    default:
      return "Unexpected content before first section: ";
  }
}

// Why a line that opens a section this reader does not read is refused.
std::string unread_section(std::string_view word) {
  return "it opens the " + std::string(word) + " section, which is not supported";
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// The header a line starting in column 1 is, by its fields: NAME, OBJSENSE and QCMATRIX as the
// first word (a field of the header may follow), the others as the whole line. Words compare
// upper-cased (full Unicode upper-casing).
std::optional<Section> header_of(std::span<const std::string_view> fields) {
  const std::string_view word = fields.front();
  const auto classify = [&](std::string_view upper) -> std::optional<Section> {
    if (upper == "NAME") return Section::Name;
    if (upper == "OBJSENSE") return Section::ObjSense;
    if (upper == "QCMATRIX") return Section::QcMatrix;
    if (fields.size() != 1) return std::nullopt;
    if (upper == "ROWS") return Section::Rows;
    if (upper == "COLUMNS") return Section::Columns;
    if (upper == "RHS") return Section::Rhs;
    if (upper == "BOUND" || upper == "BOUNDS") return Section::Bounds;
    if (upper == "QUADOBJ") return Section::QuadObj;
    if (upper == "ENDATA") return Section::EndData;
    return std::nullopt;
  };
  if (is_ascii(word)) {
    char buffer[8];
    if (word.size() > sizeof buffer) return std::nullopt;
    for (size_t i = 0; i < word.size(); ++i) buffer[i] = ascii_upper(word[i]);
    return classify(std::string_view(buffer, word.size()));
  }
  // Every character upper-cases to one byte or more: a word of more than eight characters
  // gives more than the eight bytes of the longest keyword.
  size_t cut = 0;
  size_t characters = 0;
  while (cut < word.size() && characters <= 8) {
    cut += first_char(word.substr(cut)).size();
    ++characters;
  }
  if (characters > 8) return std::nullopt;
  return classify(upper_text(word));
}

std::optional<MpsRowType> row_type_of(char c) {
  switch (c) {
    case 'N':
    case 'n':
      return MpsRowType::N;
    case 'L':
    case 'l':
      return MpsRowType::L;
    case 'G':
    case 'g':
      return MpsRowType::G;
    case 'E':
    case 'e':
      return MpsRowType::E;
    default:
      return std::nullopt;
  }
}

std::optional<Sense> sense_word(std::string_view upper) {
  if (upper == "MAX" || upper == "MAXIMIZE") return Sense::Max;
  if (upper == "MIN" || upper == "MINIMIZE") return Sense::Min;
  return std::nullopt;
}

class Scanner {
 public:
  explicit Scanner(MpsProblem& problem) : p_(problem) {}

  Status run(std::string_view text) {
    text = without_byte_order_mark(text);
    text_ = text;
    LineCursor lines(text);
    std::string_view raw;
    while (lines.next(raw)) {
      OV_TRY(poll_.step(raw.size() + 1));
      const std::string_view line = trim_text(raw);
      if (line.empty() || line.front() == '*') continue;
      split_fields(line, fields_);
      // ENDATA ends the text: a line after it, a header too, would open or extend a section
      // the text has closed.
      if (section_ == Section::EndData) return fail(after_end(line));
      // A header starts in column 1; data lines are indented, so a column or row whose name is
      // a keyword ("name", "objsense_x") is data.
      const bool indented = line.data() != raw.data();
      if (!indented) {
        if (const std::optional<Section> header = header_of(fields_)) {
          OV_TRY(on_header(*header));
          continue;
        }
      }
      if (!takes_data()) {
        // Where no data line can stand, an indented OBJSENSE is plainly that header (files
        // indent it as they indent its sense line); any other line is refused, never dropped.
        if (indented && is_objsense_line()) {
          OV_TRY(on_header(Section::ObjSense));
          continue;
        }
        return fail(not_read(raw, line));
      }
      if (Status read = on_data(line); !read) {
        if (read.error().kind() != ErrorKind::Translation) return read;
        // A header written indented reads as a data line; where it cannot be one, say so.
        if (indented && header_of(fields_).has_value())
          return fail(unread_line(text_, line, line_shape(section_), true));
        // A section this reader does not read opens with a word in column 1 that reads as no
        // data line: the section is named, not the line's shape.
        if (!indented && mps_words::unread_section_word(fields_.front()))
          return fail(unread_section_line(line));
        return read;
      }
    }
    return {};
  }

 private:
  Status on_header(Section header) {
    switch (header) {
      case Section::Name:
        if (fields_.size() > 1) p_.name = std::string(fields_[1]);
        break;
      case Section::ObjSense:
        // The rest of the header line reads as a sense data line would (any letter case, any
        // other text refused), and then this section reads no data line; each OBJSENSE header
        // decides that anew.
        sense_given_ = false;
        if (fields_.size() > 1) {
          const std::string_view rest(
              fields_[1].data(), fields_.back().data() + fields_.back().size() - fields_[1].data());
          const std::optional<Sense> sense = sense_word(upper_text(rest));
          if (!sense) return fail(with_line("Unexpected sense: ", rest, text_));
          p_.sense = *sense;
          sense_given_ = true;
        }
        break;
      case Section::QcMatrix:
        if (fields_.size() < 2) return fail(qcmatrix_without_row(fields_.front(), text_));
        qc_row_ = OV_TRY(p_.rows.intern(fields_[1]));
        qc_headers_.push_back(fields_[1]);
        break;
      default:
        break;
    }
    section_ = header;
    return {};
  }

  // Whether the current section reads data lines: NAME and ENDATA read none, and OBJSENSE none
  // once its header line gave the sense.
  bool takes_data() const {
    switch (section_) {
      case Section::None:
      case Section::Name:
      case Section::EndData:
        return false;
      case Section::ObjSense:
        return !sense_given_;
      default:
        return true;
    }
  }

  // The error for a line of text where no data line can stand.
  [[gnu::cold, gnu::noinline]] Error not_read(std::string_view raw, std::string_view line) const {
    const bool indented = line.data() != raw.data();
    const std::optional<std::string_view> unread =
        indented ? std::nullopt : mps_words::unread_section_word(fields_.front());
    std::string reason;
    switch (section_) {
      case Section::Name:
        reason = "the NAME section takes none";
        break;
      case Section::ObjSense:
        reason = "the OBJSENSE header line gave the sense";
        break;
      default:
        if (indented && header_of(fields_).has_value())
          return unread_line(text_, line, line_shape(section_), true);
        if (unread) return unread_section_line(line);
        return with_line("Unexpected content before first section: ", line, text_);
    }
    if (unread) reason = unread_section(*unread);
    return unread_line(text_, line, reason, indented && header_of(fields_).has_value());
  }

  // A line in column 1 that opens a section this reader does not read, refused with the words of
  // a line its section cannot read, its place and the section.
  [[gnu::cold, gnu::noinline]] Error unread_section_line(std::string_view line) const {
    const TextPlace at = placed_quoted(text_, line);
    return Error::translation(
        at.ended(std::string(line_refusal(section_)) + quoted(line) + at.where + ": " +
                 unread_section(*mps_words::unread_section_word(fields_.front()))));
  }

  // A line after ENDATA: data lines keep the words every line no section reads gets.
  [[gnu::cold, gnu::noinline]] Error after_end(std::string_view line) const {
    const bool header = header_of(fields_).has_value() || is_objsense_line();
    if (!header) return unread_line(text_, line, "none follows ENDATA", false);
    return at_quote(text_, line, "'" + quoted(line) + "' opens no section: none follows ENDATA");
  }

  // A field beyond what the section's lines hold.
  [[gnu::cold, gnu::noinline]] Error unread_field(std::string_view field) const {
    return at_quote(
        text_, field,
        "field '" + quoted(field) + "' is not read: " + std::string(line_shape(section_)));
  }

  // The row of a last pair that has no value.
  [[gnu::cold, gnu::noinline]] Error row_without_value(std::string_view row) const {
    return at_quote(text_, row,
                    "row '" + quoted(row) + "' has no value: " + std::string(line_shape(section_)));
  }

  // OBJSENSE alone, or with a sense word after it.
  bool is_objsense_line() const {
    if (header_of(fields_) != Section::ObjSense) return false;
    return fields_.size() == 1 ||
           (fields_.size() == 2 && sense_word(upper_text(fields_[1])).has_value());
  }

  // A data line of a section that takes data lines (see `takes_data`).
  Status on_data(std::string_view line) {
    switch (section_) {
      case Section::ObjSense: {
        const std::optional<Sense> sense = sense_word(upper_text(line));
        if (!sense) return fail(with_line("Unexpected sense: ", line, text_));
        p_.sense = *sense;
        return {};
      }
      case Section::Rows:
        return row(line);
      case Section::Columns:
        return column(line);
      case Section::Rhs:
        return rhs(line);
      case Section::Bounds:
        return bound(line);
      case Section::QuadObj:
        OV_TRY(polled_reserve_more(p_.objective_quadratic, 1, poll_));
        OV_TRY(parse_mps_quadratic_line(line, p_.objective_quadratic, true, text_));
        if (fields_.size() > 3) return fail(unread_field(fields_[3]));
        return {};
      case Section::QcMatrix: {
        quad_.clear();
        OV_TRY(parse_mps_quadratic_line(line, quad_, false, text_));
        if (fields_.size() > 3) return fail(unread_field(fields_[3]));
        OV_TRY(polled_reserve_more(p_.constraint_quadratic, 1, poll_));
        p_.constraint_quadratic.push_back({qc_row_, quad_.front()});
        return {};
      }
      case Section::None:
      case Section::Name:
      case Section::EndData:
        break;
    }
    return {};
  }

  // The lists by row and by column grow a name at a time to hundreds of megabytes: they move to
  // more room between polls.
  Result<uint32_t> row_id(std::string_view name) {
    const uint32_t id = OV_TRY(p_.rows.intern(name));
    if (id >= p_.row_type.size()) {
      OV_TRY(polled_resize(p_.row_type, p_.rows.size(), poll_));
      OV_TRY(polled_resize(p_.rhs, p_.rows.size(), poll_));
    }
    return id;
  }

  Result<uint32_t> column_id(std::string_view name) {
    const uint32_t id = OV_TRY(p_.columns.intern(name));
    if (id >= p_.marks.size()) {
      OV_TRY(polled_resize(p_.marks, p_.columns.size(), poll_));
      OV_TRY(polled_resize(p_.bounds, p_.columns.size(), poll_));
      OV_TRY(polled_resize(p_.bound_places, p_.columns.size(), poll_));
    }
    return id;
  }

  Status row(std::string_view line) {
    if (fields_.size() < 2) return fail(with_line("Invalid ROWS line: ", line, text_));
    const std::optional<MpsRowType> type = row_type_of(fields_[0].front());
    if (!type) return fail(invalid_row_type(first_char(fields_[0]), text_));
    // A right side written here, in the wrong section, would be lost.
    if (fields_.size() > 2) return fail(unread_field(fields_[2]));
    const uint32_t id = OV_TRY(row_id(fields_[1]));
    if (!p_.row_type[id]) p_.declared.push_back(id);
    p_.row_type[id] = *type;
    return {};
  }

  Status column(std::string_view line) {
    if (fields_.size() < 3) return fail(with_line("Invalid COLUMNS line: ", line, text_));
    // A marker line by its form: a row named BOOKMARKER or a column MARKER is data.
    if (fields_[1] == "'MARKER'") {
      if (fields_[2] == "'INTORG'") {
        integer_block_ = true;
        return {};
      }
      if (fields_[2] == "'INTEND'") {
        integer_block_ = false;
        return {};
      }
    }
    const uint32_t column = OV_TRY(column_id(fields_[0]));
    p_.marks[column] |= MpsProblem::kInColumns;
    if (integer_block_) p_.marks[column] |= MpsProblem::kMarked | MpsProblem::kInteger;
    for (size_t k = 1; k + 1 < fields_.size() && k <= 3; k += 2) {
      const std::optional<double> value = parse_decimal(fields_[k + 1]);
      if (!value) return fail(invalid_coefficient(fields_[k + 1], line));
      // The row is interned at the end, all rows at once (see `intern_rows`).
      OV_TRY(polled_reserve_more(p_.entries, 1, poll_));
      p_.entries.push_back({column, 0, *value, fields_[k]});
    }
    return check_pairs();
  }

  // "Invalid coefficient: {field}" of a COLUMNS line, noting a marker line that a character that
  // does not show makes data, in a field ("'{U+200B}MARKER'"), as a field of its own or parting
  // one: a field of the marker is then the value refused. That note names the character, so the
  // note on the line's first such character is left out when it names the same.
  [[gnu::cold, gnu::noinline]] Error invalid_coefficient(std::string_view field,
                                                         std::string_view line) const {
    const TextPlace at = placed_quoted(text_, field);
    std::string message = "Invalid coefficient: " + quoted(field) + at.where;
    const char* hidden = hidden_in_marker(line);
    if (hidden == nullptr) return Error::translation(at.ended(std::move(message)));
    const auto holder = std::find_if(fields_.begin(), fields_.end(), [&](std::string_view f) {
      return hidden >= f.data() && hidden < f.data() + f.size();
    });
    const std::string place = text_place(text_, hidden);
    if (holder != fields_.end()) {
      message += "; the field " + quoted(*holder) + " at " + place +
                 " holds an invisible character, so the line is no marker line";
    } else {
      message += "; the line holds '" +
                 quoted(first_char(line.substr(static_cast<size_t>(hidden - line.data())))) +
                 "' at " + place + ", so it is no marker line";
    }
    if (first_hidden(line_around(text_, hidden)) == hidden) return Error::translation(message);
    return Error::translation(at.ended(std::move(message)));
  }

  // The character that does not show without which `line`, a COLUMNS line, reads as a marker
  // line: the first such character that is no white space, where the line without all of them
  // (`shown_text`) reads as one, else the first of all, where the line without it does; null
  // where neither does.
  static const char* hidden_in_marker(std::string_view line) {
    const auto is_marker = [](std::string_view text) {
      std::vector<std::string_view> fields;
      split_fields(text, fields);
      return fields.size() >= 3 && fields[1] == "'MARKER'" &&
             (fields[2] == "'INTORG'" || fields[2] == "'INTEND'");
    };
    const char* first = first_hidden(line);
    if (first == nullptr) return nullptr;
    if (is_marker(shown_text(line))) {
      for (const char* h = first; h != nullptr;) {
        const std::string_view rest = line.substr(static_cast<size_t>(h - line.data()));
        size_t length = 0;
        if (!is_white_space(decode_utf8(rest, length))) return h;
        h = first_hidden(rest.substr(length));
      }
    }
    const size_t cut = static_cast<size_t>(first - line.data());
    std::string without(line.substr(0, cut));
    without += line.substr(cut + first_char(line.substr(cut)).size());
    return is_marker(without) ? first : nullptr;
  }

  // A COLUMNS or RHS line holds one or two pairs after its first field: a row without its value
  // would lose its coefficient, a further field its meaning.
  Status check_pairs() const {
    if (fields_.size() == 3 || fields_.size() == 5) [[likely]]
      return {};
    if (fields_.size() == 4) return fail(row_without_value(fields_[3]));
    return fail(unread_field(fields_[5]));
  }

  Status rhs(std::string_view line) {
    if (fields_.size() < 3) return fail(with_line("Invalid RHS line: ", line, text_));
    for (size_t k = 1; k + 1 < fields_.size() && k <= 3; k += 2) {
      const std::optional<double> value = parse_decimal(fields_[k + 1]);
      if (!value) return fail(with_line("Invalid RHS value: ", fields_[k + 1], text_));
      OV_TRY(polled_reserve_more(rhs_, 1, poll_));
      rhs_.push_back({fields_[k], *value});
    }
    return check_pairs();
  }

  // A bound's value: a number, or an infinity pointing the side's way, which leaves the side
  // unbounded. NaN and an infinity pointing the other way bound nothing and are refused.
  Result<Bound> side(std::optional<double> value, bool lower, std::string_view field) const {
    if (std::isnan(*value)) return fail(with_line("Invalid bound value: ", field, text_));
    if (std::isinf(*value)) {
      if ((*value < 0) != lower) return fail(with_line("Invalid bound value: ", field, text_));
      return Bound::unbounded();
    }
    return Bound::finite(*value);
  }

  Status bound(std::string_view line) {
    if (fields_.size() < 3) return fail(with_line("Invalid BOUNDS line: ", line, text_));
    const std::string code = upper_text(fields_[0]);
    size_t type_index = 0;
    while (type_index < kBoundCodes.size() && kBoundCodes[type_index] != code) ++type_index;
    if (type_index == kBoundCodes.size())
      return fail(with_line("Invalid bound type: ", fields_[0], text_));
    const auto type = static_cast<BoundType>(type_index);
    std::optional<double> value;
    if (fields_.size() > 3) {
      value = parse_decimal(fields_[3]);
      if (!value) return fail(with_line("Invalid bound value: ", fields_[3], text_));
      if (fields_.size() > 4) return fail(unread_field(fields_[4]));
    }
    const uint32_t column = OV_TRY(column_id(fields_[2]));
    if (!(p_.marks[column] & MpsProblem::kBounded)) {
      p_.marks[column] |= MpsProblem::kBounded;
      p_.bounds[column] = Bounds{Bound::finite(0.0), Bound::unbounded()};
      p_.bound_places[column] = {};
    }
    Bounds& entry = p_.bounds[column];
    MpsProblem::BoundPlaces& places = p_.bound_places[column];
    const bool needs_value = type == BoundType::LO || type == BoundType::UP ||
                             type == BoundType::FX || type == BoundType::LI ||
                             type == BoundType::UI;
    if (needs_value && !value) return fail(missing_bound_value(code, line, text_));
    const std::string_view field = needs_value ? fields_[3] : std::string_view();
    // What set a side: its value, or the line of a type that takes none.
    const char* at = needs_value ? field.data() : fields_[0].data();
    switch (type) {
      case BoundType::LO:
        entry.lower = OV_TRY(side(value, true, field));
        places.lower = at;
        break;
      case BoundType::UP:
        entry.upper = OV_TRY(side(value, false, field));
        places.upper = at;
        break;
      case BoundType::FX: {
        const Bound lower = OV_TRY(side(value, true, field));
        const Bound upper = OV_TRY(side(value, false, field));
        entry = Bounds{lower, upper};
        places = {at, at};
        break;
      }
      case BoundType::FR:
        entry = Bounds{Bound::unbounded(), Bound::unbounded()};
        places = {at, at};
        break;
      case BoundType::MI:
        entry.lower = Bound::unbounded();
        places.lower = at;
        break;
      case BoundType::PL:
        entry.upper = Bound::unbounded();
        places.upper = at;
        break;
      case BoundType::BV:
        entry = Bounds{Bound::finite(0.0), Bound::finite(1.0)};
        places = {at, at};
        p_.marks[column] |= MpsProblem::kBinary;
        break;
      case BoundType::LI:
        entry.lower = OV_TRY(side(value, true, field));
        places.lower = at;
        p_.marks[column] |= MpsProblem::kInteger;
        break;
      case BoundType::UI:
        entry.upper = OV_TRY(side(value, false, field));
        places.upper = at;
        p_.marks[column] |= MpsProblem::kInteger;
        break;
    }
    return {};
  }

  // Interns the rows of the COLUMNS pairs and applies the RHS values in text order, loading
  // the slots of later rows ahead: the pairs meet the rows in any order, and the cache misses
  // then overlap. Row ids only number the rows, so interning them late changes no result.
  Status intern_rows() {
    constexpr size_t kAhead = 8;
    auto& entries = p_.entries;
    for (size_t k = 0; k < entries.size(); ++k) {
      OV_TRY(poll_.step(16));
      if (k + kAhead < entries.size()) p_.rows.prefetch(entries[k + kAhead].row_name);
      entries[k].row = OV_TRY(row_id(entries[k].row_name));
    }
    for (size_t k = 0; k < rhs_.size(); ++k) {
      OV_TRY(poll_.step(16));
      if (k + kAhead < rhs_.size()) p_.rows.prefetch(rhs_[k + kAhead].first);
      const uint32_t id = OV_TRY(row_id(rhs_[k].first));
      p_.rhs[id] = rhs_[k].second;
      if (!p_.row_type[id] && !undeclared_rhs_) undeclared_rhs_ = rhs_[k].first;
    }
    return {};
  }

  // Lines that name what the text never gives: an RHS value of a row that ROWS never declares, a
  // QCMATRIX block of such a row or of the objective row, and a bound of a column without a
  // COLUMNS line. Each would be dropped whole, so the first of them in the text is refused.
  Status check_references() {
    p_.row_type.resize(p_.rows.size());
    std::optional<std::string_view> first;
    std::string cause;
    // What the first names, undeclared: a row, a column, or neither (the objective row).
    enum class Names : uint8_t { Row, Column, Neither } names = Names::Neither;
    const auto offer = [&](std::string_view at, Names kind, auto&& describe) {
      if (!first || at.data() < first->data()) {
        first = at;
        names = kind;
        cause = describe();
      }
    };
    if (undeclared_rhs_) {
      offer(*undeclared_rhs_, Names::Row,
            [&] { return "RHS value for undeclared row '" + quoted(*undeclared_rhs_) + "'"; });
    }
    std::optional<uint32_t> objective_row;
    for (const uint32_t row : p_.declared) {
      if (p_.row_type[row] == MpsRowType::N) {
        objective_row = row;
        break;
      }
    }
    for (const std::string_view row : qc_headers_) {
      const uint32_t id = *p_.rows.find(row);
      if (!p_.row_type[id]) {
        offer(row, Names::Row,
              [&] { return "QCMATRIX block for undeclared row '" + quoted(row) + "'"; });
        break;
      }
      if (id == objective_row) {
        offer(row, Names::Neither, [&] {
          return "QCMATRIX block for the objective row '" + quoted(row) +
                 "', whose quadratic terms QUADOBJ gives";
        });
        break;
      }
    }
    // Column ids follow the first mention, and a column without COLUMNS line is first met in
    // BOUNDS: the lowest id is the first line.
    for (uint32_t c = 0; c < p_.marks.size(); ++c) {
      OV_TRY(poll_.step());
      if ((p_.marks[c] & MpsProblem::kBounded) && !(p_.marks[c] & MpsProblem::kInColumns)) {
        const std::string_view name = p_.columns.name(c);
        offer(name, Names::Column,
              [&] { return "bound for column '" + quoted(name) + "', which has no COLUMNS line"; });
        break;
      }
    }
    // A quadratic entry's column without COLUMNS line (other tools write a column only their
    // quadratic objective uses so) has no variable; the core's error kind is kept.
    bool missing_variable = false;
    const auto check_quadratic = [&](const MpsQuadTerm& term, std::string_view section) {
      for (const std::string_view name : {term.first, term.second}) {
        const std::optional<uint32_t> id = p_.columns.find(name);
        if (id && (p_.marks[*id] & MpsProblem::kInColumns)) continue;
        if (!first || name.data() < first->data()) missing_variable = true;
        offer(name, Names::Column, [&] {
          return std::string(section) + " entry for column '" + quoted(name) +
                 "', which has no COLUMNS line";
        });
        return true;
      }
      return false;
    };
    for (const MpsQuadTerm& term : p_.objective_quadratic) {
      OV_TRY(poll_.step());
      if (check_quadratic(term, "QUADOBJ")) break;
    }
    for (const MpsProblem::RowQuadTerm& entry : p_.constraint_quadratic) {
      OV_TRY(poll_.step());
      if (check_quadratic(entry.term, "QCMATRIX")) break;
    }
    if (!first) return {};
    // A declared name that shows as the one refused is named too: the reader sees that one.
    if (names == Names::Row) cause += OV_TRY(declared_row_alike(p_, text_, *first));
    if (names == Names::Column) cause += OV_TRY(declared_column_alike(p_, text_, *first));
    if (missing_variable) {
      const TextPlace at = placed_quoted(text_, *first);
      return fail(Error::variable_not_existing(at.ended(quoted(*first) + at.where + ": " + cause)));
    }
    return fail(at_quote(text_, *first, cause));
  }

 public:
  [[nodiscard]] Status finish() {
    OV_TRY(intern_rows());
    return check_references();
  }

 private:
  MpsProblem& p_;
  std::string_view text_;
  std::optional<std::string_view> undeclared_rhs_;  // the first RHS row ROWS never declares
  std::vector<std::string_view> qc_headers_;        // the row of each QCMATRIX header
  // Every loop steps it by the bytes it reads, or a line's worth per entry.
  InterruptPoll poll_{1u << 14};
  std::vector<std::pair<std::string_view, double>> rhs_;
  Section section_ = Section::None;
  bool sense_given_ = false;
  bool integer_block_ = false;
  uint32_t qc_row_ = 0;
  std::vector<std::string_view> fields_;
  std::vector<MpsQuadTerm> quad_;
};

}  // namespace

TextPlace placed_at(std::string_view text, const char* at) {
  if (at == nullptr || !within(at, text)) return {};
  return place_in_line(", MPS text at " + text_place(text, at), text, line_around(text, at), at);
}

TextPlace placed_quoted(std::string_view text, std::string_view quote) {
  return placed_at(text, quoted_place({quote}, quote.data()));
}

Status parse_mps_quadratic_line(std::string_view line, std::vector<MpsQuadTerm>& out,
                                bool halve_diagonal, std::string_view text) {
  std::vector<std::string_view> fields;
  split_fields(line, fields);
  if (fields.size() < 3)
    return fail(with_line("Invalid quadratic line (expected 3 parts): ", line, text));
  const std::optional<double> value = parse_decimal(fields[2]);
  if (!value) return fail(with_line("Invalid quadratic coefficient: ", fields[2], text));
  const bool diagonal = fields[0] == fields[1];
  out.push_back({fields[0], fields[1], halve_diagonal && diagonal ? *value * 0.5 : *value});
  return {};
}

Result<MpsProblem> parse_mps_lines(std::string_view text) {
  MpsProblem problem;
  Scanner scanner(problem);
  OV_TRY(scanner.run(text));
  OV_TRY(scanner.finish());
  problem.row_type.resize(problem.rows.size());
  problem.rhs.resize(problem.rows.size());
  problem.marks.resize(problem.columns.size(), 0);
  problem.bounds.resize(problem.columns.size());
  problem.bound_places.resize(problem.columns.size());
  return problem;
}

}  // namespace ov
