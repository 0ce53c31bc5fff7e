// `PyConstraint`'s class: constructor, attributes, comparisons, texts and capsule methods.
#include <optional>
#include <string>
#include <utility>

#include "core/model/constraint_name.hpp"
#include "io/constraint_text.hpp"
#include "python/constraint/py_constraint.hpp"
#include "python/expression/py_expression.hpp"
#include "python/frame/capsule.hpp"
#include "python/frame/entry.hpp"
#include "python/frame/lock_pair.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/extract_objects.hpp"

namespace ov::py {

PyResult<ConstraintHandle> PyConstraint::extract(PyObject* object) {
  return extract_held<PyConstraint>(object, "_c", "Expected (Py)Constraint");
}

namespace {

constexpr const char* kNewNames[] = {"lhs", "rhs", "cmp", "name"};
constexpr ParameterDescription kNew{"__new__", "PyConstraint", kNewNames, 0, 3};

PyResult<std::optional<std::string>> extract_optional_name(PyObject* object) {
  if (object == nullptr || object == Py_None) return std::optional<std::string>();
  return std::optional<std::string>(std::string(OV_TRY(extract_str(object))));
}

PyResult<PyRef> constraint_new(PyTypeObject* type, const Arguments& args) {
  OpsOther lhs = OV_TRY(args.get(0, &OpsOther::extract));
  OpsOther rhs = OV_TRY(args.get(1, &OpsOther::extract));
  Comparator comparator = OV_TRY(args.get(2, &PyComparator::extract));
  std::optional<std::string> name =
      OV_TRY(args.get_or(3, &extract_optional_name, std::optional<std::string>()));
  ConstraintHandle handle =
      OV_TRY(constraint_from_operands(std::move(lhs), std::move(rhs), comparator, std::move(name)));
  return PyConstraint::wrap_in(type, std::move(handle));
}

PyResult<PyRef> get_name(PyObject* self) {
  auto borrow = OV_TRY(PyConstraint::borrow(self));
  std::string name = OV_TRY(PanicHookScope::run([&] { return PyConstraint::payload(self).read()->name; }));
  return make_str(name);
}

PyResult<void> set_name(PyObject* self, PyObject* value) {
  auto extracted = extract_str(value);
  if (!extracted) return py_fail(with_argument_note(std::move(extracted).error(), "name"));
  std::string_view name = *extracted;
  auto borrow = OV_TRY(PyConstraint::borrow(self));
  return PanicHookScope::run([&]() -> Status {
    auto guard = PyConstraint::payload(self).write();
    OV_TRY(validate_constraint_name(name));
    guard->name = std::string(name);
    guard->auto_name = false;
    return {};
  });
}

PyResult<PyRef> get_lhs(PyObject* self) {
  auto borrow = OV_TRY(PyConstraint::borrow(self));
  Expression lhs = OV_TRY(PanicHookScope::run([&] { return PyConstraint::payload(self).read()->lhs.clone(); }));
  return wrap_expression(std::move(lhs));
}

PyResult<PyRef> get_rhs(PyObject* self) {
  auto borrow = OV_TRY(PyConstraint::borrow(self));
  double rhs = OV_TRY(PanicHookScope::run([&] { return PyConstraint::payload(self).read()->rhs; }));
  return PyRef::steal(PyFloat_FromDouble(rhs));
}

PyResult<PyRef> get_comparator(PyObject* self) {
  auto borrow = OV_TRY(PyConstraint::borrow(self));
  Comparator comparator =
      OV_TRY(PanicHookScope::run([&] { return PyConstraint::payload(self).read()->comparator; }));
  return PyComparator::variant_object(comparator);
}

constexpr const char* kOtherName[] = {"other"};
constexpr ParameterDescription kEqualContents{"equal_contents", "PyConstraint", kOtherName, 0, 1};

PyResult<PyRef> equal_contents(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyConstraint::borrow(self));
  ConstraintHandle other = OV_TRY(args.get(0, &PyConstraint::extract));
  bool equal = OV_TRY(PanicHookScope::run([&] {
    return with_read_read(PyConstraint::payload(self), other, [](const Constraint& a, const Constraint& b) {
      return a.lhs.contents_within(b.lhs) && a.rhs == b.rhs && a.comparator == b.comparator;
    });
  }));
  return boolean(equal);
}

PyResult<PyRef> richcompare(PyObject* self, PyObject* other, int op) {
  if (op == Py_NE) return negated_equality(self, other);
  if (op != Py_EQ) return not_implemented();
  auto borrow = OV_TRY(PyConstraint::borrow(self));
  auto handle = PyConstraint::extract(other);
  if (!handle) return not_implemented();
  bool equal = OV_TRY(PanicHookScope::run([&] {
    return with_read_read(PyConstraint::payload(self), *handle, [](const Constraint& a, const Constraint& b) {
      return a.lhs.is_equal(b.lhs, Expression::Offsets::Ignored) && a.rhs == b.rhs && a.comparator == b.comparator &&
             a.name == b.name;
    });
  }));
  return boolean(equal);
}

PyResult<PyRef> text(PyObject* self) {
  auto borrow = OV_TRY(PyConstraint::borrow(self));
  std::string out = OV_TRY(PanicHookScope::run([&] {
    std::string text;
    fmt_display(text, *PyConstraint::payload(self).read(), PyFmtOpts::display());
    return text;
  }));
  return make_str(out);
}

const MethodDef kDefs[] = {
    getter_def("name", &getter_entry<&get_name>),
    setter_def("name", &setter_entry<&set_name>),
    getter_def("lhs", &getter_entry<&get_lhs>),
    getter_def("rhs", &getter_entry<&get_rhs>),
    getter_def("comparator", &getter_entry<&get_comparator>),
    method_fastcall("equal_contents", &fastcall_entry<kEqualContents, &equal_contents>,
                    "equal_contents($self, other)\n--\n\n"),
};
const PyType_Slot kSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&new_entry<kNew, &constraint_new>)},
    {Py_tp_richcompare, reinterpret_cast<void*>(&object_entry<&richcompare, PyObject*, PyObject*, int>)},
    {Py_tp_str, reinterpret_cast<void*>(&object_entry<&text, PyObject*>)},
    {Py_tp_repr, reinterpret_cast<void*>(&object_entry<&text, PyObject*>)},
};
const MethodBlock kBlock{kDefs, kSlots};

}  // namespace

constexpr char kCapsuleName[] = "builtins.capsule.PyConstraint";

OV_PY_CLASS(PyConstraint);
OV_PY_METHOD_BLOCK(ClassId::PyConstraint, kBlock);
OV_PY_METHOD_BLOCK(ClassId::PyConstraint, (PayloadCapsule<PyConstraint, kCapsuleName>::block()));

}  // namespace ov::py
