// The text of a model specification.
#include "io/specs_text.hpp"

namespace ov {

namespace {

// The set's names in variant order joined by " | "; nothing for an empty set.
template <class E, class Name>
void append_set(std::string& out, const std::optional<EnumSet<E>>& set, int count, Name name) {
  // An absent set is written as "None". A present but empty set appends nothing, which leaves the
  // field blank after its "=".
  if (!set) {
    out += "None";
    return;
  }
  bool first = true;
  // Each variant is found by casting 0 to count-1 to `E`, so the names follow variant order, not
  // the order they were added in. This assumes the enumerators are exactly 0 to count-1.
  for (int v = 0; v < count; ++v) {
    const auto e = static_cast<E>(v);
    if (!set->contains(e)) continue;
    if (!first) out += " | ";
    first = false;
    out += name(e);
  }
}

void append_limit(std::string& out, const std::optional<uint64_t>& limit) {
  // A present limit is written in decimal by `std::to_string`, and an absent one as "None".
  out += limit ? std::to_string(*limit) : std::string("None");
}

}  // namespace

void fmt_display(std::string& out, const ModelSpecs& specs) {
  out += "ModelSpecs(sense=";
  // The sense is optional as well, and "None" is written when it is absent.
  out += specs.sense ? sense_text(*specs.sense) : "None";
  out += ", vtype=";
  append_set(out, specs.vtypes, kVtypeCount, vtype_name);
  out += ", constraints=";
  append_set(out, specs.constraints, kCtypeCount, ctype_name);
  out += ", max_degree=";
  append_limit(out, specs.max_degree);
  out += ", max_constraint_degree=";
  append_limit(out, specs.max_constraint_degree);
  out += ", max_num_variables=";
  append_limit(out, specs.max_num_variables);
  out.push_back(')');
}

}  // namespace ov
