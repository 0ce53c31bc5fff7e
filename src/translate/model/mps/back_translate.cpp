// The MPS writer: terms collected by column and row, then the sections in one buffer.
#include "translate/model/mps/back_translate.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "base/interrupt.hpp"
#include "base/number_text.hpp"
#include "core/model/variable_walk.hpp"
#include "core/utils/polled_fill.hpp"
#include "core/utils/text_quote.hpp"
#include "core/utils/unicode.hpp"
#include "translate/model/mps/section_words.hpp"
#include "translate/model/name_order.hpp"
#include "translate/model/text_scan.hpp"
#include "translate/model/text_sink.hpp"
#include "translate/model/unwritable_number.hpp"
#include "translate/model/variable_lookup.hpp"

namespace ov {
namespace {

constexpr double kEpsilon = 0x1p-52;
constexpr std::string_view kIntOrg = "    MARK0000  'MARKER'                 'INTORG'\n";
constexpr std::string_view kIntEnd = "    MARK0000  'MARKER'                 'INTEND'\n";

[[gnu::cold, gnu::noinline]] Error refused_type(Vtype vtype) {
  return Error::translation("MPS files cannot contain variables of type " +
                            std::string(vtype_name(vtype)));
}
[[gnu::cold, gnu::noinline]] Error higher_order(bool objective) {
  return Error::translation(objective ? "MPS files cannot contain higher-order objective terms"
                                      : "MPS files cannot contain higher-order constraint terms");
}
// `what` is "variable", "constraint" or "model"; the name is quoted as every refusal quotes.
[[gnu::cold, gnu::noinline]] Error unwritable_name(std::string_view what, std::string_view name) {
  return Error::translation("MPS files cannot carry the " + std::string(what) + " name '" +
                            quoted(name) + "'");
}
[[gnu::cold, gnu::noinline]] Error section_word_name(std::string_view name) {
  return Error::translation("MPS files cannot carry the variable name '" + quoted(name) +
                            "': it is a word of the MPS format");
}

// A column name leads its COLUMNS, QUADOBJ and QCMATRIX lines, so none may be a section word,
// which a reader may take for a header wherever a line starts with it; a row name never leads a
// line.
bool is_section_word(std::string_view name) { return mps_words::section_word(name).has_value(); }

// The model name is the rest of the NAME line: white space would cut it, and a control
// character has no place in a header line.
bool carries_model_name(std::string_view name) {
  for (size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b < 0x80) {
      if (b <= 0x20 || b == 0x7f) return false;
      ++i;
      continue;
    }
    size_t length = 0;
    const char32_t c = decode_utf8(name.substr(i), length);
    if ((c >= 0x80 && c <= 0x9f) || is_white_space(c)) return false;
    i += length;
  }
  return true;
}

// Fields are split at white space, so a name holding any would read back as two fields.
Status check_name(std::string_view what, std::string_view name) {
  if (holds_white_space(name)) [[unlikely]]
    return fail(unwritable_name(what, name));
  return {};
}

Status check_variable_name(std::string_view name) {
  OV_TRY(check_name("variable", name));
  if (is_section_word(name)) [[unlikely]]
    return fail(section_word_name(name));
  return {};
}

// A linear entry of the column table.
struct ColumnEntry {
  uint32_t variable;
  std::string_view row;
  double coefficient;
};

// A quadratic entry: the two variables in the order the term gives them.
struct QuadEntry {
  uint32_t first;
  uint32_t second;
  double coefficient;
};

bool has_higher_order(const Expression& e) {
  if (!e.higher_order) return false;
  for (const auto& [key, value] : e.higher_order->entries) {
    if (value != 0.0) return true;
  }
  return false;
}

// Refuses a number that the reader would not give back as `value`: a NaN (its text reads back
// as a NaN, which equals nothing), or a finite value whose written form `written` overflowed.
Status check_number(double value, double written, std::optional<std::string_view> constraint) {
  if (std::isnan(written) || (std::isfinite(value) && !std::isfinite(written))) [[unlikely]]
    return fail(unwritable_number("MPS", value, constraint));
  return {};
}

// The nonzero terms of one side: linear ones into the column table, quadratic ones into
// `quadratic`; a term of three or more variables refuses the writing. `constraint` names the
// constraint (none for the objective) for a refused number.
Status collect(const Expression& e, std::string_view row,
               std::optional<std::string_view> constraint, const VariableLookup& table,
               std::vector<ColumnEntry>& columns, std::vector<QuadEntry>& quadratic,
               InterruptPoll& poll) {
  const bool objective = !constraint;
  for (const auto& t : e.linear.biases) {
    OV_TRY(poll.step());
    if (t.bias == 0.0) continue;
    OV_TRY(table.name(t.idx));
    OV_TRY(check_number(t.bias, t.bias, constraint));
    columns.push_back({t.idx, row, t.bias});
  }
  if (e.quadratic) {
    for (const auto& r : e.quadratic->adj) {
      for (const auto& t : r.neighborhood) {
        OV_TRY(poll.step());
        if (t.bias == 0.0) continue;
        OV_TRY(table.name(r.idx));
        OV_TRY(table.name(t.idx));
        // QUADOBJ doubles a diagonal entry, which the reader halves.
        const bool doubled = objective && r.idx == t.idx;
        OV_TRY(check_number(t.bias, doubled ? 2.0 * t.bias : t.bias, constraint));
        quadratic.push_back({r.idx, t.idx, t.bias});
      }
    }
  }
  if (has_higher_order(e)) return fail(higher_order(objective));
  return {};
}

// The bound lines of one variable, in the bound set `set`.
class BoundLines {
 public:
  BoundLines(TextSink& out, std::string_view set) : out_(out), set_(set) {}

