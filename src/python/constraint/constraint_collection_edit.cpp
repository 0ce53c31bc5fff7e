// The editing side of `PyConstraintCollection`: adding singly and in batches, `+=`, replacing by
// key, removing, and the text.
#include <optional>
#include <string>

#include "io/constraint_text.hpp"
#include "python/constraint/constraint_batch.hpp"
#include "python/constraint/constraint_collection.hpp"
#include "python/constraint/py_constraint.hpp"
#include "python/frame/entry.hpp"
#include "core/model/variables_exist.hpp"

namespace ov::py {

namespace {

using Content = PyConstraintCollectionContent;

PyResult<std::optional<std::string>> extract_optional_name(PyObject* object) {
  if (object == nullptr || object == Py_None) return std::optional<std::string>();
  return std::optional<std::string>(std::string(OV_TRY(extract_str(object))));
}

// Copies `constraint` (under its own read lock, before the target is locked) and stores the copy
// under `name` or its own name. Returns the name used.
PyResult<std::string> add_one(const Content& content, const ConstraintHandle& constraint,
                              std::optional<std::string> name) {
  return PanicHookScope::run([&]() -> Result<std::string> {
    Constraint copy = *constraint.read();
    return content.write([&](ConstraintCollection& target, const EnvHandle* model_env)
                             -> Result<std::string> {
      OV_TRY(check_entering(model_env, copy));
      return target.add(std::move(copy), std::move(name));
    });
  });
}

PyResult<std::vector<std::string>> add_many(const Content& content, ConstraintsIn constraints,
                                             std::optional<NameIn> names) {
  ConstraintBatch batch = OV_TRY(prepare_batch(std::move(constraints), std::move(names)));
  return PanicHookScope::run([&] {
    return content.write([&](ConstraintCollection& target, const EnvHandle* model_env) {
      return add_batch(target, model_env, std::move(batch));
    });
  });
}

constexpr const char* kAddNames[] = {"constr", "name"};
constexpr ParameterDescription kAdd{"add_constraint", "PyConstraintCollection", kAddNames, 0, 2};

PyResult<PyRef> collection_add_constraint(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyConstraintCollection::borrow_mut(self));
  ConstraintHandle constraint = OV_TRY(args.get(0, extract_constraint));
  std::optional<std::string> name = OV_TRY(args.get(1, extract_optional_name));
  std::string used =
      OV_TRY(add_one(PyConstraintCollection::payload(self), constraint, std::move(name)));
  return make_str(used);
}

constexpr const char* kAddManyNames[] = {"constraints", "name"};
constexpr ParameterDescription kAddMany{"add_constraints", "PyConstraintCollection",
                                        kAddManyNames, 0, 2};

PyResult<PyRef> collection_add_constraints(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyConstraintCollection::borrow_mut(self));
  ConstraintsIn constraints = OV_TRY(args.get(0, &ConstraintsIn::extract));
  std::optional<NameIn> names = OV_TRY(args.get(1, &NameIn::extract_optional));
  auto used = OV_TRY(
      add_many(PyConstraintCollection::payload(self), std::move(constraints), std::move(names)));
  return make_str_list(used);
}

constexpr const char* kKeyName[] = {"key"};
constexpr ParameterDescription kRemove{"remove", "PyConstraintCollection", kKeyName, 0, 1};

PyResult<PyRef> collection_remove(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyConstraintCollection::borrow_mut(self));
  std::string_view key = OV_TRY(args.get(0, extract_str));
  OV_TRY(PanicHookScope::run([&] {
    return PyConstraintCollection::payload(self).write(
        [&](ConstraintCollection& target, const EnvHandle*) { return target.remove(key); });
  }));
  return none();
}

