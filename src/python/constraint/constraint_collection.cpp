// The reading side of `PyConstraintCollection`: construction, lookup, length, membership,
// snapshots and their iterator, the comparator summary, the two equality tests and capsules.
#include "python/constraint/constraint_collection.hpp"

#include <array>
#include <optional>
#include <string>
#include <variant>

#include "python/constraint/py_constraint.hpp"
#include "python/frame/capsule.hpp"
#include "python/frame/entry.hpp"
#include "core/model/content_equality.hpp"
#include "core/model/variables_exist.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/extract_objects.hpp"

namespace ov::py {

PyResult<PyConstraintCollectionContent> PyConstraintCollection::extract(PyObject* object) {
  return extract_held<PyConstraintCollection>(object, "_cc", "Expected (Py)ConstraintCollection");
}

namespace {

using Content = PyConstraintCollectionContent;

PyResult<Content> extract_collection(PyObject* object) {
  return PyConstraintCollection::extract(object);
}

// --- construction and lookup ----------------------------------------------------------------

constexpr ParameterDescription kNew{"__new__", "PyConstraintCollection", {}, 0, 0};

PyResult<PyRef> collection_new(PyTypeObject* type, const Arguments&) {
  auto handle = OV_TRY(PanicHookScope::run([] { return CollectionHandle::make(); }));
  return PyConstraintCollection::wrap_in(type, Content(std::move(handle)));
}

// A copy of the constraint stored under `key`, or `NoConstraintForKey` with the key.
PyResult<PyRef> lookup(PyObject* self, std::string_view key) {
  auto borrow = OV_TRY(PyConstraintCollection::borrow(self));
  ConstraintHandle copy = OV_TRY(PanicHookScope::run([&]() -> Result<ConstraintHandle> {
    return PyConstraintCollection::payload(self).read(
        [&](const ConstraintCollection& c) -> Result<ConstraintHandle> {
          auto it = c.data.find(key);
          if (it == c.data.end()) return fail(Error::no_constraint_for_key(std::string(key)));
          return ConstraintHandle::make(it->second);
        });
  }));
  return PyConstraint::wrap(std::move(copy));
}

constexpr const char* kKeyName[] = {"key"};
constexpr ParameterDescription kGet{"get", "PyConstraintCollection", kKeyName, 0, 1};

PyResult<PyRef> collection_get(PyObject* self, const Arguments& args) {
  std::string_view key = OV_TRY(args.get(0, extract_str));
  return lookup(self, key);
}

PyResult<PyRef> collection_subscript(PyObject* self, PyObject* key) {
  auto text = extract_str(key);
  if (!text) return py_fail(with_argument_note(std::move(text).error(), "key"));
  return lookup(self, *text);
}

PyResult<Py_ssize_t> collection_len(PyObject* self) {
  auto borrow = OV_TRY(PyConstraintCollection::borrow(self));
  size_t n = OV_TRY(PanicHookScope::run([&] {
    return PyConstraintCollection::payload(self).read(
        [](const ConstraintCollection& c) { return c.size(); });
  }));
  return static_cast<Py_ssize_t>(n);
}

PyResult<int> collection_contains(PyObject* self, PyObject* name) {
  auto text = extract_str(name);
  if (!text) return py_fail(with_argument_note(std::move(text).error(), "cname"));
  auto borrow = OV_TRY(PyConstraintCollection::borrow(self));
  bool found = OV_TRY(PanicHookScope::run([&] {
    return PyConstraintCollection::payload(self).read(
        [&](const ConstraintCollection& c) { return c.data.find(*text) != c.data.end(); });
  }));
  return found ? 1 : 0;
}

// --- snapshots --------------------------------------------------------------------------------

PyResult<PyRef> collection_iter(PyObject* self) {
  auto borrow = OV_TRY(PyConstraintCollection::borrow(self));
  CollectionSnapshot snapshot = OV_TRY(PanicHookScope::run([&] {
    return PyConstraintCollection::payload(self).read([](const ConstraintCollection& c) {
      CollectionSnapshot out;
      out.entries.reserve(c.size());
      for (const auto& [key, constraint] : c.data) {
        out.entries.emplace_back(key, ConstraintHandle::make(constraint));
      }
      return out;
    });
  }));
  return PyConstraintCollectionIterator::wrap(std::move(snapshot));
}

PyResult<PyRef> iterator_self(PyObject* self) { return PyRef::borrow(self); }

// A null result without an error ends the iteration.
PyResult<PyRef> iterator_next(PyObject* self) {
  auto borrow = OV_TRY(PyConstraintCollectionIterator::borrow_mut(self));
  CollectionSnapshot& snapshot = PyConstraintCollectionIterator::payload(self);
  if (snapshot.position >= snapshot.entries.size()) return PyRef();
  const auto& [name, handle] = snapshot.entries[snapshot.position++];
  PyRef key = OV_TRY(make_str(name));
  PyRef constraint = OV_TRY(PyConstraint::wrap(handle));
  PyObject* pair = PyTuple_Pack(2, key.get(), constraint.get());
  if (pair == nullptr) return py_fail_fetched();
  return PyRef::steal(pair);
}

// --- comparator summary -----------------------------------------------------------------------

PyResult<PyRef> collection_ctypes(PyObject* self) {
  auto borrow = OV_TRY(PyConstraintCollection::borrow(self));
  std::vector<Comparator> seen = OV_TRY(PanicHookScope::run([&] {
    return PyConstraintCollection::payload(self).read([](const ConstraintCollection& c) {
      std::vector<Comparator> out;
      std::array<bool, 3> met{};
      for (const auto& [key, constraint] : c.data) {
        auto n = static_cast<size_t>(constraint.comparator);
        if (met[n]) continue;
        met[n] = true;
        out.push_back(constraint.comparator);
        if (out.size() == met.size()) break;
      }
      return out;
    });
  }));
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(seen.size())));
  if (!list) return py_fail_fetched();
  for (size_t i = 0; i < seen.size(); ++i) {
    PyRef item = OV_TRY(PyComparator::variant_object(seen[i]));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// --- equality -----------------------------------------------------------------------------------

PyResult<PyRef> collection_richcompare(PyObject* self, PyObject* other, int op) {
  if (op == Py_NE) return negated_equality(self, other);
  if (op != Py_EQ) return not_implemented();
  auto content = extract_collection(other);
  if (!content) return not_implemented();
  auto borrow = OV_TRY(PyConstraintCollection::borrow(self));
  bool equal = OV_TRY(PanicHookScope::run([&] {
    return read_both(PyConstraintCollection::payload(self), *content,
                     [](const ConstraintCollection& a, const ConstraintCollection& b) -> Result<bool> {
                       OV_TRY(check_variables_exist(a));
                       OV_TRY(check_variables_exist(b));
                       return collections_equal(a, b);
                     });
  }));
  return boolean(equal);
}

constexpr const char* kOtherName[] = {"other"};
constexpr ParameterDescription kEqualContents{"equal_contents", "PyConstraintCollection",
                                              kOtherName, 0, 1};

PyResult<PyRef> collection_equal_contents(PyObject* self, const Arguments& args) {
  Content other = OV_TRY(args.get(0, extract_collection));
  auto borrow = OV_TRY(PyConstraintCollection::borrow(self));
  bool equal = OV_TRY(PanicHookScope::run([&] {
    return read_both(PyConstraintCollection::payload(self), other,
                     [](const ConstraintCollection& a, const ConstraintCollection& b) -> Result<bool> {
                       OV_TRY(check_variables_exist(a));
                       OV_TRY(check_variables_exist(b));
                       return collections_equal_in_content(a, b);
                     });
  }));
  return boolean(equal);
}

// --- capsules -------------------------------------------------------------------------------------

PyResult<PyRef> collection_to_capsule(PyObject* self) {
  auto borrow = OV_TRY(PyConstraintCollection::borrow(self));
  const Content& content = PyConstraintCollection::payload(self);
  return PanicHookScope::run([&]() -> PyResult<PyRef> {
    if (const auto* cc = content.collection_handle()) {
      return make_capsule(*cc, PyConstraintCollection::kCapsuleCc);
    }
    return make_capsule(*content.model_handle(), PyConstraintCollection::kCapsuleModel);
  });
}

constexpr const char* kCapsuleParam[] = {"capsule"};
constexpr ParameterDescription kFromCapsule{"_from_capsule", "PyConstraintCollection",
                                            kCapsuleParam, 0, 1};

PyResult<PyRef> collection_from_capsule(PyObject*, const Arguments& args) {
  PyObject* capsule = OV_TRY(args.get(0, extract_capsule));
  auto cell = OV_TRY(PanicHookScope::run([&] {
    return read_capsule_either<CollectionHandle, ModelHandle>(
        capsule, PyConstraintCollection::kCapsuleCc, PyConstraintCollection::kCapsuleModel);
  }));
  if (auto* cc = std::get_if<0>(&cell)) return PyConstraintCollection::wrap(Content(std::move(*cc)));
  return PyConstraintCollection::wrap(Content(std::move(std::get<1>(cell))));
}

const MethodDef kDefs[] = {
    method_fastcall("get", &fastcall_entry<kGet, &collection_get>, "get($self, key)\n--\n\n"),
    method_noargs("items", &noargs_entry<&collection_iter>, "items($self)\n--\n\n"),
    method_noargs("ctypes", &noargs_entry<&collection_ctypes>, "ctypes($self)\n--\n\n"),
    method_fastcall("equal_contents", &fastcall_entry<kEqualContents, &collection_equal_contents>,
                    "equal_contents($self, other)\n--\n\n"),
    method_noargs("_to_capsule", &noargs_entry<&collection_to_capsule>,
                  "_to_capsule($self)\n--\n\n"),
    method_fastcall("_from_capsule", &fastcall_entry<kFromCapsule, &collection_from_capsule>,
                    "_from_capsule(capsule)\n--\n\n", METH_STATIC),
};
const PyType_Slot kSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&new_entry<kNew, &collection_new>)},
    {Py_mp_subscript,
     reinterpret_cast<void*>(&object_entry<&collection_subscript, PyObject*, PyObject*>)},
    {Py_mp_length, reinterpret_cast<void*>(&value_entry<&collection_len, Py_ssize_t, PyObject*>)},
    {Py_sq_contains,
     reinterpret_cast<void*>(&value_entry<&collection_contains, int, PyObject*, PyObject*>)},
    {Py_tp_iter, reinterpret_cast<void*>(&object_entry<&collection_iter, PyObject*>)},
    {Py_tp_richcompare,
     reinterpret_cast<void*>(&object_entry<&collection_richcompare, PyObject*, PyObject*, int>)},
    {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
};
const MethodBlock kBlock{kDefs, kSlots};

const PyType_Slot kIteratorSlots[] = {
    {Py_tp_iter, reinterpret_cast<void*>(&object_entry<&iterator_self, PyObject*>)},
    {Py_tp_iternext, reinterpret_cast<void*>(&object_entry<&iterator_next, PyObject*>)},
};
const MethodBlock kIteratorBlock{{}, kIteratorSlots};

}  // namespace

OV_PY_CLASS(PyConstraintCollection);
OV_PY_CLASS(PyConstraintCollectionIterator);
OV_PY_METHOD_BLOCK(ClassId::PyConstraintCollection, kBlock);
OV_PY_METHOD_BLOCK(ClassId::PyConstraintCollectionIterator, kIteratorBlock);

}  // namespace ov::py
