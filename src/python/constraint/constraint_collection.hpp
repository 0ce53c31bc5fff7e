// `PyConstraintCollection`: a standalone shared collection or a view of a model's constraints,
// and its iterator class.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/constraint.hpp"
#include "core/model/constraints_holder.hpp"
#include "python/constraint/py_constraint.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"

namespace ov::py {

/// The payload of a collection object: its own collection, or a model's constraints.
using PyConstraintCollectionContent = ConstraintsHolder;

struct PyConstraintCollection : PyClass<PyConstraintCollection, ClassId::PyConstraintCollection,
                                        PyConstraintCollectionContent> {
  static constexpr char kCapsuleCc[] = "builtins.capsule.PyConstraintCollectionContent.Cc";
  static constexpr char kCapsuleModel[] = "builtins.capsule.PyConstraintCollectionContent.Model";

  /// The content (another reference, nothing copied or locked) of a `PyConstraintCollection`
  /// not held exclusively right now, or of the one in the object's `_cc`; TypeError
  /// "Expected (Py)ConstraintCollection" otherwise.
  static PyResult<PyConstraintCollectionContent> extract(PyObject* object);
  // `wrap(content)` (inherited) makes a new object; a model's view is
  // `wrap(PyConstraintCollectionContent(model_handle))`.

  static void define(ClassBuilder<PyConstraintCollection>& c);
};

template <>
struct FromPy<PyConstraintCollectionContent> : ExtractVia<&PyConstraintCollection::extract> {};
template <>
struct ToPy<PyConstraintCollectionContent> : WrapAs<PyConstraintCollection> {};

/// The content of a new standalone collection holding `collection`.
inline PyConstraintCollectionContent standalone(ConstraintCollection collection) {
  return PyConstraintCollectionContent(CollectionHandle::make(std::move(collection)));
}

// The iterator's state: copies made when it was created, and the next position.
struct CollectionSnapshot {
  std::vector<std::pair<std::string, ConstraintHandle>> entries;
  size_t position = 0;
};

struct PyConstraintCollectionIterator
    : PyClass<PyConstraintCollectionIterator, ClassId::PyConstraintCollectionIterator,
              CollectionSnapshot> {
  static void define(ClassBuilder<PyConstraintCollectionIterator>& c);
};

template <>
struct ToPy<CollectionSnapshot> : WrapAs<PyConstraintCollectionIterator> {};

}  // namespace ov::py
