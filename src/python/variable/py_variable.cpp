// `PyVariable`: the class definition, extractors, construction, the read-only attributes,
// inversion, hashing and the capsule methods.
#include "python/variable/py_variable.hpp"

#include <optional>
#include <string>
#include <utility>

#include "base/panic.hpp"
#include "python/bounds/py_bounds.hpp"
#include "python/environment/py_environment.hpp"
#include "python/frame/capsule.hpp"
#include "python/frame/entry.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/extract_objects.hpp"
#include "core/utils/name_hash.hpp"

namespace ov::py {

PyResult<VarRef> PyVariable::extract(PyObject* object) {
  return extract_held<PyVariable>(object, "_v", "Expected (Py)Variable");
}

PyResult<std::vector<VarRef>> extract_variable_sequence(PyObject* object) {
  return extract_sequence<VarRef>(object, &PyVariable::extract);
}

PyResult<PyRef> wrap_variable_list(std::vector<VarRef> variables) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(variables.size())));
  if (!list) return py_fail_fetched();
  for (size_t i = 0; i < variables.size(); ++i) {
    PyRef item = OV_TRY(PyVariable::wrap(std::move(variables[i])));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

namespace {

const VarRef& var_of(PyObject* self) { return PyVariable::payload(self); }

constexpr const char* kNewParams[] = {"name", "vtype", "bounds", "env", "lower", "upper"};
constexpr ParameterDescription kNew{"__new__", "PyVariable", kNewParams, 0, 2};

constexpr std::string_view kInvertedBinaryRefusal =
    "cannot create an inverted binary variable directly. Use the '.inv` method or the '~' "
    "operator.";

PyResult<PyRef> variable_new(PyTypeObject* type, const Arguments& args) {
  std::string_view name = OV_TRY(args.get(0, extract_str));
  Vtype vtype = OV_TRY(args.get(1, &PyVtype::extract));
  std::optional<BoundsHandle> bounds;
  if (args.present(2)) bounds = OV_TRY(args.get(2, &PyBounds::extract));
  std::optional<EnvHandle> env;
  if (args.present(3)) env = OV_TRY(args.get(3, &PyEnvironment::extract));
  LazySide lower = OV_TRY(args.get_or(4, &BoundArg::extract, LazySide()));
  LazySide upper = OV_TRY(args.get_or(5, &BoundArg::extract, LazySide()));

  VarRef var = OV_TRY(PanicHookScope::run([&]() -> PyResult<VarRef> {
    if (vtype == Vtype::InvertedBinary) {
      return py_fail(into_py_err(Error::unsupported_operation(std::string(kInvertedBinaryRefusal))));
    }
    std::optional<LazyBounds> input;
    if (bounds) {
      if (lower || upper) {
        return py_fail_fixed(PyExc::TypeError,
                             "`bounds` cannot be combined with `lower` or `upper`; pass either "
                             "`bounds=` or `lower=`/`upper=`");
      }
      input = lazy_sides(*bounds->read());
    } else if (lower || upper) {
      input = LazyBounds{lower, upper};
    }
    if (!env) env = OV_TRY(get_active_environment());
    auto added = Environment::add_variable(*env, name, vtype, input);
    if (!added) return py_fail(into_py_err(added.error()));
    return std::move(*added);
  }));
  return PyVariable::wrap_in(type, std::move(var));
}

PyResult<PyRef> get_id(PyObject* self) {
  auto borrow = OV_TRY(PyVariable::borrow(self));
  OV_TRY(PanicHookScope::run([&] { return var_of(self).check_exists(); }));
  return PyRef::steal(PyLong_FromUnsignedLong(var_of(self).idx()));
}

PyResult<PyRef> get_name(PyObject* self) {
  auto borrow = OV_TRY(PyVariable::borrow(self));
  std::string name = OV_TRY(PanicHookScope::run([&]() -> Result<std::string> {
    OV_TRY(var_of(self).check_exists());
    return var_of(self).name();
  }));
  return make_str(name);
}

PyResult<PyRef> get_bounds(PyObject* self) {
  auto borrow = OV_TRY(PyVariable::borrow(self));
  Bounds bounds = OV_TRY(PanicHookScope::run([&]() -> Result<Bounds> {
    OV_TRY(var_of(self).check_exists());
    return var_of(self).bounds();
  }));
  return PyBounds::wrap_resolved(bounds);
}

PyResult<PyRef> get_vtype(PyObject* self) {
  auto borrow = OV_TRY(PyVariable::borrow(self));
  Vtype vtype = OV_TRY(PanicHookScope::run([&]() -> Result<Vtype> {
    OV_TRY(var_of(self).check_exists());
    return var_of(self).vtype();
  }));
  return PyVtype::variant_object(vtype);
}

PyResult<PyRef> get_environment(PyObject* self) {
  auto borrow = OV_TRY(PyVariable::borrow(self));
  OV_TRY(PanicHookScope::run([&] { return var_of(self).check_exists(); }));
  return PyEnvironment::wrap(var_of(self).env());
}

PyResult<PyRef> inv(PyObject* self) {
  auto borrow = OV_TRY(PyVariable::borrow(self));
  VarRef twin = OV_TRY(PanicHookScope::run([&]() -> Result<VarRef> {
    OV_TRY(var_of(self).check_exists());
    return var_of(self).invert();
  }));
  return PyVariable::wrap(std::move(twin));
}

PyResult<PyRef> invert_slot(PyObject* self) { return inv(self); }

PyResult<Py_hash_t> hash(PyObject* self) {
  auto borrow = OV_TRY(PyVariable::borrow(self));
  return PanicHookScope::run([&]() -> Result<Py_hash_t> {
    OV_TRY(var_of(self).check_exists());
    std::string name = OV_TRY(var_of(self).name());
    return static_cast<Py_hash_t>(variable_name_hash(name));
  });
}

// The capsule holds the environment handle; the index travels beside it in a 2-tuple.
PyResult<PyRef> to_capsule(PyObject* self) {
  auto borrow = OV_TRY(PyVariable::borrow(self));
  PyRef capsule = OV_TRY(PanicHookScope::run(
      [&] { return make_capsule(var_of(self).env(), PyVariable::kCapsule); }));
  PyObject* pair = Py_BuildValue("(kN)", static_cast<unsigned long>(var_of(self).idx()),
                                 capsule.release());
  if (pair == nullptr) {
    PyErr_WriteUnraisable(nullptr);
    panic("could not make the variable capsule pair");
  }
  return PyRef::steal(pair);
}

constexpr const char* kCapsuleParam[] = {"capsule"};
constexpr ParameterDescription kFromCapsule{"_from_capsule", "PyVariable", kCapsuleParam, 0, 1};

PyResult<uint32_t> read_index(PyObject* item) { return extract_uint32(item); }

PyResult<PyRef> from_capsule(PyObject*, const Arguments& args) {
  PyObject* pair = OV_TRY(args.get(0, [](PyObject* o) { return extract_tuple(o, 2); }));
  uint32_t idx = OV_TRY(args.get(0, [&](PyObject*) { return read_index(PyTuple_GET_ITEM(pair, 0)); }));
  PyRef capsule = PyRef::borrow(OV_TRY(
      args.get(0, [&](PyObject*) { return extract_capsule(PyTuple_GET_ITEM(pair, 1)); })));
  EnvHandle env = OV_TRY(PanicHookScope::run(
      [&] { return read_capsule<EnvHandle>(capsule.get(), PyVariable::kCapsule); }));
  capsule = nullptr;
  return PyVariable::wrap(VarRef(std::move(env), idx));
}

const MethodDef kDefs[] = {
    getter_def("id", &getter_entry<&get_id>),
    getter_def("name", &getter_entry<&get_name>),
    getter_def("bounds", &getter_entry<&get_bounds>),
    getter_def("vtype", &getter_entry<&get_vtype>),
    getter_def("environment", &getter_entry<&get_environment>),
    method_noargs("inv", &noargs_entry<&inv>, "inv($self)\n--\n\n"),
    method_noargs("_to_capsule", &noargs_entry<&to_capsule>, "_to_capsule($self)\n--\n\n"),
    method_fastcall("_from_capsule", &fastcall_entry<kFromCapsule, &from_capsule>,
                    "_from_capsule(capsule)\n--\n\n", METH_STATIC),
};

const PyType_Slot kSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&new_entry<kNew, &variable_new>)},
    {Py_tp_hash, reinterpret_cast<void*>(&value_entry<&hash, Py_hash_t, PyObject*>)},
    {Py_nb_invert, reinterpret_cast<void*>(&object_entry<&invert_slot, PyObject*>)},
};

const MethodBlock kBlock{kDefs, kSlots};

}  // namespace

OV_PY_CLASS(PyVariable);
OV_PY_METHOD_BLOCK(ClassId::PyVariable, kBlock);

}  // namespace ov::py
