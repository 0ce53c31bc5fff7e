// `PyModel`: payload makers, the model extractor, construction, texts, capsules, and the one
// declaration of the class's whole surface (bodies in the files of model_members.hpp).
#include "python/model/py_model.hpp"

#include <optional>
#include <string>
#include <utility>

#include "base/interrupt.hpp"
#include "core/model/variables_exist.hpp"
#include "io/model_text.hpp"
#include "python/frame/capsule.hpp"
#include "python/frame/class_builder.hpp"
#include "python/model/model_attributes.hpp"
#include "python/model/model_evaluation.hpp"
#include "python/model/model_members.hpp"
#include "python/utilities/extract_objects.hpp"
#include "python/utilities/long_text.hpp"

namespace ov::py {

// Every new payload pairs the model with a fresh, empty metadata map, and decode, deep_clone,
// extract and the constructor all go through here, so none of them carries metadata over.
PyModelPayload PyModel::from_model(Model model) {
  return PyModelPayload{ModelHandle::make(std::move(model)), MetadataHandle::make()};
}

namespace {

// The model handle of a `PyModel` not held exclusively right now.
std::optional<ModelHandle> model_handle_of(PyObject* object) {
  // Yields nothing when no payload can be cloned from the object, for example while it is held
  // exclusively; extract then tries the object's `_m` attribute.
  auto payload = try_clone_payload<PyModel>(object);
  if (!payload) return std::nullopt;
  return std::move(payload->model);
}

}  // namespace

PyResult<PyModelPayload> PyModel::extract(PyObject* object) {
  // The object is tried first and then its `_m` attribute. A null attribute read just leaves the
  // handle empty, but a failing read is propagated by OV_TRY.
  std::optional<ModelHandle> handle = model_handle_of(object);
  if (!handle) {
    if (PyRef held = OV_TRY(read_attribute_quietly(object, "_m")))
      handle = model_handle_of(held.get());
  }
  if (!handle) return py_fail_fixed(PyExc::TypeError, "Expected (Py)Model");
  // The terms of millions of rows take a while to copy.
  InterruptPoll poll;
  // The result is a clone on a new model handle with new metadata, so later edits to the source
  // object do not reach the caller's payload. The clone polls for interrupts and fails with that
  // error if one arrives.
  return from_model(OV_TRY(as_py_result(handle->read()->clone(poll))));
}

namespace {

// The capsule pair: (metadata capsule, model capsule), each an object of the capsule type.
struct CapsulePairArg {
  // Both pointers are borrowed from the argument tuple and stay valid only while the call's
  // argument is alive.
  PyObject* metadata;
  PyObject* model;
  static PyResult<CapsulePairArg> extract(PyObject* object) {
    // Exactly two items are required, in the order (metadata, model), which matches what
    // to_capsule returns.
    PyObject* pair = OV_TRY(extract_tuple(object, 2));
    PyObject* metadata = OV_TRY(extract_capsule(PyTuple_GET_ITEM(pair, 0)));
    PyObject* model = OV_TRY(extract_capsule(PyTuple_GET_ITEM(pair, 1)));
    return CapsulePairArg{metadata, model};
  }
};

}  // namespace

template <>
struct FromPy<CapsulePairArg> : ExtractVia<&CapsulePairArg::extract> {};

namespace {

// Without an environment the calling thread's active one is used, else a new one.
PyModelPayload model_new(Optional<std::string_view> name, Sense sense, Optional<EnvHandle> env) {
  if (!env) env = peek_active_environment();
  // The view lives only for the call, so the name is copied into an owned string; an absent name
  // stays nullopt.
  std::optional<std::string> owned;
  if (name) owned.emplace(*name);
  EnvHandle environment = env ? std::move(*env) : Environment::create();
  return PyModel::from_model(Model::create(std::move(owned), sense, std::move(environment)));
}

// Made a str with polls once the lock is released: a model of millions of terms has a text of
// hundreds of megabytes.
template <Status (*Render)(std::string&, const Model&, const PyFmtOpts&)>
Result<LongText> model_text(const PyModelPayload& self) {
  // The read lock is held for the whole render, so the text reflects one state of the model. The
  // existence check runs before any rendering, so a failure produces no partial text.
  auto model = self.model.read();
  OV_TRY(check_variables_exist(*model));
  LongText out;
  OV_TRY(Render(out.text, *model, PyFmtOpts::display()));
  return out;
}

// These are thin adapters that give fmt_display and fmt_repr the exact signature that model_text's
// template parameter requires.
Status render_display(std::string& out, const Model& model, const PyFmtOpts& opts) {
  return fmt_display(out, model, opts);
}
Status render_repr(std::string& out, const Model& model, const PyFmtOpts& opts) {
  return fmt_repr(out, model, opts);
}

// The metadata capsule is made first. If making the model capsule then fails, the metadata capsule
// is released when its PyRef goes out of scope.
PyResult<std::pair<PyRef, PyRef>> to_capsule(const PyModelPayload& self) {
  PyRef metadata = OV_TRY(make_capsule(self.metadata, PyModelMetadata::kCapsule));
  PyRef model = OV_TRY(make_capsule(self.model, PyModel::kCapsule));
  return std::pair{std::move(metadata), std::move(model)};
}

// The payload is built straight from the handles read out of the capsules, with no clone as in
// extract. Each read checks the capsule against the expected kCapsule name.
PyResult<PyModelPayload> from_capsule(CapsulePairArg capsule) {
  MetadataHandle metadata =
      OV_TRY(read_capsule<MetadataHandle>(capsule.metadata, PyModelMetadata::kCapsule));
  ModelHandle model = OV_TRY(read_capsule<ModelHandle>(capsule.model, PyModel::kCapsule));
  return PyModelPayload{std::move(model), std::move(metadata)};
}

}  // namespace

void PyModel::define(ClassBuilder<PyModel>& c) {
  namespace m = model_members;
  // model_new builds the payload through from_model, so a newly constructed model always starts
  // with empty metadata.
  c.constructor<"(name, sense, env)", &model_new>();

  // Attributes.
  c.property<"_metadata", &m::get_metadata, &m::set_metadata, "metadata">();
  c.property<"name", &m::get_name, &m::set_name>();
  c.property<"sense", &m::get_sense, &m::set_sense_attribute>();
  c.getter<"num_variables", &m::num_variables>();
  c.getter<"num_constraints", &m::num_constraints>();
  c.property<"objective", &m::get_objective, &m::set_objective_attribute, "obj">();
  c.property<"constraints", &m::get_constraints, &m::set_constraints, "coll">();
  c.getter<"environment", &m::get_environment>();

  // Queries.
  c.method<"set_sense(sense)", &m::set_sense>();
  c.method<"variables()", &m::variables>();
  c.method<"vtypes()", &m::vtypes>();
  c.method<"get_variable(name)", &m::get_variable>();
  c.method<"hash()", &m::hash>();
  c.method<"get_specs()", &m::get_specs>();
  c.method<"satisfies(specs)", &m::satisfies>(
      "Test whether the model satisfies a set of structural specs.");

  // Building.
  c.method<"add_variable(name, vtype=None, lower=..., upper=...)", &m::add_variable>();
  c.method<"add_variable_with_fallback(name, vtype=None, lower=..., upper=...)",
           &m::add_variable_with_fallback>();
  c.method<
      "add_variables(name, shape, vtype=None, lower=..., upper=..., with_fallback=False, "
      "delimiter=None)",
      &m::add_variables>();
  c.method<"add_constraint(constraint, name=None)", &m::add_constraint>();
  c.method<"add_constraints(constraints, name)", &m::add_constraints>();
  c.method<"set_objective(expression, sense=None)", &m::set_objective>();
  c.method<"add_objective(expression)", &m::add_objective>();

  // Evaluation.
  c.method<"evaluate(solution, tol=None)", &model_evaluation::evaluate>(
      "Evaluate the model against a full solution and return the enriched result.\n"
      "\n"
      "`tol` is forwarded to constraint evaluation for floating-point\n"
      "comparisons (`==`, `<=`, and `>=`).");
  c.method<"evaluate_sample(sample, tol=None)", &model_evaluation::evaluate_sample>(
      "Evaluate the model against a single sample view.\n"
      "\n"
      "The sample is first extracted into a one-row solution because the core\n"
      "evaluation path works on full `Solution` objects. `tol` is forwarded to\n"
      "constraint evaluation for floating-point comparisons (`==`, `<=`, and\n"
      "`>=`).");
  c.method<"violated_constraints(sample, tol=None)", &model_evaluation::violated_constraints>(
      "Return the constraints violated by a specific sample.\n"
      "\n"
      "`tol` is forwarded to constraint evaluation for floating-point\n"
      "comparisons (`==`, `<=`, and `>=`).");

  // The model as a whole.
  c.method<"substitute(target, replacement)", &m::substitute>(
      "Substitute one variable in the model with another expression.\n"
      "\n"
      "The model is changed in place: every occurrence of `target` in the objective "
      "and in the constraints is replaced by `replacement` through the core "
      "substitution.");
  c.method<"equal_contents(other)", &m::equal_contents>(
      "Compare two models by content instead of pointer identity.");
  c.method<"deep_clone()", &m::deep_clone>("Deep-clone the model and its environment content.");

  // Byte form.
  c.method<"encode(compress=True, level=3)", &m::encode>(
      "Serialize the model into a compact binary format.\n"
      "\n"
      "Parameters\n"
      "----------\n"
      "compress : bool, optional\n"
      "    Whether to compress the binary output. Default is True.\n"
      "level : int, optional\n"
      "    Compression level (0\xe2\x80\x93"
      "9). Default is 3.\n"
      "\n"
      "Returns\n"
      "-------\n"
      "bytes\n"
      "    Encoded model representation.\n"
      "\n"
      "Raises\n"
      "------\n"
      "IOError\n"
      "    If serialization fails.");
  // serialize binds the same m::encode, so the two names cannot behave differently.
  c.method<"serialize(compress=True, level=3)", &m::encode>(
      "Alias for `encode()`.\n"
      "\n"
      "See `encode()` for full documentation.");
  // decode ignores the class argument it receives, so calling it on a subclass still produces a
  // payload built by from_model.
  c.class_method<"decode(data)", &m::decode>(
      "Reconstruct a model from encoded bytes.\n"
      "\n"
      "Parameters\n"
      "----------\n"
      "data : bytes\n"
      "    Binary blob returned by `encode()`.\n"
      "\n"
      "Returns\n"
      "-------\n"
      "Model\n"
      "    Deserialized model object.\n"
      "\n"
      "Raises\n"
      "------\n"
      "DecodeError\n"
      "    If decoding fails due to corruption or incompatibility.");
  // deserialize binds the same m::decode as `decode`.
  c.class_method<"deserialize(data)", &m::decode>(
      "Alias for `decode()`.\n"
      "\n"
      "See `decode()` for full documentation.");

  // Slots and capsules.
  c.slot<Py_tp_str, &model_text<&render_display>>();
  // str and repr share model_text and differ only in the renderer; both pass PyFmtOpts::display().
  c.slot<Py_tp_repr, &model_text<&render_repr>>();
  // hash(model) comes from the model's content hash taken under its read lock, so the value
  // changes when the model is edited.
  c.slot<Py_tp_hash, &m::model_hash>();
  // _to_capsule and _from_capsule use the same pair order (metadata, model) and the same capsule
  // names, so one's output is the other's input.
  c.method<"_to_capsule()", &to_capsule>();
  c.static_method<"_from_capsule(capsule)", &from_capsule>();
}

}  // namespace ov::py
