// The check-specs analysis and the text of its failure.
#include "transform/analysis/check_specs/check_specs_analysis.hpp"

namespace ov {
namespace {

// Joins the names of the values in `set`, in ascending order, with " | ": a set holding values 0
// and 2 gives name(0) + " | " + name(2); an empty set gives an empty string.
template <class E, class Name>
std::string set_text(EnumSet<E> set, int count, Name name) {
  std::string out;
  for (int v = 0; v < count; ++v) {
    const auto e = static_cast<E>(v);
    if (!set.contains(e)) continue;
    if (!out.empty()) out += " | ";
    out += name(e);
  }
  return out;
}

template <class E>
bool is_subset(EnumSet<E> set, EnumSet<E> of) {
  // Bits in `set` that are absent from `of` make it fail: 0b101 against 0b001 leaves 0b100, so it
  // is not a subset.
  return (set.bits & ~of.bits) == 0;
}

// Adds one indented line such as "  vtypes is 'a', expected 'b'" followed by a newline.
void add_line(std::string& out, std::string_view item, std::string_view actual,
              std::string_view expected) {
  out += "  ";
  out += item;
  out += " is '";
  out += actual;
  out += "', expected '";
  out += expected;
  out += "'\n";
}

}  // namespace

PassStatus check_specs(const ModelSpecs& required, const Model& model) {
  // Inverted twins are variables the next steps must handle too: a model that uses them does
  // not meet a type requirement without InvertedBinary.
  const ModelSpecs actual = OV_TRY_EXTERNAL(model.specs(Model::InvertedTypes::Counted));
  std::string lines;
  // A requirement left unset is not checked; every set requirement that fails adds its line, so
  // one failure reports every mismatch at once.
  if (required.sense && *actual.sense != *required.sense) {
    add_line(lines, "sense", sense_text(*actual.sense), sense_text(*required.sense));
  }
  if (required.vtypes && !is_subset(*actual.vtypes, *required.vtypes)) {
    add_line(lines, "vtypes", set_text(*actual.vtypes, kVtypeCount, vtype_name),
             set_text(*required.vtypes, kVtypeCount, vtype_name));
  }
  if (required.constraints && !is_subset(*actual.constraints, *required.constraints)) {
    add_line(lines, "constraint types", set_text(*actual.constraints, kCtypeCount, ctype_name),
             set_text(*required.constraints, kCtypeCount, ctype_name));
  }
  const auto number = [&](std::string_view item, const std::optional<uint64_t>& have,
                          const std::optional<uint64_t>& limit) {
    // A count equal to its limit passes; only one above it adds a line.
    if (limit && *limit < *have)
      add_line(lines, item, std::to_string(*have), std::to_string(*limit));
  };
  number("max degree", actual.max_degree, required.max_degree);
  number("max constraint degree", actual.max_constraint_degree, required.max_constraint_degree);
  number("max num variables", actual.max_num_variables, required.max_num_variables);
  if (lines.empty()) return {};
  return fail(TranspileError::external(
      PassError::analysis("check-specs", "model specs do not match the requirements:\n" + lines)));
}

PassStatus CheckModelSpecsAnalysis::run(const Model& model, const PassContext&,
                                        PassContext& context) const {
  // The marker is stored only when the check passes, so a failed run leaves the context unchanged.
  if (auto checked = check_specs(specs_, model); !checked) return checked;
  context.insert_value(std::string(kCheckSpecsId), AnalysisMarker{});
  return {};
}

}  // namespace ov
