// `PyModel` building: variables singly and as arrays, constraints singly and in batches, and the
// objective replaced or added to; with the argument forms of these methods.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/constraint_batch.hpp"
#include "core/model/model_edits.hpp"
#include "core/model/model_variables.hpp"
#include "python/bounds/py_bounds.hpp"
#include "python/expression/py_expression.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/frame/results.hpp"
#include "python/model/model_members.hpp"

namespace ov::py {

PyResult<BoundSideArg> BoundSideArg::extract(PyObject* object) {
  return BoundSideArg{OV_TRY(BoundArg::extract(object))};
}

PyResult<ShapeArg> ShapeArg::extract(PyObject* object) {
  auto axes = extract_sequence<uint64_t>(object, &extract_uint64);
  if (axes) return ShapeArg{std::move(*axes)};
  OV_TRY(propagate_stop(axes));
  auto single = extract_uint64(object);
  if (single) return ShapeArg{{*single}};
  static constexpr std::array<std::string_view, 2> kForms{"Tuple", "Single"};
  std::array<PendingPyError, 2> failures{
      field_extraction_error("Shape::Tuple", std::move(axes).error()),
      field_extraction_error("Shape::Single", std::move(single).error())};
  return py_fail(enum_extraction_error("Shape", kForms, failures));
}

PyResult<ExpressionObjectArg> ExpressionObjectArg::extract(PyObject* object) {
  OV_TRY(PyExpression::downcast(object));
  auto borrow = OV_TRY(PyExpression::borrow(object));
  return ExpressionObjectArg{PyExpression::payload(object)};
}

namespace model_members {

Result<Expression> prepare_objective(const ModelHandle& model, const OpsOther& operand) {
  InterruptPoll poll;
  if (const auto* expr = operand.expr()) return expr->to_expression(poll);
  if (const auto* var = operand.var()) return var->mul_scalar(1.0);
  return Expression(model.read()->environment, *operand.num());
}

namespace {

VariableSpec spec_of(const Optional<Vtype>& vtype, const Given<BoundSideArg>& lower,
                     const Given<BoundSideArg>& upper, bool with_fallback) {
  VariableSpec spec;
  spec.vtype = vtype.value_or(Vtype::Binary);
  LazySide low = lower ? lower->side : LazySide{};
  LazySide up = upper ? upper->side : LazySide{};
  if (low || up) spec.bounds = LazyBounds{low, up};
  spec.with_fallback = with_fallback;
  return spec;
}

// A NumPy object array of `shape` holding `items` (a list) in row-major order. `fromiter` stores
// the references as they are, where assigning a list would inspect every item as a possible
// sequence.
PyResult<PyRef> make_object_array(const std::vector<uint64_t>& shape, PyRef items) {
  PyRef numpy = PyRef::steal(PyImport_ImportModule("numpy"));
  if (!numpy) return py_fail_fetched();
  PyRef dims = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(shape.size())));
  if (!dims) return py_fail_fetched();
  for (size_t i = 0; i < shape.size(); ++i) {
    PyObject* axis = PyLong_FromUnsignedLongLong(shape[i]);
    if (axis == nullptr) return py_fail_fetched();
    PyTuple_SET_ITEM(dims.get(), static_cast<Py_ssize_t>(i), axis);
  }
  PyRef object_type = PyRef::borrow(reinterpret_cast<PyObject*>(&PyBaseObject_Type));
  PyRef fromiter = PyRef::steal(PyObject_GetAttrString(numpy.get(), "fromiter"));
  if (!fromiter) return py_fail_fetched();
  PyRef count = PyRef::steal(PyLong_FromSsize_t(PyList_GET_SIZE(items.get())));
  if (!count) return py_fail_fetched();
  PyObject* call_args[] = {items.get(), object_type.get(), count.get()};
  PyRef flat = PyRef::steal(PyObject_Vectorcall(fromiter.get(), call_args, 3, nullptr));
  if (!flat) return py_fail_fetched();
  PyRef reshape = PyRef::steal(PyObject_GetAttrString(flat.get(), "reshape"));
  if (!reshape) return py_fail_fetched();
  PyObject* reshape_args[] = {dims.get()};
  PyRef array = PyRef::steal(PyObject_Vectorcall(reshape.get(), reshape_args, 1, nullptr));
  if (!array) return py_fail_fetched();
  return array;
}

}  // namespace

Result<VarRef> add_variable(Payload& self, std::string_view name, Optional<Vtype> vtype,
                            Given<BoundSideArg> lower, Given<BoundSideArg> upper) {
  return add_model_variable(self.model, name, spec_of(vtype, lower, upper, false));
}

Result<VarRef> add_variable_with_fallback(Payload& self, std::string_view name,
                                          Optional<Vtype> vtype, Given<BoundSideArg> lower,
                                          Given<BoundSideArg> upper) {
  return add_model_variable(self.model, name, spec_of(vtype, lower, upper, true));
}

// The count is checked after every argument is converted; its failure is the shape's.
PyResult<PyRef> add_variables(Payload& self, std::string_view name, ShapeArg shape,
                              Optional<Vtype> vtype, Given<BoundSideArg> lower,
                              Given<BoundSideArg> upper, Given<bool> with_fallback,
                              Optional<std::string_view> delimiter) {
  std::optional<uint64_t> count = element_count(shape.axes);
  if (!count) {
    return py_fail(with_argument_note(
        PendingPyError(LazyPyError::fixed(PyExc::OverflowError, "shape has too many elements")),
        "shape"));
  }
  VariableSpec spec = spec_of(vtype, lower, upper, with_fallback.value_or(false));
  const std::vector<uint32_t> indices = OV_TRY(as_py_result(
      add_model_variable_array(self.model, name, shape.axes, spec, delimiter.value_or(","))));
  const EnvHandle env = self.model.read()->environment;
  PyRef items = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(indices.size())));
  if (!items) return py_fail_fetched();
  for (size_t i = 0; i < indices.size(); ++i) {
    PyRef var = OV_TRY(PyVariable::wrap(VarRef(env, indices[i])));
    PyList_SET_ITEM(items.get(), static_cast<Py_ssize_t>(i), var.release());
  }
  return make_object_array(shape.axes, std::move(items));
}

// The constraint is copied under its own lock before the model is locked.
Status add_constraint(Payload& self, ConstraintHandle constraint, Optional<std::string_view> name) {
  InterruptPoll poll;
  Constraint copy = OV_TRY(constraint.read()->clone(poll));
  std::optional<std::string> owned;
  if (name) owned.emplace(*name);
  return add_model_constraint(self.model, std::move(copy), std::move(owned));
}

PyResult<std::vector<std::string>> add_constraints(Payload& self, ConstraintsIn constraints,
                                                   Optional<NameIn> names) {
  ConstraintBatch batch = OV_TRY(prepare_batch(std::move(constraints), std::move(names)));
  auto model = self.model.write();
  return as_py_result(add_batch(model->constraints, &model->environment, std::move(batch)));
}

Status set_objective(Payload& self, OperandArg expression, Optional<Sense> sense) {
  Expression objective = OV_TRY(prepare_objective(self.model, expression.operand));
  return replace_objective(self.model, std::move(objective), sense);
}

// The addition is copied under its holder's lock before the model is locked.
Status add_objective(Payload& self, ExpressionObjectArg expression) {
  InterruptPoll poll;
  Expression addition = OV_TRY(expression.content.to_expression(poll));
  return add_to_objective(self.model, addition);
}

}  // namespace model_members

}  // namespace ov::py
