// `PyModelSpecs`: construction from optional fields, read-only attributes, `satisfies`, text and
// capsules.
#include "python/model/model_specs.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/model/specs_satisfies.hpp"
#include "io/specs_text.hpp"
#include "python/frame/capsule.hpp"
#include "python/frame/class_builder.hpp"
#include "python/utilities/extract_objects.hpp"

namespace ov::py {

PyResult<ModelSpecs> PyModelSpecs::extract(PyObject* object) {
  return extract_held<PyModelSpecs>(object, "_sp", "Expected (Py)ModelSpecs");
}

namespace {

ModelSpecs specs_new(Optional<Sense> sense, Optional<VtypeSet> vtypes,
                     Optional<CtypeSet> constraints, Optional<uint64_t> max_degree,
                     Optional<uint64_t> max_constraint_degree,
                     Optional<uint64_t> max_num_variables) {
  // A given constraint set is widened by with_one_sided_kinds before it is stored; an absent set
  // stays absent.
  if (constraints) constraints = with_one_sided_kinds(*constraints);
  return ModelSpecs{
      sense, vtypes, constraints, max_degree, max_constraint_degree, max_num_variables};
}

// The members of a set in variant order.
template <class E, size_t N>
std::optional<std::vector<E>> members(const std::optional<EnumSet<E>>& set) {
  // An unset field gives None, while an empty set gives an empty list, so "not given" stays
  // distinct from "given but empty".
  if (!set) return std::nullopt;
  std::vector<E> items;
  // Each index 0..N-1 is tested in order, so the list follows variant order whatever the insertion
  // order; for example, a set holding the values at indices 3 and 1 gives [1, 3]. Values at index
  // N or above would be skipped, so N is 5 for both Vtype and Ctype here.
  for (size_t i = 0; i < N; ++i) {
    if (set->contains(static_cast<E>(i))) items.push_back(static_cast<E>(i));
  }
  return items;
}

std::optional<Sense> get_sense(const ModelSpecs& specs) { return specs.sense; }
std::optional<std::vector<Vtype>> get_vtypes(const ModelSpecs& specs) {
  return members<Vtype, 5>(specs.vtypes);
}
std::optional<std::vector<Ctype>> get_constraints(const ModelSpecs& specs) {
  return members<Ctype, 5>(specs.constraints);
}
// The member pointer selects the field, so the three max_* getters share this one body.
template <std::optional<uint64_t> ModelSpecs::*Field>
std::optional<uint64_t> get_number(const ModelSpecs& specs) {
  return specs.*Field;
}

// `other` arrives as a copy made by the extractor, so it may be a PyModelSpecs or an object
// holding one in `_sp`.
bool specs_satisfies(const ModelSpecs& specs, ModelSpecs other) { return satisfies(specs, other); }

std::string text(const ModelSpecs& specs) {
  std::string out;
  fmt_display(out, specs);
  return out;
}

}  // namespace

void PyModelSpecs::define(ClassBuilder<PyModelSpecs>& c) {
  c.constructor<
      "(sense, vtypes, constraints, max_degree, max_constraint_degree, max_num_variables)",
      &specs_new>();
  c.getter<"sense", &get_sense>();
  c.getter<"vtypes", &get_vtypes>();
  c.getter<"constraints", &get_constraints>();
  c.getter<"max_degree", &get_number<&ModelSpecs::max_degree>>();
  c.getter<"max_constraint_degree", &get_number<&ModelSpecs::max_constraint_degree>>();
  c.getter<"max_num_variables", &get_number<&ModelSpecs::max_num_variables>>();
  c.method<"satisfies(other)", &specs_satisfies>();
  c.slot<Py_tp_str, &text>();
  c.slot<Py_tp_repr, &text>();
  // The capsule support carries the specs payload under kCapsule.
  add_payload_capsule<PyModelSpecs, PyModelSpecs::kCapsule>(c);
}

}  // namespace ov::py