// `+=`: a constraint, a (constraint, name) tuple, or any batch; NotImplemented for anything
// else (also for the collection itself, which the exclusive borrow keeps from converting).
PyResult<PyRef> collection_inplace_add(PyObject* self, PyObject* other) {
  if (!PyConstraintCollection::is_instance(self)) return not_implemented();
  auto borrow = OV_TRY(PyConstraintCollection::borrow_mut(self));
  const Content& content = PyConstraintCollection::payload(self);
  if (auto constraint = PyConstraint::extract(other)) {
    OV_TRY(add_one(content, *constraint, std::nullopt));
    return PyRef::borrow(self);
  }
  if (PyTuple_Check(other) && PyTuple_GET_SIZE(other) == 2) {
    auto constraint = PyConstraint::extract(PyTuple_GET_ITEM(other, 0));
    auto name = extract_str(PyTuple_GET_ITEM(other, 1));
    if (constraint && name) {
      OV_TRY(add_one(content, *constraint, std::string(*name)));
      return PyRef::borrow(self);
    }
  }
  if (auto batch = ConstraintsIn::extract(other)) {
    OV_TRY(add_many(content, std::move(*batch), std::nullopt));
    return PyRef::borrow(self);
  }
  return not_implemented();
}

// `c[key] = constr` replaces an existing entry in place; `del c[key]` is refused.
PyResult<int> collection_assign(PyObject* self, PyObject* key, PyObject* value) {
  if (value == nullptr) {
    PyErr_SetString(PyExc_NotImplementedError, "can't delete item");
    return py_fail_fetched();
  }
  auto borrow = OV_TRY(PyConstraintCollection::borrow_mut(self));
  auto key_text = extract_str(key);
  if (!key_text) return py_fail(with_argument_note(std::move(key_text).error(), "key"));
  auto constraint = PyConstraint::extract(value);
  if (!constraint) return py_fail(with_argument_note(std::move(constraint).error(), "constr"));
  OV_TRY(PanicHookScope::run([&]() -> Status {
    Constraint copy = *constraint->read();
    return PyConstraintCollection::payload(self).write(
        [&](ConstraintCollection& target, const EnvHandle* model_env) -> Status {
          auto it = target.data.find(*key_text);
          if (it == target.data.end()) {
            return fail(Error::no_constraint_for_key(std::string(*key_text)));
          }
          OV_TRY(check_entering(model_env, copy));
          it.value() = std::move(copy);
          return {};
        });
  }));
  return 0;
}

PyResult<PyRef> collection_str(PyObject* self) {
  auto borrow = OV_TRY(PyConstraintCollection::borrow(self));
  std::string text = OV_TRY(PanicHookScope::run([&] {
    return PyConstraintCollection::payload(self).read([](const ConstraintCollection& c)
                                                         -> Result<std::string> {
      OV_TRY(check_variables_exist(c));
      std::string out;
      fmt_display(out, c, PyFmtOpts::display());
      return out;
    });
  }));
  return make_str(text);
}

const MethodDef kDefs[] = {
    method_fastcall("add_constraint", &fastcall_entry<kAdd, &collection_add_constraint>,
                    "add_constraint($self, constr, name)\n--\n\nAdd a constraint to the collection."),
    method_fastcall("add_constraints", &fastcall_entry<kAddMany, &collection_add_constraints>,
                    "add_constraints($self, constraints, name)\n--\n\n"),
    method_fastcall("remove", &fastcall_entry<kRemove, &collection_remove>,
                    "remove($self, key)\n--\n\n"),
};
const PyType_Slot kSlots[] = {
    {Py_nb_inplace_add,
     reinterpret_cast<void*>(&object_entry<&collection_inplace_add, PyObject*, PyObject*>)},
    {Py_mp_ass_subscript, reinterpret_cast<void*>(
                              &value_entry<&collection_assign, int, PyObject*, PyObject*, PyObject*>)},
    {Py_tp_str, reinterpret_cast<void*>(&object_entry<&collection_str, PyObject*>)},
};
const MethodBlock kBlock{kDefs, kSlots};

}  // namespace

OV_PY_METHOD_BLOCK(ClassId::PyConstraintCollection, kBlock);

}  // namespace ov::py