  void append(const Variable& v) {
    const Bound& lo = v.bounds.lower;
    const Bound& up = v.bounds.upper;
    if (v.vtype == Vtype::Binary) {
      line("BV", v.name);
      return;
    }
    if (lo.is_unbounded() && up.is_unbounded()) {
      line("FR", v.name);
      return;
    }
    if (v.vtype == Vtype::Integer) {
      if (lo.is_unbounded()) {
        line("MI", v.name);
        line("UI", v.name, up.value());
      } else if (up.is_unbounded()) {
        line("LI", v.name, lo.value());
      } else if (std::fabs(lo.value() - up.value()) < kEpsilon) {
        line("FX", v.name, lo.value());
      } else {
        line("LI", v.name, lo.value());
        line("UI", v.name, up.value());
      }
      return;
    }
    if (lo.is_unbounded()) {
      line("MI", v.name);
      line("UP", v.name, up.value());
      return;
    }
    if (lo.value() != 0.0) line("LO", v.name, lo.value());
    if (up.is_finite()) line("UP", v.name, up.value());
  }

 private:
  void line(std::string_view code, std::string_view name) {
    out_ << ' ' << code << ' ' << set_ << "      " << name << '\n';
  }
  void line(std::string_view code, std::string_view name, double value) {
    out_ << ' ' << code << ' ' << set_ << "      " << name << "  ";
    out_.formatted(append_mps_number, value) << '\n';
  }

  TextSink& out_;
  std::string_view set_;
};

// The set names of the RHS and BOUNDS sections. A free-format reader may take a line to leave
// its set name out: HiGHS reads "RHS1  RHS1  1.0" as the row RHS1 without value when a row is
// named RHS1, and " LO BND1  BND1  -1.5" so when a column is named BND1, and gives another model
// without a word. A set therefore steps aside from every row (RHS) or column (BOUNDS) name in
// any letter case, as the objective row does from the constraints: "RHS1", then "RHS1_", ...
class SetName {
 public:
  explicit SetName(std::string_view base) : base_(base) {}

