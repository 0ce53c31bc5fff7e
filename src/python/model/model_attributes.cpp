// `PyModel` attributes (live views, values, assignable parts) and read-only queries.
#include <functional>
#include <optional>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include "core/model/specs_satisfies.hpp"
#include "hashing/content_hash.hpp"
#include "python/constraint/constraint_batch.hpp"
#include "python/constraint/constraint_collection.hpp"
#include "python/environment/py_environment.hpp"
#include "python/expression/py_expression.hpp"
#include "python/frame/entry.hpp"
#include "python/model/model_objective.hpp"
#include "python/model/model_specs.hpp"
#include "python/model/py_model.hpp"
#include "python/utilities/enums.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

namespace {

// Every caller here takes the object's borrow before reaching the model through this.
const ModelHandle& model_of(PyObject* self) { return PyModel::payload(self).model; }

// A value read under the model's read lock, with the object borrowed shared.
template <class Fn>
auto read_model(PyObject* self, Fn&& fn)
    -> decltype(PanicHookScope::run(std::declval<std::function<std::invoke_result_t<Fn, const Model&>()>>())) {
  // The shared borrow is taken first; its failure is returned before any lock is taken.
  auto borrow = OV_TRY(PyModel::borrow(self));
  // The read guard lives only inside the lambda, so the lock is released before the caller turns
  // the value into a Python object, as get_name does with make_str.
  return PanicHookScope::run([&] {
    auto model = model_of(self).read();
    return fn(*model);
  });
}

// Converts an attribute's new value; a failure gets a note naming the attribute, so the setters
// report, for example, "name" on a wrong type.
template <class T, class Extract>
PyResult<T> convert_value(PyObject* value, Extract&& extract, const char* name) {
  auto result = extract(value);
  if (!result) return py_fail(with_argument_note(std::move(result).error(), name));
  return std::move(*result);
}

// --- metadata ------------------------------------------------------------------------------------

PyResult<PyRef> get_metadata(PyObject* self) {
  // Metadata sits on the payload, not in the model, so only the borrow is taken and no model lock.
  auto borrow = OV_TRY(PyModel::borrow(self));
  return PyModelMetadata::wrap(PyModel::payload(self).metadata);
}

PyResult<MetadataHandle> extract_metadata(PyObject* object) {
  // The type check comes first, so an object of another class fails before any borrow is tried.
  OV_TRY(PyModelMetadata::downcast(object));
  auto borrow = OV_TRY(PyModelMetadata::borrow(object));
  return PyModelMetadata::payload(object);
}

PyResult<void> set_metadata(PyObject* self, PyObject* value) {
  MetadataHandle metadata =
      OV_TRY(convert_value<MetadataHandle>(value, extract_metadata, "metadata"));
  auto borrow = OV_TRY(PyModel::borrow_mut(self));
  // After the swap the previous handle is in the local and is dropped when the function returns.
  std::swap(PyModel::payload(self).metadata, metadata);
  return {};
}

// --- name and sense --------------------------------------------------------------------------------

PyResult<PyRef> get_name(PyObject* self) {
  std::string name = OV_TRY(read_model(self, [](const Model& m) { return m.name; }));
  return make_str(name);
}

PyResult<void> set_name(PyObject* self, PyObject* value) {
  // The view points into the Python str; an owned copy is made before the write lock so the lock
  // covers only the move.
  std::string_view text = OV_TRY(convert_value<std::string_view>(value, extract_str, "name"));
  auto borrow = OV_TRY(PyModel::borrow_mut(self));
  std::string name(text);
  return PanicHookScope::run([&] { model_of(self).write()->name = std::move(name); });
}

PyResult<PyRef> get_sense(PyObject* self) {
  Sense sense = OV_TRY(read_model(self, [](const Model& m) { return m.sense; }));
  return PySense::variant_object(sense);
}

// Shared by the attribute setter and set_sense; both take the exclusive borrow before calling it.
PyResult<void> store_sense(PyObject* self, Sense sense) {
  return PanicHookScope::run([&] { model_of(self).write()->sense = sense; });
}

PyResult<void> set_sense_attribute(PyObject* self, PyObject* value) {
  // Unlike set_sense, the value is converted before the borrow, so a bad value is reported even
  // when the object is already borrowed.
  Sense sense = OV_TRY(convert_value<Sense>(value, &PySense::extract, "sense"));
  auto borrow = OV_TRY(PyModel::borrow_mut(self));
  return store_sense(self, sense);
}

constexpr const char* kSenseName[] = {"sense"};
// One positional parameter, none positional-only, one required.
constexpr ParameterDescription kSetSense{"set_sense", "PyModel", kSenseName, 0, 1};

// The exclusive borrow comes before the argument's conversion here.
PyResult<PyRef> set_sense(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyModel::borrow_mut(self));
  Sense sense = OV_TRY(args.get(0, &PySense::extract));
  OV_TRY(store_sense(self, sense));
  // Returns None, as a Python method without a result.
  return none();
}

