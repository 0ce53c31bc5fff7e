// `PyConstraint`'s class: constructor, attributes, comparisons, texts and capsule methods.
#include <optional>
#include <string>
#include <utility>

#include "core/model/constraint_name.hpp"
#include "core/model/content_equality.hpp"
#include "core/utils/lock_pair.hpp"
#include "io/constraint_text.hpp"
#include "python/constraint/py_constraint.hpp"
#include "python/expression/py_expression.hpp"
#include "python/frame/capsule.hpp"
#include "python/frame/class_builder.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/extract_objects.hpp"

namespace ov::py {

// Accepts a PyConstraint or an object whose `_c` attribute holds one; anything else fails with the
// TypeError "Expected (Py)Constraint".
PyResult<ConstraintHandle> PyConstraint::extract(PyObject* object) {
  return extract_held<PyConstraint>(object, "_c", "Expected (Py)Constraint");
}

namespace {

PyResult<ConstraintHandle> constraint_new(OperandArg lhs, OperandArg rhs, Comparator comparator,
                                          Optional<std::string_view> name) {
  std::optional<std::string> owned;
  if (name) owned.emplace(*name);
  return constraint_from_operands(std::move(lhs.operand), std::move(rhs.operand), comparator,
                                  std::move(owned));
}

std::string get_name(const ConstraintHandle& constraint) { return constraint.read()->name; }

// The write lock is taken before validation, so an invalid name leaves both name and auto_name
// unchanged. A valid name clears auto_name, which brought_names reads to decide whether a
// constraint brings its own name into a batch.
Status set_name(const ConstraintHandle& constraint, std::string_view name) {
  auto guard = constraint.write();
  OV_TRY(validate_constraint_name(name));
  guard->name = std::string(name);
  guard->auto_name = false;
  return {};
}

// The copy is made under the read lock; the expression object after it is released.
PyResult<PyRef> get_lhs(const ConstraintHandle& constraint) {
  InterruptPoll poll;
  // Cloning polls for interrupts, so an interrupt while a large left side is copied fails the
  // getter before any expression object is made.
  Expression lhs = OV_TRY(as_py_result(constraint.read()->lhs.clone(poll)));
  return wrap_expression(std::move(lhs));
}

double get_rhs(const ConstraintHandle& constraint) { return constraint.read()->rhs; }

Comparator get_comparator(const ConstraintHandle& constraint) {
  return constraint.read()->comparator;
}

// Compares with constraints_equal_in_content, whereas == uses constraints_equal. Both take the
// read locks of both handles through with_read_read.
Result<bool> equal_contents(const ConstraintHandle& constraint, ConstraintHandle other) {
  return with_read_read(constraint, other, constraints_equal_in_content);
}

PyResult<PyRef> richcompare(Ref<PyConstraint> self, PyObject* other, int op) {
  // != is the negation of ==. Other orderings, and operands that are no constraint, give
  // NotImplemented. An extraction failure that propagate_stop treats as a stop is raised instead.
  if (op == Py_NE) return negated_equality(self.object, other);
  if (op != Py_EQ) return not_implemented();
  auto handle = PyConstraint::extract(other);
  OV_TRY(propagate_stop(handle));
  if (!handle) return not_implemented();
  return boolean(OV_TRY(as_py_result(with_read_read(self.payload, *handle, constraints_equal))));
}

Result<std::string> text(const ConstraintHandle& constraint) {
  std::string out;
  OV_TRY(fmt_display(out, *constraint.read(), PyFmtOpts::display()));
  return out;
}

}  // namespace

void PyConstraint::define(ClassBuilder<PyConstraint>& c) {
  c.constructor<"(lhs, rhs, cmp, name=None)", &constraint_new>();
  c.subclassable();
  c.property<"name", &get_name, &set_name>();
  c.getter<"lhs", &get_lhs>();
  c.getter<"rhs", &get_rhs>();
  c.getter<"comparator", &get_comparator>();
  c.method<"equal_contents(other)", &equal_contents>();
  c.slot<Py_tp_richcompare, &richcompare>();
  c.slot<Py_tp_str, &text>();
  c.slot<Py_tp_repr, &text>();
  add_payload_capsule<PyConstraint, PyConstraint::kCapsule>(c);
}

}  // namespace ov::py
