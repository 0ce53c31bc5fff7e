// The LP writer: the whole text in one buffer, every variable resolved through one lock.
#include "translate/model/lp/back_translate.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "base/interrupt.hpp"
#include "base/number_text.hpp"
#include "core/expression/iterators.hpp"
#include "core/model/variable_walk.hpp"
#include "core/utils/polled_fill.hpp"
#include "core/utils/text_quote.hpp"
#include "core/utils/unicode.hpp"
#include "translate/model/lp/reader.hpp"
#include "translate/model/text_scan.hpp"
#include "translate/model/text_sink.hpp"
#include "translate/model/unwritable_number.hpp"
#include "translate/model/variable_lookup.hpp"

namespace ov {
namespace {

// A line of a name list stops before it would reach this many bytes.
constexpr size_t kNameLineLimit = 89;
// Room made in a text at a poll for what is written until the next one, besides its names: a
// few words and a number, written in at most a few hundred digits.
constexpr size_t kLineRoom = 1024;
// A row is spaced a piece of this many bytes at a time, with room made and a poll between two.
constexpr size_t kRowPiece = size_t{1} << 16;

[[gnu::cold, gnu::noinline]] Error higher_order_terms() {
  return Error::translation("cannot create an LP file from a model with higher order terms");
}
[[gnu::cold, gnu::noinline]] Error spin_variable() {
  return Error::translation("LP files cannot contain variables of type SPIN");
}
// `what` is "variable", "constraint" or "model"; the name is quoted as every refusal quotes.
[[gnu::cold, gnu::noinline]] Error unwritable_name(std::string_view what, std::string_view name) {
  return Error::translation("LP files cannot carry the " + std::string(what) + " name '" +
                            quoted(name) + "'");
}
[[gnu::cold, gnu::noinline]] Error format_word_name(std::string_view what, std::string_view name) {
  return Error::translation("LP files cannot carry the " + std::string(what) + " name '" +
                            quoted(name) + "': it is a word of the LP format");
}
[[gnu::cold, gnu::noinline]] Error inverted_variable() {
  return Error::translation("LP files cannot contain inverted binary variables");
}

// Bytes that the text rules leave alone: ASCII other than white space and signs.
constexpr std::array<bool, 256> kPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (int b = 0; b < 0x80; ++b)
    plain[b] = b != ' ' && (b < 0x09 || b > 0x0d) && b != '+' && b != '-';
  return plain;
}();

// Appends a row to `out` as the writer's text rules leave it: a space after every sign, each run
// of white space as one space, and "+ -" as "-". The row comes in pieces, each cut between two
// characters; the space pending at the end of one carries to the next, so that the row reads as
// if appended whole. One pass, written through a pointer (every byte gives at most itself and one
// space); runs of plain bytes are copied whole.
class SpacedRow {
 public:
  explicit SpacedRow(std::string& out) : out_(out), start_(out.size()) {}

  /// Appends `piece`; a long one a part at a time, with room made in `out` (`reserve_text`)
  /// and `poll` stepped before each part.
  Status append(std::string_view piece, InterruptPoll& poll) {
    while (!piece.empty()) {
      size_t cut = std::min(piece.size(), kRowPiece);
      for (int back = 0; back < 3 && cut < piece.size() &&
                         (static_cast<unsigned char>(piece[cut]) & 0xc0) == 0x80;
           ++back)
        --cut;
      OV_TRY(poll.step(1 + cut / 64));
      OV_TRY(reserve_text(out_, 2 * cut + 1, poll));
      append_part(piece.substr(0, cut));
      piece.remove_prefix(cut);
    }
    return {};
  }
  /// The space pending after the last piece; room for it was made with the piece.
  void finish() {
    if (space_) out_.push_back(' ');
  }

 private:
  void append_part(std::string_view row);