// --- counts ------------------------------------------------------------------------------------

PyResult<PyRef> get_num_variables(PyObject* self) {
  size_t n = OV_TRY(read_model(self, [](const Model& m) { return m.num_variables(); }));
  return PyRef::steal(PyLong_FromSize_t(n));
}

PyResult<PyRef> get_num_constraints(PyObject* self) {
  // Counts the entries of the model's constraint collection.
  size_t n = OV_TRY(read_model(self, [](const Model& m) { return m.constraints.size(); }));
  return PyRef::steal(PyLong_FromSize_t(n));
}

// --- objective and constraints -------------------------------------------------------------------

PyResult<PyRef> get_objective(PyObject* self) {
  auto borrow = OV_TRY(PyModel::borrow(self));
  // The expression is built from the model handle itself, not from a copy of the current
  // objective.
  return PyExpression::wrap(PyExprContent(model_of(self)));
}

PyResult<void> set_objective_attribute(PyObject* self, PyObject* value) {
  OpsOther operand = OV_TRY(convert_value<OpsOther>(value, &OpsOther::extract, "obj"));
  auto borrow = OV_TRY(PyModel::borrow_mut(self));
  // prepare_objective turns a variable into itself times 1.0 and a number into a constant of the
  // model's environment; std::nullopt passes no sense.
  Expression objective = OV_TRY(prepare_objective(model_of(self), operand));
  return store_objective(model_of(self), std::move(objective), std::nullopt);
}

PyResult<PyRef> get_constraints(PyObject* self) {
  auto borrow = OV_TRY(PyModel::borrow(self));
  // Likewise a collection over the model handle, not a copy of its constraints.
  return PyConstraintCollection::wrap(PyConstraintCollectionContent(model_of(self)));
}

// The source is copied under its own lock before this model is locked, so assigning a view of
// this model to it works; every constraint must be of the model's environment.
PyResult<void> set_constraints(PyObject* self, PyObject* value) {
  auto content = OV_TRY(convert_value<PyConstraintCollectionContent>(
      value, &PyConstraintCollection::extract, "coll"));
  auto borrow = OV_TRY(PyModel::borrow_mut(self));
  return PanicHookScope::run([&]() -> Status {
    ConstraintCollection copy = content.copy();
    auto model = model_of(self).write();
    // Every constraint is checked before the assignment, so one that fails check_entering leaves
    // the model's constraints unchanged.
    for (const auto& [key, constraint] : copy.data) {
      OV_TRY(check_entering(&model->environment, constraint));
    }
    model->constraints = std::move(copy);
    return {};
  });
}

PyResult<PyRef> get_environment(PyObject* self) {
  // The handle is copied out under the lock and wrapped after it is released.
  EnvHandle env = OV_TRY(read_model(self, [](const Model& m) { return m.environment; }));
  return PyEnvironment::wrap(std::move(env));
}

// --- queries ---------------------------------------------------------------------------------------

PyResult<PyRef> variables(PyObject* self) {
  // The list is built under the read lock; the Python objects are made after it.
  auto vars = OV_TRY(read_model(self, [](const Model& m) { return m.variables(); }));
  return wrap_variable_list(std::move(vars));
}

