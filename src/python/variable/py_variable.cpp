// `PyVariable`: the class declaration, extractors, construction, the read-only attributes,
// inversion, hashing and the capsule methods.
#include "python/variable/py_variable.hpp"

#include <optional>
#include <string>
#include <utility>

#include "base/panic.hpp"
#include "core/utils/name_hash.hpp"
#include "python/bounds/py_bounds.hpp"
#include "python/environment/py_environment.hpp"
#include "python/expression/py_expression.hpp"
#include "python/frame/capsule.hpp"
#include "python/frame/class_builder.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/frame/results.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/extract_objects.hpp"
#include "python/variable/variable_bodies.hpp"

namespace ov::py {

PyResult<VarRef> PyVariable::extract(PyObject* object) {
  // The object is read as a PyVariable's payload or through its `_v` attribute. Whether the
  // variable still exists is left to the caller.
  return extract_held<PyVariable>(object, "_v", "Expected (Py)Variable");
}

PyResult<std::vector<VarRef>> extract_variable_sequence(PyObject* object) {
  return extract_sequence<VarRef>(object, &PyVariable::extract);
}

PyResult<VariableIndices> extract_variable_indices(PyObject* object) {
  return extract_sequence_into<VariableIndices>(object, &PyVariable::extract);
}

PyResult<PyRef> wrap_variable_list(std::vector<VarRef> variables) {
  return ToPy<std::vector<VarRef>>::convert(std::move(variables));
}

namespace {

// The `_from_capsule` argument: a pair (index, capsule of the environment handle).
struct VariableCapsuleArg {
  uint32_t idx;
  PyObject* capsule;  // borrowed from the pair

  // The object must be a 2-tuple holding an index that fits uint32 and a capsule. The capsule
  // stays borrowed, so it is valid only while the tuple lives.
  static PyResult<VariableCapsuleArg> extract(PyObject* object) {
    PyObject* pair = OV_TRY(extract_tuple(object, 2));
    uint32_t idx = OV_TRY(extract_uint32(PyTuple_GET_ITEM(pair, 0)));
    PyObject* capsule = OV_TRY(extract_capsule(PyTuple_GET_ITEM(pair, 1)));
    return VariableCapsuleArg{idx, capsule};
  }
};

}  // namespace

template <>
struct FromPy<VariableCapsuleArg> : ExtractVia<&VariableCapsuleArg::extract> {};

namespace {

PyResult<VarRef> variable_new(std::string_view name, Vtype vtype, Optional<BoundsHandle> bounds,
                              Optional<EnvHandle> env, Optional<Bound> lower,
                              Optional<Bound> upper) {
  // Inverted binaries are refused before the bounds and the environment are looked at.
  if (vtype == Vtype::InvertedBinary) {
    return py_fail(into_py_err(Error::inverted_binary_not_addable()));
  }
  std::optional<LazyBounds> input;
  if (bounds) {
    // `bounds` excludes `lower` and `upper`. With `bounds`, its content's sides are used. With
    // only one of `lower` or `upper`, the other side stays empty. With none of them, `input` stays
    // nullopt.
    if (lower || upper) {
      return py_fail_fixed(PyExc::TypeError,
                           "`bounds` cannot be combined with `lower` or `upper`; pass either "
                           "`bounds=` or `lower=`/`upper=`");
    }
    input = lazy_sides(*bounds->read());
  } else if (lower || upper) {
    input = LazyBounds{lower, upper};
  }
  // Without `env`, the variable goes into the active environment.
  if (!env) env = OV_TRY(get_active_environment());
  return as_py_result(Environment::add_variable(*env, name, vtype, input));
}

// Each getter checks that the variable still exists before reading it, so a removed variable fails
// instead of yielding stale data.
Result<uint32_t> get_id(const VarRef& x) {
  OV_TRY(x.check_exists());
  return x.idx();
}

Result<std::string> get_name(const VarRef& x) {
  OV_TRY(x.check_exists());
  return x.name();
}

Result<BoundsHandle> get_bounds(const VarRef& x) {
  OV_TRY(x.check_exists());
  return BoundsHandle::make(PyBoundsContent(OV_TRY(x.bounds())));
}

Result<Vtype> get_vtype(const VarRef& x) {
  OV_TRY(x.check_exists());
  return x.vtype();
}

Result<EnvHandle> get_environment(const VarRef& x) {
  OV_TRY(x.check_exists());
  return x.env();
}

Result<VarRef> inv(const VarRef& x) {
  OV_TRY(x.check_exists());
  return x.invert();
}

// The hash is derived from the variable's name, not from its index.
Result<int64_t> name_hash(const VarRef& x) {
  OV_TRY(x.check_exists());
  return variable_name_hash(OV_TRY(x.name()));
}

// The capsule holds the environment handle; the index travels beside it in a 2-tuple.
PyResult<PyRef> to_capsule(const VarRef& x) {
  // The capsule holds only the environment handle under the name `kCapsule`. The index travels
  // beside it as an unsigned long, through "k".
  PyRef capsule = OV_TRY(make_capsule(x.env(), PyVariable::kCapsule));
  // "N" takes over the capsule's reference, so `release()` hands ownership to the tuple. If
  // building the tuple fails, the error is printed and the process panics.
  PyObject* pair = Py_BuildValue("(kN)", static_cast<unsigned long>(x.idx()), capsule.release());
  if (pair == nullptr) {
    PyErr_WriteUnraisable(nullptr);
    panic("could not make the variable capsule pair");
  }
  return PyRef::steal(pair);
}

PyResult<VarRef> from_capsule(VariableCapsuleArg capsule) {
  // `read_capsule` checks the capsule's name. The index is taken as it is, without an existence
  // check.
  EnvHandle env = OV_TRY(read_capsule<EnvHandle>(capsule.capsule, PyVariable::kCapsule));
  return VarRef(std::move(env), capsule.idx);
}

}  // namespace

void PyVariable::define(ClassBuilder<PyVariable>& c) {
  namespace body = variable_body;
  // The constructor runs `variable_new`. `inv` serves both as the `inv()` method and as the `~`
  // slot.
  c.constructor<"(name, vtype, bounds=None, env=None, lower=..., upper=...)", &variable_new>();
  c.getter<"id", &get_id>();
  c.getter<"name", &get_name>();
  c.getter<"bounds", &get_bounds>();
  c.getter<"vtype", &get_vtype>();
  c.getter<"environment", &get_environment>();
  c.method<"inv()", &inv>();
  c.method<"is_equal(other)", &body::is_equal>();
  // Hashing goes through `name_hash`. The arithmetic, comparison and text slots are the bodies in
  // variable_ops.cpp.
  c.slot<Py_tp_hash, &name_hash>();
  c.slot<Py_nb_invert, &inv>();
  c.slot<Py_nb_add, &body::add>();
  c.slot<Py_nb_subtract, &body::subtract>();
  c.slot<Py_nb_multiply, &body::multiply>();
  c.slot<Py_nb_power, &body::power>();
  c.slot<Py_nb_negative, &body::negative>();
  c.slot<Py_tp_richcompare, &body::richcompare>();
  c.slot<Py_tp_str, &body::str>();
  c.slot<Py_tp_repr, &body::repr>();
  c.method<"_to_capsule()", &to_capsule>();
  c.static_method<"_from_capsule(capsule)", &from_capsule>();
}

}  // namespace ov::py
