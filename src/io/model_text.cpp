// The texts of a model.
#include "io/model_text.hpp"

#include <vector>

#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "core/utils/unicode.hpp"
#include "io/constraint_text.hpp"
#include "io/expression_text.hpp"
#include "io/variable_name.hpp"
#include "io/whole_text.hpp"

namespace ov {

namespace {

// Removes white space (Unicode White_Space) from the end of a UTF-8 text.
void trim_end(std::string& text) {
  // Each pass removes the last whole character while it is white space, so a trailing multi-byte
  // space such as the three-byte U+3000 goes at once and the text stays valid UTF-8; an empty or
  // all-space text ends empty.
  while (!text.empty()) {
    // The first guess is the last byte; the loop below steps back over continuation bytes
    // (10xxxxxx) to that character's first byte, two steps for a three-byte character.
    size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t length = 0;
    const char32_t c = decode_utf8(std::string_view(text).substr(start), length);
    if (!is_white_space(c)) return;
    text.resize(start);
  }
}

// Only the `Display` kind may reach the model texts; any other kind ends the process here, before
// anything is written.
void require_display(const PyFmtOpts& opts) {
  if (!opts.is_display()) {
    panic("internal error: entered unreachable code: cannot format Model for PySol opts");
  }
}

// A copy of what the bounds and type sections read, taken under one read lock.
struct VariableRecord {
  std::string name;
  Vtype vtype;
  Bounds bounds;
};

// Copies the name, type and bounds of every variable while one read guard is held, in the order of
// the variable map, so the bounds and type sections list the same variables. Each variable is a
// writer step, so a stop returns early and drops the guard.
Result<std::vector<VariableRecord>> variable_records(ModelTextWriter& w, const EnvHandle& env) {
  std::vector<VariableRecord> records;
  auto guard = env.read();
  records.reserve(guard->size());
  for (const auto& entry : guard->variable_map()) {
    OV_TRY(w.step());
    records.push_back({entry.second.name, entry.second.vtype, entry.second.bounds});
  }
  return records;
}

// Only finite sides are written: lower 0 with an infinite upper gives "0 <= x", lower 0 and upper
// 5 give "0 <= x <= 5", and a lower side that is unbounded with no finite upper gives "x
// unbounded".
void write_bounds(ModelTextWriter& w, const VariableRecord& v) {
  const Bound& lower = v.bounds.lower;
  const Bound& upper = v.bounds.upper;
  if (lower.is_finite()) {
    w.write(number_text(lower.value()));
    w.write_spaced("<=");
  }
  w.write(v.name);
  if (upper.is_finite()) {
    w.write_spaced("<=");
    w.write(number_text(upper.value()));
  } else if (lower.is_unbounded()) {
    w.separate();
    w.write("unbounded");
  }
}

}  // namespace

void ModelTextWriter::write(std::string_view piece) {
  // At column 75 a 10-byte piece would end at 85, past 80, so the space left by `separate` is
  // trimmed and the piece starts the next line at the indentation.
  if (column_ + piece.size() > kLineWidth) {
    trim_end(text_);
    newline();
  }
  text_ += piece;
  column_ += piece.size();
}

void ModelTextWriter::newline() {
  text_.push_back('\n');
  text_.append(indent_, ' ');
  column_ = indent_;
}

// At or past the width a new line replaces the space, so no line gains a trailing space there.
void ModelTextWriter::separate() {
  if (column_ >= kLineWidth) {
    newline();
  } else {
    text_.push_back(' ');
    ++column_;
  }
}

void ModelTextWriter::write_spaced(std::string_view piece) {
  separate();
  write(piece);
  separate();
}

std::string model_term_prefix(bool first_term, double coefficient) {
  if (coefficient == 1.0) return first_term ? "" : "+ ";
  if (coefficient == -1.0) return first_term ? "-" : "- ";
  std::string t = number_text(coefficient);
  if (first_term) return t + " * ";
  // For -2.5 the number's text loses its first character, the minus, giving "- 2.5 * "; the sign
  // is then spaced like a binary operator.
  if (coefficient < 0.0) return "- " + t.substr(1) + " * ";
  return "+ " + t + " * ";
}

// Terms go higher-order, quadratic, then linear, and zero coefficients are skipped. Every term but
// the first is preceded by `separate`, so a long expression may wrap between terms but never
// inside one.
Status expression_text(ModelTextWriter& w, const Expression& expr) {
  const EnvHandle& env = expr.environment;
  const auto term = [&](double coefficient, const std::string& body) {
    if (!w.first_term) w.separate();
    w.write(model_term_prefix(w.first_term, coefficient) + body);
    w.first_term = false;
  };
  if (expr.higher_order) {
    for (const auto& [key, c] : expr.higher_order->entries) {
      OV_TRY(w.step());
      if (c == 0.0) continue;
      std::string body;
      // Unlike the one-line display, repeated variables are not grouped: a key of x, x, z gives "x
      // * x * z".
      for (const uint32_t idx : HigherOrderKey::parse(key)) {
        if (!body.empty()) body += " * ";
        body += OV_TRY(variable_name(env, idx));
      }
      term(c, body);
    }
  }
  if (expr.quadratic) {
    for (const TwoVarTerm& row : expr.quadratic->adj) {
      for (const OneVarTerm& entry : row.neighborhood) {
        OV_TRY(w.step());
        if (entry.bias == 0.0) continue;
        // A diagonal entry names the same variable twice: "x * x".
        std::string pair = OV_TRY(variable_name(env, row.idx));
        pair += " * ";
        pair += OV_TRY(variable_name(env, entry.idx));
        term(entry.bias, pair);
      }
    }
  }
  for (const OneVarTerm& t : expr.linear.biases) {
    OV_TRY(w.step());
    if (t.bias != 0.0) term(t.bias, OV_TRY(variable_name(env, t.idx)));
  }
  // With no term written the offset stands alone ("-4"); after terms it is signed like a term ("-
  // 4").
  if (expr.offset != 0.0) {
    const std::string number = number_text(expr.offset);
    if (w.first_term) {
      w.write(number);
    } else {
      w.separate();
      w.write(expr.offset < 0.0 ? "- " + number.substr(1) : "+ " + number);
    }
  }
  w.first_term = true;
  return {};
}

// The listing runs in sections: name, sense, then the objective indented by 2; "Subject To" only
// when there are constraints; "Bounds" for integer and real variables; then one section per
// variable type.
Status model_text(ModelTextWriter& w, const Model& model) {
  w.write("Model: " + model.name);
  w.newline();
  w.write(sense_text(model.sense));
  w.indent();
  w.newline();
  OV_TRY(expression_text(w, model.objective));
  w.dedent();

  if (!model.constraints.empty()) {
    w.newline();
    w.write("Subject To");
    w.indent();
    w.newline();
    bool first = true;
    for (const auto& [name, constraint] : model.constraints.data) {
      OV_TRY(w.step());
      if (!first) w.newline();
      first = false;
      w.write(name + ": ");
      // Raised after the name, so wrapped lines of a long constraint sit deeper than the name.
      w.indent();
      OV_TRY(expression_text(w, constraint.lhs));
      w.write_spaced(comparator_symbol(constraint.comparator));
      w.write(number_text(constraint.rhs));
      w.dedent();
    }
    w.dedent();
  }

  const std::vector<VariableRecord> records = OV_TRY(variable_records(w, model.environment));
  bool first = true;
  for (const VariableRecord& v : records) {
    OV_TRY(w.step());
    // Only integer and real variables get a line under "Bounds"; the header is written with the
    // first of them.
    if (v.vtype != Vtype::Integer && v.vtype != Vtype::Real) continue;
    if (first) {
      w.newline();
      w.write("Bounds");
      w.indent();
    }
    w.newline();
    first = false;
    write_bounds(w, v);
  }
  if (!first) w.dedent();

  // One pass over all records per type in enum order, so the steps number types times variables; a
  // type with no variable gets no header.
  for (int t = 0; t < kVtypeCount; ++t) {
    const auto vtype = static_cast<Vtype>(t);
    bool first_name = true;
    for (const VariableRecord& v : records) {
      OV_TRY(w.step());
      if (v.vtype != vtype) continue;
      if (first_name) {
        w.newline();
        w.write(vtype_name(vtype));
        w.indent();
        w.newline();
      } else {
        w.separate();
      }
      first_name = false;
      w.write(v.name);
    }
    if (!first_name) w.dedent();
  }
  return {};
}

Status fmt_display(std::string& out, const Model& model, const PyFmtOpts& opts) {
  require_display(opts);
  ModelTextWriter writer;
  // On `VariableNotExisting` or `Interrupted` the writer's partial text is dropped with it, and
  // `out` is left as it was.
  OV_TRY(model_text(writer, model));
  // A text of hundreds of megabytes is handed over, not copied with no poll.
  if (out.empty()) {
    out = writer.take();
  } else {
    out += writer.text();
  }
  return {};
}

namespace {

// The objective uses the one-line display, not the wrapped listing, and the constraints are
// formatted with the same options.
Status append_repr(std::string& out, const Model& model, const PyFmtOpts& opts) {
  out += "Model(name=";
  out += model.name;
  out += ", sense=";
  out += sense_text(model.sense);
  out += ", objective=";
  OV_TRY(fmt_display(out, model.objective));
  out += ", constraints=";
  OV_TRY(fmt_display(out, model.constraints, opts));
  out.push_back(')');
  return {};
}

}  // namespace

Status fmt_repr(std::string& out, const Model& model, const PyFmtOpts& opts) {
  require_display(opts);
  return append_whole(out, [&](std::string& text) { return append_repr(text, model, opts); });
}

}  // namespace ov
