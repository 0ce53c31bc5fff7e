// The editing side of `PyConstraintCollection`: adding singly and in batches, `+=`, replacing by
// key, removing, and the text.
#include <optional>
#include <string>
#include <utility>

#include "core/model/constraint_batch.hpp"
#include "core/model/variables_exist.hpp"
#include "io/constraint_text.hpp"
#include "python/constraint/collection_members.hpp"
#include "python/frame/results.hpp"

namespace ov::py::collection_members {

namespace {

// Copies `constraint` (under its own read lock, before the target is locked) and stores the copy
// under `name` or its own name. Returns the name used.
Result<std::string> add_one(const Content& content, const ConstraintHandle& constraint,
                            std::optional<std::string> name) {
  InterruptPoll poll;
  Constraint copy = OV_TRY(constraint.read()->clone(poll));
  return content.write(
      [&](ConstraintCollection& target, const EnvHandle* model_env) -> Result<std::string> {
        OV_TRY(check_entering(model_env, copy));
        return target.add(std::move(copy), std::move(name));
      });
}

Result<std::vector<std::string>> add_many(const Content& content, ConstraintBatch batch) {
  return content.write([&](ConstraintCollection& target, const EnvHandle* model_env) {
    return add_batch(target, model_env, std::move(batch));
  });
}

}  // namespace

Result<std::string> add_constraint(Content& self, ConstraintHandle constraint,
                                   Optional<std::string_view> name) {
  std::optional<std::string> owned;
  if (name) owned.emplace(*name);
  return add_one(self, constraint, std::move(owned));
}

PyResult<PyRef> add_constraints(Content& self, ConstraintsIn constraints, Optional<NameIn> names) {
  ConstraintBatch batch = OV_TRY(prepare_batch(std::move(constraints), std::move(names)));
  PyRef brought = OV_TRY(brought_names(batch));
  const std::vector<std::string> added = OV_TRY(as_py_result(add_many(self, std::move(batch))));
  return with_added_names(std::move(brought), added);
}

Status remove(Content& self, std::string_view key) {
  return self.write(
      [&](ConstraintCollection& target, const EnvHandle*) { return target.remove(key); });
}

// `+=`: a constraint, a (constraint, name) tuple, or any batch; NotImplemented for anything
// else (also for the collection itself, which the exclusive borrow keeps from converting).
PyResult<PyRef> inplace_add(Mut<PyConstraintCollection> self, PyObject* other) {
  auto constraint = PyConstraint::extract(other);
  if (constraint) {
    OV_TRY(as_py_result(add_one(self.payload, *constraint, std::nullopt)));
    return PyRef::borrow(self.object);
  }
  OV_TRY(propagate_stop(constraint));
  if (PyTuple_Check(other) && PyTuple_GET_SIZE(other) == 2) {
    auto first = PyConstraint::extract(PyTuple_GET_ITEM(other, 0));
    OV_TRY(propagate_stop(first));
    auto name = extract_str(PyTuple_GET_ITEM(other, 1));
    if (first && name) {
      OV_TRY(as_py_result(add_one(self.payload, *first, std::string(*name))));
      return PyRef::borrow(self.object);
    }
  }
  auto batch = ConstraintsIn::extract(other);
  if (batch) {
    ConstraintBatch prepared = OV_TRY(prepare_batch(std::move(*batch), std::nullopt));
    OV_TRY(as_py_result(add_many(self.payload, std::move(prepared))));
    return PyRef::borrow(self.object);
  }
  OV_TRY(propagate_stop(batch));
  return not_implemented();
}

// `c[key] = constr` replaces an existing entry in place (deleting is refused by the frame).
Status assign(Content& self, std::string_view key, ConstraintHandle constraint) {
  InterruptPoll poll;
  Constraint copy = OV_TRY(constraint.read()->clone(poll));
  return self.write([&](ConstraintCollection& target, const EnvHandle* model_env) -> Status {
    auto it = target.data.find(key);
    if (it == target.data.end()) return fail(Error::no_constraint_for_key(std::string(key)));
    OV_TRY(check_entering(model_env, copy));
    it.value() = std::move(copy);
    return {};
  });
}

Result<std::string> text(const Content& self) {
  return self.read([](const ConstraintCollection& c) -> Result<std::string> {
    OV_TRY(check_variables_exist(c));
    std::string out;
    OV_TRY(fmt_display(out, c, PyFmtOpts::display()));
    return out;
  });
}

}  // namespace ov::py::collection_members
