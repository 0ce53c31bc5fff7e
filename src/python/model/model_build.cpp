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

// The item slots of a new one-dimensional NumPy object array, for the time the object lives.
class ObjectSlots {
 public:
  static PyResult<ObjectSlots> of(PyObject* array) {
    ObjectSlots slots;
    if (PyObject_GetBuffer(array, &slots.view_, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) < 0) {
      return py_fail_fetched();
    }
    return slots;
  }
  ObjectSlots(ObjectSlots&& other) noexcept : view_(std::exchange(other.view_, Py_buffer{})) {}
  ObjectSlots& operator=(ObjectSlots&&) = delete;
  ~ObjectSlots() {
    if (view_.obj != nullptr) PyBuffer_Release(&view_);
  }

  /// Puts the new reference `item` in slot `i`, dropping the None there.
  void set(size_t i, PyRef item) noexcept {
    PyObject*& slot = static_cast<PyObject**>(view_.buf)[i];
    Py_XDECREF(std::exchange(slot, item.release()));
  }
  PyObject* get(size_t i) const noexcept { return static_cast<PyObject**>(view_.buf)[i]; }

 private:
  ObjectSlots() noexcept = default;
  Py_buffer view_{};
};

// A NumPy object array of `count` new variables of `env`, item i of index `first + i`. They are
// made before the variables are added (a million take a tenth of a second, between polls), so
// that a stop leaves the model as it was; `empty` fills its slots with None first, a pause of a
// few milliseconds for millions.
PyResult<PyRef> new_variable_objects(uint64_t count, const EnvHandle& env, uint32_t first) {
  PyRef numpy = PyRef::steal(PyImport_ImportModule("numpy"));
  if (!numpy) return py_fail_fetched();
  // More items than an array can hold: as many variables could not be held either.
  if (count > static_cast<uint64_t>(PY_SSIZE_T_MAX)) {
    PyErr_NoMemory();
    return py_fail_fetched();
  }
  PyRef flat =
      PyRef::steal(PyObject_CallMethod(numpy.get(), "empty", "(nO)", static_cast<Py_ssize_t>(count),
                                       reinterpret_cast<PyObject*>(&PyBaseObject_Type)));
  if (!flat) return py_fail_fetched();
  if (count == 0) return flat;
  ObjectSlots slots = OV_TRY(ObjectSlots::of(flat.get()));
  InterruptPoll poll;
  for (uint64_t i = 0; i < count; ++i) {
    OV_TRY(as_py_result(poll.step()));
    slots.set(i, OV_TRY(PyVariable::wrap(VarRef(env, static_cast<uint32_t>(first + i)))));
  }
  return flat;
}

// Gives the items of `flat`, from the first whose index the environment did not give as
// `first + i`, the indices it gave (a variable another thread added meanwhile took one).
PyResult<void> correct_indices(PyObject* flat, const std::vector<uint32_t>& indices,
                               const EnvHandle& env, uint32_t first) {
  size_t i = 0;
  while (i < indices.size() && indices[i] == static_cast<uint32_t>(first + i)) ++i;
  if (i == indices.size()) [[likely]]
    return {};
  ObjectSlots slots = OV_TRY(ObjectSlots::of(flat));
  for (; i < indices.size(); ++i) PyVariable::payload(slots.get(i)) = VarRef(env, indices[i]);
  return {};
}

// `flat` as an array of `shape`, row-major: a view of it.
PyResult<PyRef> reshaped(PyObject* flat, const std::vector<uint64_t>& shape) {
  PyRef dims = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(shape.size())));
  if (!dims) return py_fail_fetched();
  for (size_t i = 0; i < shape.size(); ++i) {
    PyObject* axis = PyLong_FromUnsignedLongLong(shape[i]);
    if (axis == nullptr) return py_fail_fetched();
    PyTuple_SET_ITEM(dims.get(), static_cast<Py_ssize_t>(i), axis);
  }
  PyRef array = PyRef::steal(PyObject_CallMethod(flat, "reshape", "(O)", dims.get()));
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
  const EnvHandle env = self.model.read()->environment;
  // The batch takes the indices from the environment's next one on.
  const uint32_t first = env.read()->next_idx();
  PyRef flat = OV_TRY(new_variable_objects(*count, env, first));
  const std::vector<uint32_t> indices = OV_TRY(as_py_result(
      add_model_variable_array(self.model, name, shape.axes, spec, delimiter.value_or(","))));
  OV_TRY(correct_indices(flat.get(), indices, env, first));
  return reshaped(flat.get(), shape.axes);
}

// The constraint is copied under its own lock before the model is locked.
Status add_constraint(Payload& self, ConstraintHandle constraint, Optional<std::string_view> name) {
  InterruptPoll poll;
  Constraint copy = OV_TRY(constraint.read()->clone(poll));
  std::optional<std::string> owned;
  if (name) owned.emplace(*name);
  return add_model_constraint(self.model, std::move(copy), std::move(owned));
}

PyResult<PyRef> add_constraints(Payload& self, ConstraintsIn constraints, Optional<NameIn> names) {
  ConstraintBatch batch = OV_TRY(prepare_batch(std::move(constraints), std::move(names)));
  PyRef brought = OV_TRY(brought_names(batch));
  const std::vector<std::string> added = OV_TRY(as_py_result([&] {
    auto model = self.model.write();
    return add_batch(model->constraints, &model->environment, std::move(batch));
  }()));
  return with_added_names(std::move(brought), added);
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
