// Reading the forms of a constraint batch, preparing copies before any lock of the target, and
// adding them in order.
#include "python/constraint/constraint_batch.hpp"

#include <array>
#include <string_view>

#include "base/panic.hpp"
#include "python/constraint/py_constraint.hpp"
#include "python/error/into_py_err.hpp"
#include "python/frame/extract.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/frame/results.hpp"

namespace ov::py {

namespace {

std::string qualified_type_name(PyObject* object) {
  PyObject* name = PyType_GetQualName(Py_TYPE(object));
  if (name == nullptr) {
    PyErr_Clear();
    return Py_TYPE(object)->tp_name;
  }
  const char* text = PyUnicode_AsUTF8(name);
  std::string out = text != nullptr ? text : Py_TYPE(object)->tp_name;
  if (text == nullptr) PyErr_Clear();
  Py_DECREF(name);
  return out;
}

// A one-dimensional NumPy array of objects (borrowed), or the reason it is not one. NumPy that
// is not imported yet cannot have made the object.
PyResult<PyObject*> extract_object_array(PyObject* object) {
  PyRef name = PyRef::steal(PyUnicode_FromString("numpy"));
  if (!name) return py_fail_fetched();
  PyRef module = PyRef::steal(PyImport_GetModule(name.get()));
  int is_array = 0;
  if (module) {
    PyRef ndarray = PyRef::steal(PyObject_GetAttrString(module.get(), "ndarray"));
    if (ndarray) is_array = PyObject_IsInstance(object, ndarray.get());
  }
  if (PyErr_Occurred()) OV_TRY(discard_ordinary_error());
  if (is_array != 1) {
    std::string text = "'";
    text += qualified_type_name(object);
    text += "' object cannot be converted to 'PyArray<T, D>'";
    return py_fail(PyExc::TypeError, std::move(text));
  }
  PyRef ndim_object = PyRef::steal(PyObject_GetAttrString(object, "ndim"));
  if (!ndim_object) return py_fail_fetched();
  long ndim = PyLong_AsLong(ndim_object.get());
  if (ndim == -1 && PyErr_Occurred()) return py_fail_fetched();
  if (ndim != 1) {
    return py_fail(PyExc::TypeError,
                   "dimensionality mismatch:\n from=" + std::to_string(ndim) + ", to=1");
  }
  PyRef dtype = PyRef::steal(PyObject_GetAttrString(object, "dtype"));
  if (!dtype) return py_fail_fetched();
  PyRef kind = PyRef::steal(PyObject_GetAttrString(dtype.get(), "kind"));
  if (!kind) return py_fail_fetched();
  const char* kind_text = PyUnicode_AsUTF8(kind.get());
  if (kind_text == nullptr) return py_fail_fetched();
  if (std::string_view(kind_text) != "O") {
    return py_fail(PyExc::TypeError,
                   "type mismatch:\n from=" + OV_TRY(object_text(dtype.get())) + ", to=object");
  }
  return object;
}

PyResult<PyConstraintCollectionContent> extract_collection_object(PyObject* object) {
  OV_TRY(PyConstraintCollection::downcast(object));
  auto borrow = OV_TRY(PyConstraintCollection::borrow(object));
  return PyConstraintCollection::payload(object);
}

// The failure of field `index` of a tuple form, with the field's own error as its cause (one
// that is not discardable is returned unchanged).
PendingPyError tuple_field_error(std::string_view variant, size_t index, PendingPyError cause) {
  if (index == 0 || !cause.is_discardable())
    return field_extraction_error(variant, std::move(cause));
  std::string text = "failed to extract field ";
  text += variant;
  text += '.';
  text += std::to_string(index);
  return with_cause(LazyPyError(PyExc::TypeError, std::move(text)), std::move(cause));
}

// A two-item tuple whose item `name_at` is a str and whose other item is a constraint.
PyResult<MaybeNamed> extract_named(PyObject* object, size_t name_at, std::string_view variant) {
  PyObject* tuple = OV_TRY(extract_tuple(object, 2));
  std::optional<ConstraintHandle> constraint;
  std::optional<std::string> name;
  for (size_t i = 0; i < 2; ++i) {
    PyObject* item = PyTuple_GET_ITEM(tuple, static_cast<Py_ssize_t>(i));
    if (i == name_at) {
      auto text = extract_str(item);
      if (!text) return py_fail(tuple_field_error(variant, i, std::move(text).error()));
      name = std::string(*text);
    } else {
      auto handle = PyConstraint::extract(item);
      if (!handle) return py_fail(tuple_field_error(variant, i, std::move(handle).error()));
      constraint = std::move(*handle);
    }
  }
  return MaybeNamed{std::move(*constraint), std::move(name)};
}

PyResult<MaybeNamed> extract_maybe_named(PyObject* object) {
  auto named_a = extract_named(object, 0, "MaybeNamedVariants::NamedA");
  if (named_a) return named_a;
  OV_TRY(propagate_stop(named_a));
  auto named_b = extract_named(object, 1, "MaybeNamedVariants::NamedB");
  if (named_b) return named_b;
  OV_TRY(propagate_stop(named_b));
  auto alone = PyConstraint::extract(object);
  if (alone) return MaybeNamed{std::move(*alone), std::nullopt};
  static constexpr std::array<std::string_view, 3> kForms{"NamedA", "NamedB", "Not"};
  std::array<PendingPyError, 3> failures{
      std::move(named_a).error(), std::move(named_b).error(),
      field_extraction_error("MaybeNamedVariants::Not", std::move(alone).error())};
  return py_fail(enum_extraction_error("MaybeNamedVariants", kForms, failures));
}

PyResult<std::string> extract_string(PyObject* object) {
  return std::string(OV_TRY(extract_str(object)));
}

// The `Dtype` error of an array element that is no constraint, its TypeError as the cause. A
// failure that is not discardable is raised as itself, as it is from an item of a list.
PendingPyError element_error(PendingPyError failure) {
  if (!failure.is_discardable()) return failure;
  return into_py_err(python_failure(std::move(failure), &Error::dtype));
}

// A copy of the constraint, made in place at the end of the batch under its read lock; a left
// side of many terms is copied piece by piece between polls.
PyResult<void> add_copy(ConstraintBatch& batch, const ConstraintHandle& handle,
                        std::optional<std::string> name, InterruptPoll& poll) {
  const auto constraint = handle.read();
  const size_t terms = constraint->lhs.stored_terms();
  if (terms < kInterruptPollInterval) [[likely]] {
    OV_TRY(as_py_result(poll.step(1 + terms / 16)));
    batch.items.emplace_back(*constraint, std::move(name));
    return {};
  }
  batch.items.emplace_back(OV_TRY(as_py_result(constraint->clone(poll))), std::move(name));
  return {};
}

// The elements are read, and may run Python code, only after the name count is checked.
PyResult<ConstraintBatch> prepare_array(PyObject* array, const BatchNames& names) {
  Py_ssize_t length = PyObject_Length(array);
  if (length < 0) return py_fail_fetched();
  const auto count = static_cast<size_t>(length);
  OV_TRY(as_py_result(check_listed_count(names, count)));
  ConstraintBatch batch;
  batch.items.reserve(count);
  InterruptPoll poll;
  for (size_t i = 0; i < count; ++i) {
    PyRef element = PyRef::steal(PySequence_GetItem(array, static_cast<Py_ssize_t>(i)));
    if (!element) return py_fail_fetched();
    auto handle = PyConstraint::extract(element.get());
    if (!handle) return py_fail(element_error(std::move(handle).error()));
    OV_TRY(add_copy(batch, *handle, listed_name(names, i), poll));
  }
  return batch;
}

}  // namespace

PyResult<ConstraintsIn> ConstraintsIn::extract(PyObject* object) {
  auto array = extract_object_array(object);
  if (array) return ConstraintsIn{PyRef::borrow(*array)};
  OV_TRY(propagate_stop(array));
  auto collection = extract_collection_object(object);
  if (collection) return ConstraintsIn{std::move(*collection)};
  OV_TRY(propagate_stop(collection));
  auto plain = extract_sequence<ConstraintHandle>(object, &PyConstraint::extract);
  if (plain) return ConstraintsIn{std::move(*plain)};
  OV_TRY(propagate_stop(plain));
  auto named = extract_sequence<MaybeNamed>(object, &extract_maybe_named);
  if (named) return ConstraintsIn{std::move(*named)};
  static constexpr std::array<std::string_view, 4> kForms{"Ca", "Cc", "Cv", "Ncv"};
  std::array<PendingPyError, 4> failures{
      field_extraction_error("ConstraintsIn::Ca", std::move(array).error()),
      field_extraction_error("ConstraintsIn::Cc", std::move(collection).error()),
      field_extraction_error("ConstraintsIn::Cv", std::move(plain).error()),
      field_extraction_error("ConstraintsIn::Ncv", std::move(named).error())};
  return py_fail(enum_extraction_error("ConstraintsIn", kForms, failures));
}

PyResult<NameIn> NameIn::extract(PyObject* object) {
  auto one = extract_str(object);
  if (one) return NameIn{std::string(*one)};
  OV_TRY(propagate_stop(one));
  auto many = extract_sequence<std::string>(object, &extract_string);
  if (many) return NameIn{std::move(*many)};
  static constexpr std::array<std::string_view, 2> kForms{"S", "SV"};
  std::array<PendingPyError, 2> failures{
      field_extraction_error("NameIn::S", std::move(one).error()),
      field_extraction_error("NameIn::SV", std::move(many).error())};
  return py_fail(enum_extraction_error("NameIn", kForms, failures));
}

PyResult<ConstraintBatch> prepare_batch(ConstraintsIn constraints, std::optional<NameIn> given) {
  BatchNames names;
  if (given) {
    names.prefix = std::get_if<0>(&given->value);
    names.listed = std::get_if<1>(&given->value);
  }
  const auto kind = constraints.kind();
  if (kind == ConstraintsIn::Kind::Cc || kind == ConstraintsIn::Kind::Ncv) {
    OV_TRY(as_py_result(check_not_listed(names)));
  }
  ConstraintBatch batch;
  InterruptPoll poll;
  switch (kind) {
    case ConstraintsIn::Kind::Ca:
      return prepare_array(std::get<0>(constraints.value).get(), names);
    case ConstraintsIn::Kind::Cc: {
      // The source is copied whole under its read lock before the target is locked, so a
      // source that shows the target itself never meets the target's lock.
      OV_TRY(as_py_result(
          std::get<1>(constraints.value).read([&](const ConstraintCollection& source) -> Status {
            batch.items.reserve(source.size());
            for (const auto& [key, constraint] : source.data) {
              batch.items.emplace_back(OV_TRY(constraint.clone(poll)), keyed_name(names, key));
            }
            return {};
          })));
      break;
    }
    case ConstraintsIn::Kind::Cv: {
      auto& handles = std::get<2>(constraints.value);
      OV_TRY(as_py_result(check_listed_count(names, handles.size())));
      batch.items.reserve(handles.size());
      for (size_t i = 0; i < handles.size(); ++i) {
        OV_TRY(add_copy(batch, handles[i], listed_name(names, i), poll));
      }
      break;
    }
    case ConstraintsIn::Kind::Ncv: {
      auto& elements = std::get<3>(constraints.value);
      batch.items.reserve(elements.size());
      for (size_t i = 0; i < elements.size(); ++i) {
        OV_TRY(add_copy(batch, elements[i].constraint,
                        element_name(names, std::move(elements[i].name), i), poll));
      }
      break;
    }
  }
  return batch;
}

PyResult<PyRef> brought_names(const ConstraintBatch& batch) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(batch.items.size())));
  if (!list) return py_fail_fetched();
  InterruptPoll poll;
  for (size_t i = 0; i < batch.items.size(); ++i) {
    OV_TRY(as_py_result(poll.step()));
    // As `ConstraintCollection::add` names it.
    const auto& [constraint, name] = batch.items[i];
    if (!name && constraint.auto_name) continue;
    PyRef text = OV_TRY(make_str(name ? *name : constraint.name));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), text.release());
  }
  return list;
}

PyResult<PyRef> with_added_names(PyRef brought, const std::vector<std::string>& added) {
  // A slot left null would reach Python as a list with a hole.
  OV_CHECK(added.size() == static_cast<size_t>(PyList_GET_SIZE(brought.get())),
           "a batch added another number of constraints than it brought");
  for (size_t i = 0; i < added.size(); ++i) {
    if (PyList_GET_ITEM(brought.get(), static_cast<Py_ssize_t>(i)) != nullptr) continue;
    PyRef text = OV_TRY(make_str(added[i]));
    PyList_SET_ITEM(brought.get(), static_cast<Py_ssize_t>(i), text.release());
  }
  return brought;
}

}  // namespace ov::py
