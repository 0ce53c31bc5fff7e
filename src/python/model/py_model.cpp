// `PyModel`: payload makers, the model extractor, construction, texts and capsules.
#include "python/model/py_model.hpp"

#include <optional>
#include <string>
#include <utility>

#include "io/model_text.hpp"
#include "python/environment/py_environment.hpp"
#include "python/frame/capsule.hpp"
#include "python/frame/entry.hpp"
#include "core/model/variables_exist.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/extract_objects.hpp"

namespace ov::py {

PyModelPayload PyModel::from_model(Model model) {
  return PyModelPayload{ModelHandle::make(std::move(model)), MetadataHandle::make()};
}

PyModelPayload PyModel::snapshot(const ModelHandle& model) {
  Model copy = model.read()->clone();
  return from_model(std::move(copy));
}

namespace {

// The model handle of a `PyModel` not held exclusively right now.
std::optional<ModelHandle> model_handle_of(PyObject* object) {
  auto payload = try_clone_payload<PyModel>(object);
  if (!payload) return std::nullopt;
  return std::move(payload->model);
}

}  // namespace

PyResult<PyModelPayload> PyModel::extract(PyObject* object) {
  std::optional<ModelHandle> handle = model_handle_of(object);
  if (!handle) {
    if (PyRef held = read_attribute_quietly(object, "_m")) handle = model_handle_of(held.get());
  }
  if (!handle) return py_fail_fixed(PyExc::TypeError, "Expected (Py)Model");
  return PanicHookScope::run([&] { return snapshot(*handle); });
}

namespace {

constexpr const char* kNewNames[] = {"name", "sense", "env"};
constexpr ParameterDescription kNew{"__new__", "PyModel", kNewNames, 0, 3};

PyResult<std::optional<std::string>> extract_optional_str(PyObject* object) {
  if (object == Py_None) return std::optional<std::string>();
  return std::optional<std::string>(std::string(OV_TRY(extract_str(object))));
}

PyResult<std::optional<EnvHandle>> extract_optional_env(PyObject* object) {
  if (object == Py_None) return std::optional<EnvHandle>();
  return std::optional<EnvHandle>(OV_TRY(PyEnvironment::extract(object)));
}

PyResult<PyRef> model_new(PyTypeObject* type, const Arguments& args) {
  std::optional<std::string> name = OV_TRY(args.get(0, extract_optional_str));
  Sense sense = OV_TRY(args.get(1, &PySense::extract));
  std::optional<EnvHandle> given = OV_TRY(args.get(2, extract_optional_env));
  if (!given) {
    if (auto active = get_active_environment()) given = std::move(*active);
  }
  PyModelPayload payload = OV_TRY(PanicHookScope::run([&] {
    EnvHandle env = given ? std::move(*given) : Environment::create();
    return PyModel::from_model(Model::create(std::move(name), sense, std::move(env)));
  }));
  return PyModel::wrap_in(type, std::move(payload));
}

template <void (*Render)(std::string&, const Model&, const PyFmtOpts&)>
PyResult<PyRef> model_text_slot(PyObject* self) {
  auto borrow = OV_TRY(PyModel::borrow(self));
  std::string text = OV_TRY(PanicHookScope::run([&]() -> Result<std::string> {
    auto model = PyModel::payload(self).model.read();
    OV_TRY(check_variables_exist(*model));
    std::string out;
    Render(out, *model, PyFmtOpts::display());
    return out;
  }));
  return make_str(text);
}

void render_display(std::string& out, const Model& model, const PyFmtOpts& opts) {
  fmt_display(out, model, opts);
}
void render_repr(std::string& out, const Model& model, const PyFmtOpts& opts) {
  fmt_repr(out, model, opts);
}

// The pair (metadata capsule, model capsule).
PyResult<PyRef> model_to_capsule(PyObject* self) {
  auto borrow = OV_TRY(PyModel::borrow(self));
  const PyModelPayload& payload = PyModel::payload(self);
  PyRef metadata = OV_TRY(PanicHookScope::run(
      [&] { return make_capsule(payload.metadata, PyModelMetadata::kCapsule); }));
  PyRef model =
      OV_TRY(PanicHookScope::run([&] { return make_capsule(payload.model, PyModel::kCapsule); }));
  PyObject* pair = PyTuple_Pack(2, metadata.get(), model.get());
  if (pair == nullptr) return py_fail_fetched();
  return PyRef::steal(pair);
}

constexpr const char* kCapsuleParam[] = {"capsule"};
constexpr ParameterDescription kFromCapsule{"_from_capsule", "PyModel", kCapsuleParam, 0, 1};

PyResult<PyRef> model_from_capsule(PyObject*, const Arguments& args) {
  PyObject* pair = OV_TRY(args.get(0, [](PyObject* o) { return extract_tuple(o, 2); }));
  PyObject* first = OV_TRY(args.get(0, [&](PyObject*) {
    return extract_capsule(PyTuple_GET_ITEM(pair, 0));
  }));
  PyObject* second = OV_TRY(args.get(0, [&](PyObject*) {
    return extract_capsule(PyTuple_GET_ITEM(pair, 1));
  }));
  MetadataHandle metadata = OV_TRY(PanicHookScope::run(
      [&] { return read_capsule<MetadataHandle>(first, PyModelMetadata::kCapsule); }));
  ModelHandle model = OV_TRY(
      PanicHookScope::run([&] { return read_capsule<ModelHandle>(second, PyModel::kCapsule); }));
  return PyModel::wrap(PyModelPayload{std::move(model), std::move(metadata)});
}

const MethodDef kDefs[] = {
    method_noargs("_to_capsule", &noargs_entry<&model_to_capsule>, "_to_capsule($self)\n--\n\n"),
    method_fastcall("_from_capsule", &fastcall_entry<kFromCapsule, &model_from_capsule>,
                    "_from_capsule(capsule)\n--\n\n", METH_STATIC),
};
const PyType_Slot kSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&new_entry<kNew, &model_new>)},
    {Py_tp_str, reinterpret_cast<void*>(&object_entry<&model_text_slot<&render_display>, PyObject*>)},
    {Py_tp_repr, reinterpret_cast<void*>(&object_entry<&model_text_slot<&render_repr>, PyObject*>)},
};
const MethodBlock kBlock{kDefs, kSlots};

}  // namespace

OV_PY_CLASS(PyModel);
OV_PY_METHOD_BLOCK(ClassId::PyModel, kBlock);

}  // namespace ov::py
