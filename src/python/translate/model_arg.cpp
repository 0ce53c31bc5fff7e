// The writers' model argument, borrowed in place.
#include "python/translate/model_arg.hpp"

#include <optional>
#include <utility>

#include "python/utilities/extract_objects.hpp"

namespace ov::py {

namespace {

// A shared borrow of `object` when it is a `PyModel` not held exclusively right now.
std::optional<SharedBorrow> borrow_model(PyObject* object) {
  if (!PyModel::is_instance(object)) return std::nullopt;
  auto borrow = PyModel::borrow(object);
  if (!borrow) return std::nullopt;  // its error is dropped unmade
  return std::move(*borrow);
}

}  // namespace

PyResult<ModelInPlace> ModelInPlace::extract(PyObject* object) {
  if (std::optional<SharedBorrow> borrow = borrow_model(object)) {
    ModelHandle handle = PyModel::payload(object).model;
    return ModelInPlace{PyRef::borrow(object), std::move(*borrow), std::move(handle)};
  }
  if (PyRef held = read_attribute_quietly(object, "_m")) {
    if (std::optional<SharedBorrow> borrow = borrow_model(held.get())) {
      ModelHandle handle = PyModel::payload(held.get()).model;
      return ModelInPlace{std::move(held), std::move(*borrow), std::move(handle)};
    }
  }
  return py_fail_fixed(PyExc::TypeError, "Expected (Py)Model");
}

}  // namespace ov::py