  /// Notes a name the set must not equal; cheap for the names that cannot.
  void avoid(std::string_view name) {
    if (name.size() < base_.size()) return;
    for (size_t i = 0; i < base_.size(); ++i) {
      const char c = name[i];
      if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c) != base_[i]) return;
    }
    for (size_t i = base_.size(); i < name.size(); ++i) {
      if (name[i] != '_') return;
    }
    taken_.push_back(name.size() - base_.size());
  }

  /// The base with the fewest "_" after it that no name avoided takes.
  std::string name() {
    std::sort(taken_.begin(), taken_.end());
    size_t underscores = 0;
    for (const size_t t : taken_) {
      if (t == underscores) ++underscores;
      if (t > underscores) break;
    }
    return std::string(base_) + std::string(underscores, '_');
  }

 private:
  std::string_view base_;
  std::vector<size_t> taken_;  // the "_" counts of the names that equal the base so
};

// Room made in the text at a poll for a line's fixed text and its number, besides its names: a
// number is written in at most a few hundred digits.
constexpr size_t kLineRoom = 1024;

void append_quad_line(TextSink& out, std::string_view first, std::string_view second,
                      double value) {
  out << "    " << first << "  " << second << "  ";
  out.formatted(append_mps_number, value) << '\n';
}

}  // namespace

void append_mps_number(std::string& out, double value) {
  // The shortest digits that read back to the same value; an integral one keeps one decimal.
  append_number_text(out, value);
  if (std::isfinite(value) && value == std::trunc(value)) out += ".0";
}

std::string format_mps_number(double value) {
  std::string out;
  append_mps_number(out, value);
  return out;
}

