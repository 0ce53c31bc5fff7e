// `PyConstraintCollection`'s declaration and its reading side: construction, lookup, length,
// membership, snapshots and their iterator, the comparator summary, the two equality tests and
// capsules.
#include "python/constraint/constraint_collection.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/interrupt.hpp"
#include "core/model/constraint_batch.hpp"
#include "core/model/content_equality.hpp"
#include "core/model/variables_exist.hpp"
#include "python/constraint/collection_members.hpp"
#include "python/frame/capsule.hpp"
#include "python/frame/class_builder.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/extract_objects.hpp"

namespace ov::py {

// Same rule as PyConstraint::extract, but through the `_cc` attribute and with the message
// "Expected (Py)ConstraintCollection".
PyResult<PyConstraintCollectionContent> PyConstraintCollection::extract(PyObject* object) {
  return extract_held<PyConstraintCollection>(object, "_cc", "Expected (Py)ConstraintCollection");
}

namespace {

using Content = PyConstraintCollectionContent;

// Creates a new standalone collection; the other kind of Content wraps a model handle and comes
// only from from_capsule here.
Content collection_new() { return Content(CollectionHandle::make()); }

// A copy of the constraint stored under `key`, or `NoConstraintForKey` with the key.
Result<ConstraintHandle> lookup(const Content& content, std::string_view key) {
  // The key is looked up and the constraint cloned under the collection's read lock. The returned
  // handle owns that copy, so changes made through it never reach the stored constraint.
  return content.read([&](const ConstraintCollection& c) -> Result<ConstraintHandle> {
    auto it = c.data.find(key);
    if (it == c.data.end()) return fail(Error::no_constraint_for_key(std::string(key)));
    InterruptPoll poll;
    return ConstraintHandle::make(OV_TRY(it->second.clone(poll)));
  });
}

size_t length(const Content& content) {
  return content.read([](const ConstraintCollection& c) { return c.size(); });
}

bool contains(const Content& content, std::string_view name) {
  return content.read(
      [&](const ConstraintCollection& c) { return c.data.find(name) != c.data.end(); });
}

// A copy of every constraint: a million of them take a while.
Result<CollectionSnapshot> snapshot(const Content& content) {
  // The whole copy is made while the read lock is held. An interrupt between clones fails the call
  // and drops the partial snapshot. items() and iter() both use it, so a loop sees the collection
  // as it was at that moment, and later edits do not change it.
  return content.read([](const ConstraintCollection& c) -> Result<CollectionSnapshot> {
    InterruptPoll poll;
    CollectionSnapshot out;
    out.entries.reserve(c.size());
    for (const auto& [key, constraint] : c.data) {
      out.entries.emplace_back(key, ConstraintHandle::make(OV_TRY(constraint.clone(poll))));
    }
    return out;
  });
}

Result<std::vector<Comparator>> ctypes(const Content& content) {
  return content.read(comparators_in_order);
}

PyResult<PyRef> richcompare(Ref<PyConstraintCollection> self, PyObject* other, int op) {
  if (op == Py_NE) return negated_equality(self.object, other);
  if (op != Py_EQ) return not_implemented();
  auto content = PyConstraintCollection::extract(other);
  OV_TRY(propagate_stop(content));
  if (!content) return not_implemented();
  // == fails with the error of check_variables_exist, instead of answering False, when either
  // collection refers to variables that do not exist. read_both holds both read locks for the
  // check and the comparison.
  bool equal = OV_TRY(as_py_result(
      read_both(self.payload, *content,
                [](const ConstraintCollection& a, const ConstraintCollection& b) -> Result<bool> {
                  OV_TRY(check_variables_exist(a));
                  OV_TRY(check_variables_exist(b));
                  return collections_equal(a, b);
                })));
  return boolean(equal);
}

// Applies the same variable checks as ==, but compares with collections_equal_in_content rather
// than collections_equal.
Result<bool> equal_contents(const Content& content, Content other) {
  return read_both(
      content, other,
      [](const ConstraintCollection& a, const ConstraintCollection& b) -> Result<bool> {
        OV_TRY(check_variables_exist(a));
        OV_TRY(check_variables_exist(b));
        return collections_equal_in_content(a, b);
      });
}

// A standalone collection and a model's view travel under capsule names of their own.
PyResult<PyRef> to_capsule(const Content& content) {
  // collection_handle() is null for a model's view, whose model handle then goes under
  // kCapsuleModel. from_capsule accepts either name and rebuilds the matching kind of Content.
  if (const auto* cc = content.collection_handle()) {
    return make_capsule(*cc, PyConstraintCollection::kCapsuleCc);
  }
  return make_capsule(*content.model_handle(), PyConstraintCollection::kCapsuleModel);
}

PyResult<Content> from_capsule(CapsuleArg capsule) {
  auto cell = OV_TRY((read_capsule_either<CollectionHandle, ModelHandle>(
      capsule.object, PyConstraintCollection::kCapsuleCc, PyConstraintCollection::kCapsuleModel)));
  if (auto* cc = std::get_if<0>(&cell)) return Content(std::move(*cc));
  return Content(std::move(std::get<1>(cell)));
}

PyRef iterator_self(PyObject* self) { return PyRef::borrow(self); }

std::optional<std::pair<std::string, ConstraintHandle>> iterator_next(
    CollectionSnapshot& snapshot) {
  // Once position reaches the end, every later call returns nullopt again, so an exhausted
  // iterator stays exhausted. Each step returns a copy of the entry's key and handle; the handle
  // still refers to the snapshot's clone, not to the collection.
  if (snapshot.position >= snapshot.entries.size()) return std::nullopt;
  return snapshot.entries[snapshot.position++];
}

}  // namespace

void PyConstraintCollection::define(ClassBuilder<PyConstraintCollection>& c) {
  namespace m = collection_members;
  c.constructor<"()", &collection_new>();
  c.doc(
      "Python-visible wrapper around either a standalone collection or a model-owned "
      "collection.");
  c.method<"get(key)", &lookup>();
  c.method<"items()", &snapshot>();
  c.method<"ctypes()", &ctypes>();
  c.method<"equal_contents(other)", &equal_contents>();
  c.method<"add_constraint(constr, name)", &m::add_constraint>(
      "Add a constraint to the collection.");
  c.method<"add_constraints(constraints, name)", &m::add_constraints>();
  c.method<"remove(key)", &m::remove>();
  c.method<"encode(compress=True, level=3)", &m::encode>(
      "Serialize the constraint collection to a binary blob.\n"
      "\n"
      "Parameters\n"
      "----------\n"
      "compress : bool, optional\n"
      "    Whether to compress the result. Default is True.\n"
      "level : int, optional\n"
      "    Compression level (0\xe2\x80\x93"
      "3). Default is 3.\n"
      "\n"
      "Returns\n"
      "-------\n"
      "bytes\n"
      "    Encoded representation of the constraints.\n"
      "\n"
      "Raises\n"
      "------\n"
      "IOError\n"
      "    If serialization fails.");
  c.method<"serialize(compress=True, level=3)", &m::encode>(
      "Alias for `encode()`.\n"
      "\n"
      "See `encode()` for details.");
  c.class_method<"decode(data, env)", &m::decode>();
  c.class_method<"deserialize(data, env)", &m::decode>(
      "Alias for `decode()`.\n"
      "\n"
      "See `decode()` for usage.");
  c.method<"_to_capsule()", &to_capsule>();
  c.static_method<"_from_capsule(capsule)", &from_capsule>();
  // c[key] reuses lookup, so a missing key fails with NoConstraintForKey carrying the key, and a
  // found one comes back as a detached copy.
  c.slot<Py_mp_subscript, &lookup, "__getitem__(key)">();
  c.slot<Py_mp_ass_subscript, &m::assign, "__setitem__(key, constr)">();
  c.slot<Py_mp_length, &length>();
  c.slot<Py_sq_contains, &contains, "__contains__(cname)">();
  // iter() walks a snapshot, so adding or removing constraints during a loop does not change which
  // entries it visits.
  c.slot<Py_tp_iter, &snapshot>();
  c.slot<Py_tp_richcompare, &richcompare>();
  c.slot<Py_nb_inplace_add, &m::inplace_add, "__iadd__(other)">();
  c.slot<Py_tp_str, &m::text>();
}

void PyConstraintCollectionIterator::define(ClassBuilder<PyConstraintCollectionIterator>& c) {
  c.slot<Py_tp_iter, &iterator_self>();
  c.slot<Py_tp_iternext, &iterator_next>();
}

}  // namespace ov::py
