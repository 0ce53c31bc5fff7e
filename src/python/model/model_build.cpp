// `PyModel` building: variables singly and as arrays, constraints singly and in batches, and the
// objective replaced or added to.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/bounds/py_bounds.hpp"
#include "python/constraint/constraint_batch.hpp"
#include "python/constraint/py_constraint.hpp"
#include "python/expression/py_expression.hpp"
#include "python/frame/entry.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/model/model_objective.hpp"
#include "python/model/py_model.hpp"
#include "python/utilities/enums.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

PyResult<Expression> prepare_objective(const ModelHandle& model, const OpsOther& operand) {
  return PanicHookScope::run([&]() -> Result<Expression> {
    if (const auto* expr = operand.expr()) return expr->to_expression();
    if (const auto* var = operand.var()) return var->mul_scalar(1.0);
    return Expression(model.read()->environment, *operand.num());
  });
}

PyResult<void> store_objective(const ModelHandle& model, Expression objective,
                               std::optional<Sense> sense) {
  return PanicHookScope::run([&]() -> Status {
    auto guard = model.write();
    OV_TRY(check_same_environment(guard->environment, objective.environment));
    if (sense) guard->sense = *sense;
    guard->objective = std::move(objective);
    return {};
  });
}

namespace {

PyResult<Vtype> extract_vtype_or_binary(PyObject* object) {
  if (object == Py_None) return Vtype::Binary;
  return PyVtype::extract(object);
}

// `vtype`, `lower` and `upper` at positions `at`, `at + 1`, `at + 2`.
struct VariableSpec {
  Vtype vtype = Vtype::Binary;
  std::optional<LazyBounds> bounds;
};

PyResult<VariableSpec> extract_variable_spec(const Arguments& args, size_t at) {
  VariableSpec spec;
  spec.vtype = OV_TRY(args.get_or(at, extract_vtype_or_binary, Vtype::Binary));
  LazySide lower = OV_TRY(args.get_or(at + 1, &BoundArg::extract, LazySide{}));
  LazySide upper = OV_TRY(args.get_or(at + 2, &BoundArg::extract, LazySide{}));
  if (lower || upper) spec.bounds = LazyBounds{lower, upper};
  return spec;
}

// One variable under the model's write lock (the environment's own lock is taken inside).
Result<VarRef> create_variable(const ModelHandle& model, std::string_view name,
                               const VariableSpec& spec, bool with_fallback) {
  auto guard = model.write();
  if (with_fallback) {
    return Environment::add_variable_with_fallback(guard->environment, name, spec.vtype,
                                                   spec.bounds);
  }
  return Environment::add_variable(guard->environment, name, spec.vtype, spec.bounds);
}

constexpr const char* kAddVariableNames[] = {"name", "vtype", "lower", "upper"};
constexpr ParameterDescription kAddVariable{"add_variable", "PyModel", kAddVariableNames, 0, 1};
constexpr ParameterDescription kAddVariableFallback{"add_variable_with_fallback", "PyModel",
                                                    kAddVariableNames, 0, 1};

template <bool WithFallback>
PyResult<PyRef> add_variable(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyModel::borrow_mut(self));
  std::string_view name = OV_TRY(args.get(0, extract_str));
  VariableSpec spec = OV_TRY(extract_variable_spec(args, 1));
  VarRef var = OV_TRY(PanicHookScope::run([&] {
    return create_variable(PyModel::payload(self).model, name, spec, WithFallback);
  }));
  return PyVariable::wrap(std::move(var));
}

// --- arrays of variables -----------------------------------------------------------------------

PyResult<uint64_t> extract_axis(PyObject* object) { return extract_uint64(object); }

PyResult<std::vector<uint64_t>> extract_shape(PyObject* object) {
  auto axes = extract_sequence<uint64_t>(object, &extract_axis);
  if (axes) return std::move(*axes);
  auto single = extract_uint64(object);
  if (single) return std::vector<uint64_t>{*single};
  static constexpr std::array<std::string_view, 2> kForms{"Tuple", "Single"};
  std::array<PendingPyError, 2> failures{
      field_extraction_error("Shape::Tuple", std::move(axes).error()),
      field_extraction_error("Shape::Single", std::move(single).error())};
  return py_fail(enum_extraction_error("Shape", kForms, failures));
}

PyResult<std::string> extract_delimiter(PyObject* object) {
  if (object == Py_None) return std::string(",");
  return std::string(OV_TRY(extract_str(object)));
}

// The element count; nullopt when the product of the non-zero axes passes int64.
std::optional<uint64_t> element_count(const std::vector<uint64_t>& shape) {
  constexpr uint64_t kLimit = static_cast<uint64_t>(INT64_MAX);
  uint64_t product = 1;
  bool empty = false;
  for (uint64_t axis : shape) {
    if (axis == 0) {
      empty = true;
      continue;
    }
    if (axis > kLimit / product) return std::nullopt;
    product *= axis;
  }
  return empty ? 0 : product;
}