  std::string& out_;
  size_t start_;  // where the row begins in `out_`
  bool space_ = false;
};

void SpacedRow::append_part(std::string_view row) {
  const size_t base = out_.size();
  out_.resize(base + 2 * row.size());
  char* const start = out_.data() + start_;
  char* w = out_.data() + base;
  bool space = space_;
  size_t i = 0;
  while (i < row.size()) {
    size_t run = i;
    while (run < row.size() && kPlainBytes[static_cast<unsigned char>(row[run])]) ++run;
    if (run != i) {
      if (space) *w++ = ' ';
      space = false;
      std::memcpy(w, row.data() + i, run - i);
      w += run - i;
      i = run;
      continue;
    }
    const char c = row[i];
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      ++i;
      if (b == ' ' || (b >= 0x09 && b <= 0x0d)) {
        space = true;
        continue;
      }
      // A sign: a space follows it.
      if (space) *w++ = ' ';
      space = true;
      if (c == '-' && w - start >= 2 && w[-2] == '+' && w[-1] == ' ') w -= 2;
      *w++ = c;
      continue;
    }
    size_t length = 0;
    const bool white = is_white_space(decode_utf8(row.substr(i), length));
    if (white) {
      space = true;
    } else {
      if (space) *w++ = ' ';
      space = false;
      std::memcpy(w, row.data() + i, length);
      w += length;
    }
    i += length;
  }
  space_ = space;
  out_.resize(static_cast<size_t>(w - out_.data()));
}

// A signed piece: "+" and the number, where "+-" reads "-".
void append_signed(std::string& row, double value) {
  // Zeros are never written, and a NaN's text has no sign.
  if (!(value < 0)) row.push_back('+');
  append_number_text(row, value);
}

// A constraint line is "name: left side, comparator, number": a name holding ":", "\\", a
// comparator character or a control character would read back as another line or another name.
// White space anywhere is refused too: the reader here trims it at the ends, and HiGHS reads
// "st k2:" as the header "st" and a row "k2" and refuses most other names of two words.
bool carries_constraint_name(std::string_view name) {
  if (name.empty() || holds_white_space(name)) return false;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (c == ':' || c == '\\' || c == '<' || c == '>' || c == '=' || b < 0x20) return false;
  }
  return true;
}

// A variable name reads back as itself when an expression reads it whole as one name (bounds
// lines and name lists then split it nowhere either) and the new environment takes it: its
// names hold no letters beyond ASCII.
bool carries_variable_name(std::string_view name) { return is_ascii(name) && is_lp_name(name); }

// Section headers that other readers know and the reader here does not: HiGHS reads the British
// senses and "integer" as headers too.
constexpr std::array<std::string_view, 3> kOtherHeaders{"INTEGER", "MAXIMISE", "MINIMISE"};
// The first words of "subject to" and "such that": HiGHS reads the pair as the header at the
// start of any line, dimod wherever it stands, so two names of a list would open a section.
constexpr std::array<std::string_view, 2> kFirstHeaderWords{"SUBJECT", "SUCH"};

bool is_one_of(std::string_view name, std::span<const std::string_view> upper_words) {
  for (const std::string_view word : upper_words) {
    if (name.size() != word.size()) continue;
    bool same = true;
    for (size_t i = 0; i < word.size() && same; ++i) {
      const char c = name[i];
      same = (c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c) == word[i];
    }
    if (same) return true;
  }
  return false;
}

// Whether a reader takes the name for a section header, in any case: HiGHS opens a section where
// a line starts with one, dimod wherever one stands, and a line of a bounds section or a list may
// start with any name. The reader here reads these names back; the others read another model or
// none.
bool is_header_word(std::string_view name) {
  return is_lp_header_line(name) || is_one_of(name, kOtherHeaders);
}

// A constraint line is read by its label: a header word before the ":" is read as a name.
Status check_constraint_name(std::string_view name) {
  if (!carries_constraint_name(name)) [[unlikely]]
    return fail(unwritable_name("constraint", name));
  return {};
}

Status check_variable_name(std::string_view name) {
  if (!carries_variable_name(name)) [[unlikely]]
    return fail(unwritable_name("variable", name));
  if (is_header_word(name) || is_one_of(name, kFirstHeaderWords)) [[unlikely]]
    return fail(format_word_name("variable", name));
  return {};
}

// The reader takes the problem name from its comment line, between the first ":" and the next,
// trimmed: a name holding ":", a control character or a line separator, or white space at an
// end, would read back as another name or break the line.
bool carries_model_name(std::string_view name) {
  if (trim_text(name).size() != name.size()) return false;
  for (size_t i = 0; i < name.size();) {
    size_t length = 1;
    const char32_t c = static_cast<unsigned char>(name[i]) < 0x80
                           ? static_cast<char32_t>(name[i])
                           : decode_utf8(name.substr(i), length);
    if (c == U':' || c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029)
      return false;
    i += length;
  }
  return true;
}

