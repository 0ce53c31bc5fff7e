// The writers' model argument, borrowed in place.
#include "python/translate/model_arg.hpp"

#include <utility>

#include "python/utilities/extract_objects.hpp"

namespace ov::py {

namespace {

// A shared borrow of the model `object`, held while the writer reads it where it lies. A model
// held exclusively right now fails with the borrow's error.
PyResult<ModelInPlace> borrow_in_place(PyRef object) {
  SharedBorrow borrow = OV_TRY(PyModel::borrow(object.get()));
  ModelHandle handle = PyModel::payload(object.get()).model;
  return ModelInPlace{std::move(object), std::move(borrow), std::move(handle)};
}

}  // namespace

PyResult<ModelInPlace> ModelInPlace::extract(PyObject* object) {
  if (PyModel::is_instance(object)) return borrow_in_place(PyRef::borrow(object));
  PyRef held = OV_TRY(read_attribute_quietly(object, "_m"));
  if (held && PyModel::is_instance(held.get())) return borrow_in_place(std::move(held));
  return py_fail_fixed(PyExc::TypeError, "Expected (Py)Model");
}

}  // namespace ov::py