// A NumPy object array of `shape` holding `items` in row-major order.
PyResult<PyRef> make_object_array(const std::vector<uint64_t>& shape, std::vector<PyRef> items) {
  PyRef numpy = PyRef::steal(PyImport_ImportModule("numpy"));
  if (!numpy) return py_fail_fetched();
  PyRef dims = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(shape.size())));
  if (!dims) return py_fail_fetched();
  for (size_t i = 0; i < shape.size(); ++i) {
    PyObject* axis = PyLong_FromUnsignedLongLong(shape[i]);
    if (axis == nullptr) return py_fail_fetched();
    PyTuple_SET_ITEM(dims.get(), static_cast<Py_ssize_t>(i), axis);
  }
  PyRef empty = PyRef::steal(PyObject_GetAttrString(numpy.get(), "empty"));
  PyRef object_type = PyRef::borrow(reinterpret_cast<PyObject*>(&PyBaseObject_Type));
  if (!empty) return py_fail_fetched();
  PyRef positional = PyRef::steal(PyTuple_Pack(2, dims.get(), object_type.get()));
  if (!positional) return py_fail_fetched();
  PyRef array = PyRef::steal(PyObject_Call(empty.get(), positional.get(), nullptr));
  if (!array) return py_fail_fetched();
  if (items.empty()) return array;
  PyRef flat = PyRef::steal(PyObject_CallMethod(array.get(), "reshape", "(i)", -1));
  if (!flat) return py_fail_fetched();
  for (size_t i = 0; i < items.size(); ++i) {
    if (PySequence_SetItem(flat.get(), static_cast<Py_ssize_t>(i), items[i].get()) < 0) {
      return py_fail_fetched();
    }
  }
  return array;
}

constexpr const char* kAddVariablesNames[] = {"name",  "shape",         "vtype",    "lower",
                                              "upper", "with_fallback", "delimiter"};
constexpr ParameterDescription kAddVariables{"add_variables", "PyModel", kAddVariablesNames, 0,
                                             2};

PyResult<PyRef> add_variables(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyModel::borrow_mut(self));
  std::string_view name = OV_TRY(args.get(0, extract_str));
  std::vector<uint64_t> shape = OV_TRY(args.get(1, extract_shape));
  VariableSpec spec = OV_TRY(extract_variable_spec(args, 2));
  bool with_fallback = OV_TRY(args.get_or(5, extract_bool, false));
  std::string delimiter = OV_TRY(args.get_or(6, extract_delimiter, std::string(",")));
  std::optional<uint64_t> count = element_count(shape);
  if (!count) {
    return py_fail(args.noted(
        PendingPyError(LazyPyError::fixed(PyExc::OverflowError, "shape has too many elements")),
        1));
  }
  const ModelHandle& model = PyModel::payload(self).model;
  // The count comes from the caller: reserve no more than a bounded amount up front.
  constexpr uint64_t kReserveLimit = uint64_t{1} << 20;
  std::vector<PyRef> items;
  items.reserve(static_cast<size_t>(std::min(*count, kReserveLimit)));
  std::vector<uint64_t> index(shape.size(), 0);
  std::string element_name;
  for (uint64_t n = 0; n < *count; ++n) {
    element_name.assign(name);
    for (size_t axis = 0; axis < index.size(); ++axis) {
      if (axis > 0) element_name += delimiter;
      element_name += std::to_string(index[axis]);
    }
    VarRef var = OV_TRY(PanicHookScope::run(
        [&] { return create_variable(model, element_name, spec, with_fallback); }));
    items.push_back(OV_TRY(PyVariable::wrap(std::move(var))));
    for (size_t axis = index.size(); axis-- > 0;) {
      if (++index[axis] < shape[axis]) break;
      index[axis] = 0;
    }
  }
  return make_object_array(shape, std::move(items));
}

// --- constraints ---------------------------------------------------------------------------------

PyResult<std::optional<std::string>> extract_optional_name(PyObject* object) {
  if (object == Py_None) return std::optional<std::string>();
  return std::optional<std::string>(std::string(OV_TRY(extract_str(object))));
}

constexpr const char* kAddConstraintNames[] = {"constraint", "name"};
constexpr ParameterDescription kAddConstraint{"add_constraint", "PyModel", kAddConstraintNames,
                                              0, 1};