Result<std::string> write_mps(const Model& model) {
  if (!carries_model_name(model.name)) return fail(unwritable_name("model", model.name));
  const auto env = model.environment.read();
  InterruptPoll poll;
  const VariableLookup table = OV_TRY(VariableLookup::make(*env, poll));
  std::vector<uint8_t> integer;
  OV_TRY(polled_assign(integer, table.size(), uint8_t{0}, poll));
  for (const auto& [idx, v] : env->variable_map()) {
    OV_TRY(poll.step());
    if (v.vtype == Vtype::InvertedBinary || v.vtype == Vtype::Spin)
      return fail(refused_type(v.vtype));
    if (v.vtype == Vtype::Integer && idx < integer.size()) integer[idx] = 1;
  }

  // Row names: the collection's name, or "C{position}" for an empty one. They are copied back
  // to back: the column lines visit the rows in any order, and the collection's own records are
  // too far apart to stay in cache.
  std::string row_text;
  std::vector<std::pair<size_t, size_t>> row_spans;
  row_spans.reserve(model.constraints.size());
  {
    size_t position = 0;
    for (const auto& [key, c] : model.constraints.data) {
      OV_TRY(poll.step());
      const size_t start = row_text.size();
      if (key.empty()) {
        row_text += 'C';
        row_text += std::to_string(position);
      } else {
        OV_TRY(check_name("constraint", key));
        row_text += key;
      }
      row_spans.emplace_back(start, row_text.size() - start);
      ++position;
    }
  }
  std::vector<std::string_view> rows;
  rows.reserve(row_spans.size());
  SetName rhs_set("RHS1");
  for (const auto& [start, length] : row_spans) {
    OV_TRY(poll.step());
    rows.push_back(std::string_view(row_text).substr(start, length));
    rhs_set.avoid(rows.back());
  }

  // The objective row is "OBJ"; a constraint of that name would be declared a second time and
  // leave the text without objective row, so the objective then takes "OBJ_", "OBJ__", ...
  std::string objective_row = "OBJ";
  while (model.constraints.data.find(objective_row) != model.constraints.data.end())
    objective_row.push_back('_');
  std::vector<ColumnEntry> columns;
  {
    // Room for every linear term up front: a list of millions that doubles as it grows copies
    // itself with no poll in between.
    size_t terms = model.objective.linear.biases.size();
    for (const auto& [key, c] : model.constraints.data) {
      OV_TRY(poll.step());
      terms += c.lhs.linear.biases.size();
    }
    columns.reserve(terms);
  }
  std::vector<QuadEntry> objective_quadratic;
  OV_TRY(collect(model.objective, objective_row, std::nullopt, table, columns, objective_quadratic,
                 poll));
  // The constant is written negated as the objective row's RHS value and negated back.
  OV_TRY(check_number(model.objective.offset, -model.objective.offset, std::nullopt));
  std::map<std::string_view, std::vector<QuadEntry>> constraint_quadratic;
  std::vector<QuadEntry> row_quadratic;
  {
    size_t r = 0;
    for (const auto& [key, c] : model.constraints.data) {
      row_quadratic.clear();
      OV_TRY(collect(c.lhs, rows[r], rows[r], table, columns, row_quadratic, poll));
      OV_TRY(check_moved_rhs("MPS", c.rhs, c.lhs.offset, rows[r]));
      if (!row_quadratic.empty()) {
        auto& list = constraint_quadratic[rows[r]];
        list.insert(list.end(), row_quadratic.begin(), row_quadratic.end());
      }
      ++r;
    }
  }
  // The reader creates only columns with a COLUMNS line: a variable of quadratic terms alone
  // gets a zero objective entry, or its QUADOBJ and QCMATRIX lines would name no column.
  {
    std::vector<uint8_t> has_column;
    OV_TRY(polled_assign(has_column, table.size(), uint8_t{0}, poll));
    for (const ColumnEntry& e : columns) {
      OV_TRY(poll.step());
      has_column[e.variable] = 1;
    }
    const auto add_missing = [&](const std::vector<QuadEntry>& list) -> Status {
      for (const QuadEntry& q : list) {
        OV_TRY(poll.step());
        for (const uint32_t v : {q.first, q.second}) {
          if (has_column[v]) continue;
          has_column[v] = 1;
          columns.push_back({v, objective_row, 0.0});
        }
      }
      return {};
    };
    OV_TRY(add_missing(objective_quadratic));
    for (const auto& [row, list] : constraint_quadratic) OV_TRY(add_missing(list));
  }
  // Columns in the byte order of their names, each with its entries in collection order: the
  // distinct variables are ranked by name once, then the entries placed by rank. The columns are
  // the variables of the bound lines too (both are those of the nonzero terms).
  SetName bound_set("BND1");
  {
    std::vector<uint32_t> used;
    std::vector<uint32_t> rank;
    OV_TRY(polled_assign(rank, table.size(), UINT32_MAX, poll));
    for (const ColumnEntry& e : columns) {
      OV_TRY(poll.step());
      if (rank[e.variable] == UINT32_MAX) {
        rank[e.variable] = 0;
        used.push_back(e.variable);
      }
    }
    OV_TRY(sort_by_name(used, [&](uint32_t idx) { return *table.name(idx); }));
    std::vector<size_t> start;
    OV_TRY(polled_assign(start, used.size() + 1, size_t{0}, poll));
    for (uint32_t r = 0; r < used.size(); ++r) {
      OV_TRY(poll.step());
      rank[used[r]] = r;
      bound_set.avoid(*table.name(used[r]));
    }
    for (const ColumnEntry& e : columns) {
      OV_TRY(poll.step());
      ++start[rank[e.variable] + 1];
    }
    for (size_t r = 0; r < used.size(); ++r) {
      OV_TRY(poll.step());
      start[r + 1] += start[r];
    }
    std::vector<ColumnEntry> sorted;
    OV_TRY(polled_assign(sorted, columns.size(), ColumnEntry{}, poll));
    for (const ColumnEntry& e : columns) {
      OV_TRY(poll.step());
      sorted[start[rank[e.variable]]++] = e;
    }
    columns = std::move(sorted);
  }

  std::string text;
  // Enough for the lines of every column, row and bound and a marker per variable of short
  // names; a text that outgrows it is grown between polls (`make_room`).
  text.reserve(1024 + 48 * columns.size() + 48 * rows.size() + 128 * table.size());
  {
    TextSink out(text);
    out << "NAME          " << model.name << "\nOBJSENSE\n";
    out << (model.sense == Sense::Max ? " MAX\n" : " MIN\n");
    out << "ROWS\n N  " << objective_row << '\n';
    {
      size_t r = 0;
      for (const auto& [key, c] : model.constraints.data) {
        const char type = c.comparator == Comparator::Eq   ? 'E'
                          : c.comparator == Comparator::Le ? 'L'
                                                           : 'G';
        OV_TRY(poll.step());
        OV_TRY(out.make_room(kLineRoom + rows[r].size(), poll));
        out << ' ' << type << "  " << rows[r++] << '\n';
      }
    }
    out << "COLUMNS\n";
    bool in_block = false;
    for (const ColumnEntry& e : columns) {
      OV_TRY(poll.step());
      OV_TRY(out.make_room(kLineRoom + table.name(e.variable)->size() + e.row.size(), poll));
      const bool is_integer = integer[e.variable];
      if (is_integer && !in_block) {
        out << kIntOrg;
        in_block = true;
      } else if (!is_integer && in_block) {
        out << kIntEnd;
        in_block = false;
      }
      out << "    " << *table.name(e.variable) << "  " << e.row << "  ";
      out.formatted(append_mps_number, e.coefficient) << '\n';
    }
    if (in_block) out << kIntEnd;
    out << "RHS\n";
    const std::string rhs = rhs_set.name();
    {
      size_t r = 0;
      for (const auto& [key, c] : model.constraints.data) {
        OV_TRY(poll.step());
        OV_TRY(out.make_room(kLineRoom + rhs.size() + rows[r].size(), poll));
        out << "    " << rhs << "      " << rows[r++] << "  ";
        out.formatted(append_mps_number, moved_rhs(c.rhs, c.lhs.offset)) << '\n';
      }
    }
    if (model.objective.offset != 0.0) {
      OV_TRY(out.make_room(kLineRoom + rhs.size() + objective_row.size(), poll));
      out << "    " << rhs << "      " << objective_row << "  ";
      out.formatted(append_mps_number, -model.objective.offset) << '\n';
    }
    out << "BOUNDS\n";
    const std::string bound = bound_set.name();
    BoundLines bound_lines(out, bound);
    OV_TRY(walk_variables(
        model, *env, poll, [&](uint32_t, const Variable& v, const Environment&) -> Status {
          OV_TRY(check_variable_name(v.name));
          OV_TRY(check_writable_bounds("MPS", v.name, v.bounds));
          OV_TRY(out.make_room(2 * (kLineRoom + bound.size() + v.name.size()), poll));
          bound_lines.append(v);
          return poll.step();
        }));
    const auto name = [&](uint32_t idx) -> std::string_view { return *table.name(idx); };
    if (!objective_quadratic.empty()) {
      out << "QUADOBJ\n";
      for (const QuadEntry& q : objective_quadratic) {
        OV_TRY(poll.step());
        OV_TRY(out.make_room(kLineRoom + name(q.first).size() + name(q.second).size(), poll));
        const bool diagonal = name(q.first) == name(q.second);
        append_quad_line(out, name(q.first), name(q.second),
                         diagonal ? 2.0 * q.coefficient : q.coefficient);
      }
    }
    for (const auto& [row, list] : constraint_quadratic) {
      OV_TRY(out.make_room(kLineRoom + row.size(), poll));
      out << "QCMATRIX   " << row << '\n';
      for (const QuadEntry& q : list) {
        OV_TRY(poll.step());
        OV_TRY(out.make_room(2 * (kLineRoom + name(q.first).size() + name(q.second).size()), poll));
        if (name(q.first) == name(q.second)) {
          append_quad_line(out, name(q.first), name(q.second), q.coefficient);
        } else {
          // The halves sum back to the coefficient: the second takes what rounding the first
          // dropped (an odd subnormal has no exact half). An infinity is its own half, where
          // the difference would be a NaN.
          const double half = q.coefficient / 2.0;
          const double rest = std::isinf(half) ? half : q.coefficient - half;
          append_quad_line(out, name(q.first), name(q.second), half);
          append_quad_line(out, name(q.second), name(q.first), rest);
        }
      }
    }
    out << "ENDATA";
  }
  return text;
}

}  // namespace ov