PyResult<PyRef> vtypes(PyObject* self) {
  auto types = OV_TRY(read_model(self, [](const Model& m) { return m.vtypes(); }));
  return ToPy<std::vector<Vtype>>::convert(std::move(types));
}

constexpr const char* kNameParam[] = {"name"};
// One required positional parameter, name.
constexpr ParameterDescription kGetVariable{"get_variable", "PyModel", kNameParam, 0, 1};

PyResult<PyRef> get_variable(PyObject* self, const Arguments& args) {
  std::string_view name = OV_TRY(args.get(0, extract_str));
  VarRef var = OV_TRY(
      read_model(self, [&](const Model& m) { return Environment::get(m.environment, name); }));
  return PyVariable::wrap(std::move(var));
}

PyResult<PyRef> hash_method(PyObject* self) {
  // content_hash of the whole model, computed under the read lock and given to Python as an
  // unsigned 64-bit integer.
  uint64_t hash = OV_TRY(read_model(self, [](const Model& m) { return content_hash(m); }));
  return PyRef::steal(PyLong_FromUnsignedLongLong(hash));
}

PyResult<PyRef> get_specs(PyObject* self) {
  ModelSpecs specs = OV_TRY(read_model(self, [](const Model& m) { return m.specs(); }));
  return PyModelSpecs::wrap(specs);
}

constexpr const char* kSpecsParam[] = {"specs"};
constexpr ParameterDescription kSatisfies{"satisfies", "PyModel", kSpecsParam, 0, 1};

PyResult<PyRef> model_satisfies(PyObject* self, const Arguments& args) {
  // The limit is converted before the model is read; the model's own specs are then computed and
  // tested against it.
  ModelSpecs limit = OV_TRY(args.get(0, &PyModelSpecs::extract));
  ModelSpecs specs = OV_TRY(read_model(self, [](const Model& m) { return m.specs(); }));
  return boolean(satisfies(specs, limit));
}

// Assignable attributes have a setter_def of the same name beside the getter; num_variables,
// num_constraints and environment have none and are read-only. Each docstring starts with
// "name($self, ...)\n--\n\n", the form CPython reads as the text signature.
const MethodDef kDefs[] = {
    getter_def("_metadata", &getter_entry<&get_metadata>),
    setter_def("_metadata", &setter_entry<&set_metadata>),
    getter_def("name", &getter_entry<&get_name>),
    setter_def("name", &setter_entry<&set_name>),
    getter_def("sense", &getter_entry<&get_sense>),
    setter_def("sense", &setter_entry<&set_sense_attribute>),
    getter_def("num_variables", &getter_entry<&get_num_variables>),
    getter_def("num_constraints", &getter_entry<&get_num_constraints>),
    getter_def("objective", &getter_entry<&get_objective>),
    setter_def("objective", &setter_entry<&set_objective_attribute>),
    getter_def("constraints", &getter_entry<&get_constraints>),
    setter_def("constraints", &setter_entry<&set_constraints>),
    getter_def("environment", &getter_entry<&get_environment>),
    method_fastcall("set_sense", &fastcall_entry<kSetSense, &set_sense>,
                    "set_sense($self, sense)\n--\n\n"),
    method_noargs("variables", &noargs_entry<&variables>, "variables($self)\n--\n\n"),
    method_noargs("vtypes", &noargs_entry<&vtypes>, "vtypes($self)\n--\n\n"),
    method_fastcall("get_variable", &fastcall_entry<kGetVariable, &get_variable>,
                    "get_variable($self, name)\n--\n\n"),
    method_noargs("hash", &noargs_entry<&hash_method>, "hash($self)\n--\n\n"),
    method_noargs("get_specs", &noargs_entry<&get_specs>, "get_specs($self)\n--\n\n"),
    method_fastcall("satisfies", &fastcall_entry<kSatisfies, &model_satisfies>,
                    "satisfies($self, specs)\n--\n\n"
                    "Test whether the model satisfies a set of structural specs."),
};
const MethodBlock kBlock{kDefs, {}};

}  // namespace

OV_PY_METHOD_BLOCK(ClassId::PyModel, kBlock);

}  // namespace ov::py