PyResult<PyRef> add_constraint(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyModel::borrow_mut(self));
  ConstraintHandle constraint = OV_TRY(args.get(0, extract_constraint));
  std::optional<std::string> name =
      OV_TRY(args.get_or(1, extract_optional_name, std::optional<std::string>()));
  OV_TRY(PanicHookScope::run([&]() -> Status {
    Constraint copy = *constraint.read();
    auto model = PyModel::payload(self).model.write();
    OV_TRY(check_same_environment(model->environment, copy.lhs.environment));
    OV_TRY(model->constraints.add(std::move(copy), std::move(name)));
    return {};
  }));
  return none();
}

constexpr const char* kAddConstraintsNames[] = {"constraints", "name"};
constexpr ParameterDescription kAddConstraints{"add_constraints", "PyModel",
                                               kAddConstraintsNames, 0, 2};

PyResult<PyRef> add_constraints(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyModel::borrow_mut(self));
  ConstraintsIn constraints = OV_TRY(args.get(0, &ConstraintsIn::extract));
  std::optional<NameIn> names = OV_TRY(args.get(1, [](PyObject* o) -> PyResult<std::optional<NameIn>> {
    if (o == Py_None) return std::nullopt;
    return NameIn::extract(o);
  }));
  ConstraintBatch batch = OV_TRY(prepare_batch(std::move(constraints), std::move(names)));
  auto used = OV_TRY(PanicHookScope::run([&] {
    auto model = PyModel::payload(self).model.write();
    return add_batch(model->constraints, &model->environment, std::move(batch));
  }));
  return make_str_list(used);
}

// --- objective -------------------------------------------------------------------------------------

PyResult<std::optional<Sense>> extract_optional_sense(PyObject* object) {
  if (object == Py_None) return std::optional<Sense>();
  return std::optional<Sense>(OV_TRY(PySense::extract(object)));
}

constexpr const char* kSetObjectiveNames[] = {"expression", "sense"};
constexpr ParameterDescription kSetObjective{"set_objective", "PyModel", kSetObjectiveNames, 0,
                                             1};

PyResult<PyRef> set_objective(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyModel::borrow_mut(self));
  OpsOther operand = OV_TRY(args.get(0, &OpsOther::extract));
  std::optional<Sense> sense =
      OV_TRY(args.get_or(1, extract_optional_sense, std::optional<Sense>()));
  const ModelHandle& model = PyModel::payload(self).model;
  Expression objective = OV_TRY(prepare_objective(model, operand));
  OV_TRY(store_objective(model, std::move(objective), sense));
  return none();
}

constexpr const char* kAddObjectiveNames[] = {"expression"};
constexpr ParameterDescription kAddObjective{"add_objective", "PyModel", kAddObjectiveNames, 0,
                                             1};

PyResult<PyExprContent> expression_object(PyObject* object) {
  OV_TRY(PyExpression::downcast(object));
  auto borrow = OV_TRY(PyExpression::borrow(object));
  return PyExpression::payload(object);
}

PyResult<PyRef> add_objective(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyModel::borrow_mut(self));
  PyExprContent content = OV_TRY(args.get(0, expression_object));
  OV_TRY(PanicHookScope::run([&]() -> Status {
    Expression addition = content.to_expression();
    auto model = PyModel::payload(self).model.write();
    return model->objective.add_assign(addition);
  }));
  return none();
}

const MethodDef kDefs[] = {
    method_fastcall("add_variable", &fastcall_entry<kAddVariable, &add_variable<false>>,
                    "add_variable($self, name, vtype=None, lower=..., upper=...)\n--\n\n"),
    method_fastcall("add_variable_with_fallback",
                    &fastcall_entry<kAddVariableFallback, &add_variable<true>>,
                    "add_variable_with_fallback($self, name, vtype=None, lower=..., "
                    "upper=...)\n--\n\n"),
    method_fastcall("add_variables", &fastcall_entry<kAddVariables, &add_variables>,
                    "add_variables($self, name, shape, vtype=None, lower=..., upper=..., "
                    "with_fallback=False, delimiter=None)\n--\n\n"),
    method_fastcall("add_constraint", &fastcall_entry<kAddConstraint, &add_constraint>,
                    "add_constraint($self, constraint, name=None)\n--\n\n"),
    method_fastcall("add_constraints", &fastcall_entry<kAddConstraints, &add_constraints>,
                    "add_constraints($self, constraints, name)\n--\n\n"),
    method_fastcall("set_objective", &fastcall_entry<kSetObjective, &set_objective>,
                    "set_objective($self, expression, sense=None)\n--\n\n"),
    method_fastcall("add_objective", &fastcall_entry<kAddObjective, &add_objective>,
                    "add_objective($self, expression)\n--\n\n"),
};
const MethodBlock kBlock{kDefs, {}};

}  // namespace

OV_PY_METHOD_BLOCK(ClassId::PyModel, kBlock);

}  // namespace ov::py