// The LP tokenizer reads numbers as digits only: an infinity or a NaN in an expression would
// read back as a variable named "inf" or "NaN".
Status check_finite(double value, std::optional<std::string_view> constraint) {
  if (std::isfinite(value)) [[likely]]
    return {};
  return fail(unwritable_number("LP", value, constraint));
}

class LpWriter {
 public:
  explicit LpWriter(const VariableLookup& table) : table_(table) {}

  // Appends the expression's text to `out`; `occurs` marks the variables of its terms.
  // `constraint` names the constraint whose left side it is, for a refused number. Without
  // `constant` the row leaves the expression's constant out (a constraint's goes to its right).
  Status expression(std::string& out, const Expression& e, std::span<const uint32_t> extra,
                    LpExpressionMode mode, std::optional<std::string_view> constraint,
                    bool constant = true) {
    const bool objective = mode == LpExpressionMode::Objective;
    if (objective) OV_TRY(polled_assign(occurs_, table_.size(), uint8_t{0}, poll_));
    quadratic_.clear();
    linear_.clear();
    bool any_quadratic = false, any_linear = false;
    for (const auto& t : e.linear.biases) {
      OV_TRY(poll_.step());
      if (t.bias == 0.0) continue;
      OV_TRY(check_finite(t.bias, constraint));
      const std::string_view name = OV_TRY(table_.name(t.idx));
      OV_TRY(reserve_text(linear_, kLineRoom + name.size(), poll_));
      if (any_linear) {
        linear_.push_back(' ');
        append_signed(linear_, t.bias);
      } else {
        append_number_text(linear_, t.bias);
      }
      linear_.push_back(' ');
      linear_ += name;
      any_linear = true;
      if (objective) occurs_[t.idx] = 1;
    }
    if (e.quadratic) {
      for (const auto& row : e.quadratic->adj) {
        for (const auto& t : row.neighborhood) {
          OV_TRY(poll_.step());
          if (t.bias == 0.0) continue;
          const std::string_view x = OV_TRY(table_.name(row.idx));
          const std::string_view y = OV_TRY(table_.name(t.idx));
          OV_TRY(reserve_text(quadratic_, kLineRoom + x.size() + y.size(), poll_));
          // Doubled in the halved group: a coefficient beyond half the range has no text.
          const double coefficient = objective ? 2.0 * t.bias : t.bias;
          if (!std::isfinite(coefficient)) return fail(unwritable_number("LP", t.bias, constraint));
          quadratic_.push_back(' ');
          if (any_quadratic) {
            append_signed(quadratic_, coefficient);
          } else {
            append_number_text(quadratic_, coefficient);
          }
          quadratic_.push_back(' ');
          quadratic_ += x;
          quadratic_ += " * ";
          quadratic_ += y;
          any_quadratic = true;
          if (objective) occurs_[row.idx] = occurs_[t.idx] = 1;
        }
      }
    }
    if (e.higher_order) {
      for (const auto& [key, value] : e.higher_order->entries) {
        if (value != 0.0) return fail(higher_order_terms());
      }
    }
    if (constant) OV_TRY(check_finite(e.offset, constraint));
    bool zero_pieces = false;
    if (objective) {
      zeros_.clear();
      for (const uint32_t idx : extra) {
        OV_TRY(poll_.step());
        if (idx < occurs_.size() && occurs_[idx]) continue;
        const std::string_view name = OV_TRY(table_.name(idx));
        OV_TRY(reserve_text(zeros_, kLineRoom + name.size(), poll_));
        zeros_ += " +0 ";
        zeros_ += name;
        zero_pieces = true;
      }
    }
    // The row: the quadratic group, the linear terms, the zero terms, the constant. Its parts
    // go to `out` in turn, a long one in pieces between polls, never joined in a text of their
    // own.
    const bool any_offset = constant && e.offset != 0.0;
    if (!any_quadratic && !any_linear && !zero_pieces && !any_offset) return {};
    if (objective) {
      OV_TRY(reserve_text(out, 1, poll_));
      out.push_back(' ');
    }
    SpacedRow row(out);
    bool empty = true;  // nothing of the row written yet
    if (any_quadratic) {
      OV_TRY(row.append("[", poll_));
      OV_TRY(row.append(quadratic_, poll_));
      OV_TRY(row.append(objective ? " ] / 2" : " ]", poll_));
      empty = false;
    }
    if (any_quadratic && (any_linear || zero_pieces)) OV_TRY(row.append(" +", poll_));
    if (any_linear) {
      if (!empty) OV_TRY(row.append(" ", poll_));
      OV_TRY(row.append(linear_, poll_));
      empty = false;
    }
    if (zero_pieces) {
      OV_TRY(
          row.append(empty ? std::string_view(zeros_).substr(1) : std::string_view(zeros_), poll_));
      empty = false;
    }
    if (any_offset) {
      constant_.clear();
      if (!empty) constant_.push_back(' ');
      append_signed(constant_, e.offset);
      OV_TRY(row.append(constant_, poll_));
    }
    row.finish();
    return {};
  }

 private:
  const VariableLookup& table_;
  InterruptPoll poll_;
  std::vector<uint8_t> occurs_;
  std::string quadratic_, linear_, zeros_, constant_;
};

// The lines of `wrap_lp_names` joined by "\n". A line break waits for the text of the next
// line, so that no line is empty. Steps `poll` per name, with room made in `out` for it.
Status append_wrapped(std::string& out, std::span<const std::string_view> names,
                      InterruptPoll& poll) {
  size_t line = 0;            // length of the current line
  size_t on_line = 0;         // names on it
  size_t start = out.size();  // where it begins in `out`
  std::string_view first;
  bool line_break = false;
  // A line of names that is also a header of two words ("user cuts", "lazy constraints") would
  // read as that header; its first name written once more lists no other name, and makes a line
  // of more words than any header has. (No name is a header word alone: the writer refuses it.)
  const auto close_line = [&]() -> Status {
    while (on_line != 0 && is_lp_header_line(trim_text(std::string_view(out).substr(start)))) {
      OV_TRY(reserve_text(out, 1 + first.size(), poll));
      out.push_back(' ');
      out += first;
    }
    return {};
  };
  for (const std::string_view name : names) {
    OV_TRY(poll.step(1 + name.size() / 64));
    OV_TRY(reserve_text(out, kLineRoom + name.size(), poll));
    if (line != 0 && line + name.size() >= kNameLineLimit) {
      line_break = true;
      line = 0;
    }
    if (line != 0) {
      out.push_back(' ');
      ++line;
    }
    if (!name.empty()) {
      if (line_break) {
        OV_TRY(close_line());
        OV_TRY(reserve_text(out, kLineRoom + name.size(), poll));
        out.push_back('\n');
        start = out.size();
        on_line = 0;
      }
      line_break = false;
      if (on_line++ == 0) first = name;
      out += name;
      line += name.size();
    }
  }
  return close_line();
}

// The distinct variables of the constraints' left sides, in order of first occurrence.
Result<std::vector<uint32_t>> constraint_variables(const Model& model) {
  std::vector<uint32_t> out;
  IndexMarks seen;
  InterruptPoll poll;
  for (const auto& [key, c] : model.constraints.data) {
    OV_TRY(poll.step(1 + c.lhs.linear.biases.size()));
    (void)for_each_new_variable(c.lhs, seen, [&](uint32_t idx) { out.push_back(idx); });
  }
  return out;
}

void append_bound_line(std::string& out, const Variable& v) {
  const Bounds& b = v.bounds;
  out.push_back(' ');
  if (b.lower.is_unbounded() && b.upper.is_unbounded()) {
    out += v.name;
    out += " free";
  } else if (b.lower.is_unbounded()) {
    // "x <= u" alone reads back with the default lower bound 0, here and in every LP reader.
    out += "-inf <= ";
    out += v.name;
    out += " <= ";
    append_number_text(out, b.upper.value());
  } else if (b.upper.is_unbounded()) {
    out += v.name;
    out += " >= ";
    append_number_text(out, b.lower.value());
  } else {
    append_number_text(out, b.lower.value());
    out += " <= ";
    out += v.name;
    out += " <= ";
    append_number_text(out, b.upper.value());
  }
}

}  // namespace

std::vector<std::string> wrap_lp_names(std::span<const std::string_view> names) {
  std::string text;
  InterruptPoll never = InterruptPoll::never();
  (void)append_wrapped(text, names, never);
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

Result<std::string> write_lp_expression(const Expression& expr, std::span<const uint32_t> extra,
                                        LpExpressionMode mode) {
  const auto env = expr.environment.read();
  InterruptPoll poll;
  const VariableLookup table = OV_TRY(VariableLookup::make(*env, poll));
  LpWriter writer(table);
  std::string out;
  const bool objective = mode == LpExpressionMode::Objective;
  OV_TRY(writer.expression(out, expr, extra, mode,
                           objective ? std::nullopt : std::optional<std::string_view>("")));
  return out;
}

Result<std::string> write_lp(const Model& model) {
  const auto env = model.environment.read();
  if (!carries_model_name(model.name)) return fail(unwritable_name("model", model.name));
  InterruptPoll poll;
  const VariableLookup table = OV_TRY(VariableLookup::make(*env, poll));
  LpWriter writer(table);
  std::string out;
  // Enough for short names; a text that outgrows it is grown between polls (`reserve_text`),
  // with room made at each poll for what comes until the next.
  out.reserve(4096 + 24 * (env->size() + model.objective.linear.biases.size()) +
              64 * model.constraints.size());
  OV_TRY(reserve_text(out, kLineRoom + 2 * model.name.size(), poll));
  out += "\\ Model ";
  out += model.name;
  out += "\n\\ Problem name: ";
  out += model.name;
  out += "\n\n";
  out += sense_text(model.sense);
  out += '\n';
  const std::vector<uint32_t> extra = OV_TRY(constraint_variables(model));
  const size_t objective_start = out.size();
  OV_TRY(writer.expression(out, model.objective, extra, LpExpressionMode::Objective, std::nullopt));
  OV_TRY(reserve_text(out, kLineRoom, poll));
  // A sense header whose section holds no text sets no sense: the reader would minimise.
  if (out.size() == objective_start && model.sense == Sense::Max) out += " 0";
  out += "\nSubject To\n";
  for (const auto& [key, c] : model.constraints.data) {
    // The left side's constant goes to the right side: HiGHS drops one on the left without a
    // word. The reader reads "inf" and "-inf" on the right; a NaN would not read back as itself.
    OV_TRY(check_moved_rhs("LP", c.rhs, c.lhs.offset, key));
    OV_TRY(check_constraint_name(key));
    OV_TRY(reserve_text(out, kLineRoom + key.size(), poll));
    out += ' ';
    out += key;
    out += ": ";
    OV_TRY(writer.expression(out, c.lhs, {}, LpExpressionMode::Constraint, key, false));
    OV_TRY(reserve_text(out, kLineRoom, poll));
    out += ' ';
    out += c.comparator == Comparator::Eq ? "=" : c.comparator == Comparator::Le ? "<=" : ">=";
    out += ' ';
    append_number_text(out, moved_rhs(c.rhs, c.lhs.offset));
    out += '\n';
  }
  if (model.constraints.empty()) out += '\n';
  out += "Bounds\n";
  bool any_bound = false;
  for (const auto& [idx, v] : env->variable_map()) {
    OV_TRY(poll.step());
    switch (v.vtype) {
      case Vtype::Binary:
      case Vtype::InvertedBinary:
        continue;
      case Vtype::Spin:
        return fail(spin_variable());
      case Vtype::Integer:
      case Vtype::Real:
        OV_TRY(check_variable_name(v.name));
        OV_TRY(check_writable_bounds("LP", v.name, v.bounds));
        OV_TRY(reserve_text(out, kLineRoom + v.name.size(), poll));
        append_bound_line(out, v);
        out += '\n';
        any_bound = true;
        break;
    }
  }
  OV_TRY(reserve_text(out, kLineRoom, poll));
  if (!any_bound) out += '\n';
  // The variables the model uses, objective first: binaries and integers get their lists.
  std::vector<std::string_view> binaries, integers;
  OV_TRY(walk_variables(model, *env, poll,
                        [&](uint32_t, const Variable& v, const Environment&) -> Status {
                          OV_TRY(poll.step());
                          if (v.vtype == Vtype::InvertedBinary) return fail(inverted_variable());
                          if (v.vtype == Vtype::Binary) {
                            OV_TRY(check_variable_name(v.name));
                            binaries.push_back(v.name);
                          }
                          if (v.vtype == Vtype::Integer) integers.push_back(v.name);
                          return {};
                        }));
  if (!binaries.empty()) {
    OV_TRY(reserve_text(out, kLineRoom, poll));
    out += "Binaries\n ";
    OV_TRY(append_wrapped(out, binaries, poll));
    OV_TRY(reserve_text(out, kLineRoom, poll));
    out += '\n';
  }
  if (!integers.empty()) {
    OV_TRY(reserve_text(out, kLineRoom, poll));
    out += "Generals\n ";
    OV_TRY(append_wrapped(out, integers, poll));
  }
  OV_TRY(reserve_text(out, kLineRoom, poll));
  out += "\nEnd";
  return out;
}

}  // namespace ov
