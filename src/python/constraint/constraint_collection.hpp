// `PyConstraintCollection`: a standalone shared collection or a view of a model's constraints,
// its iterator class, and the locking helpers every collection operation uses.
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
#include "core/model/constraint_collection.hpp"
#include "core/model/model_handle.hpp"
#include "core/utils/shared.hpp"
#include "python/constraint/py_constraint.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"

namespace ov::py {

using CollectionHandle = Shared<ConstraintCollection>;

// Copies share the core object. A `Model` content reads and edits the model's constraints under
// the model's lock, so a view waits for every edit of the model.
class PyConstraintCollectionContent {
 public:
  enum class Kind : uint8_t { Cc = 0, Model = 1 };

  explicit PyConstraintCollectionContent(CollectionHandle cc) noexcept : handle_(std::move(cc)) {}
  explicit PyConstraintCollectionContent(ModelHandle model) noexcept : handle_(std::move(model)) {}

  Kind kind() const noexcept { return static_cast<Kind>(handle_.index()); }
  const CollectionHandle* collection_handle() const noexcept { return std::get_if<0>(&handle_); }
  const ModelHandle* model_handle() const noexcept { return std::get_if<1>(&handle_); }

  /// Address of the core object's cell: equal for two contents of one core object.
  const void* identity() const noexcept {
    return std::visit([](const auto& h) { return h.identity(); }, handle_);
  }
  bool same(const PyConstraintCollectionContent& other) const noexcept {
    return identity() == other.identity();
  }

  /// `fn(const ConstraintCollection&)` under the holder's read lock.
  template <class Fn>
  decltype(auto) read(Fn&& fn) const {
    if (const auto* cc = collection_handle()) {
      auto guard = cc->read();
      return std::forward<Fn>(fn)(*guard);
    }
    auto guard = model_handle()->read();
    return std::forward<Fn>(fn)(std::as_const(guard->constraints));
  }
  /// `fn(ConstraintCollection&, const EnvHandle*)` under the holder's write lock; the second
  /// argument is the model's environment for a view (constraints entering a model must be of
  /// its environment) and null for a standalone collection.
  template <class Fn>
  decltype(auto) write(Fn&& fn) const {
    if (const auto* cc = collection_handle()) {
      auto guard = cc->write();
      return std::forward<Fn>(fn)(*guard, static_cast<const EnvHandle*>(nullptr));
    }
    auto guard = model_handle()->write();
    return std::forward<Fn>(fn)(guard->constraints, &std::as_const(guard->environment));
  }

  /// A copy of every entry, taken under the read lock.
  ConstraintCollection copy() const {
    return read([](const ConstraintCollection& c) { return c; });
  }

 private:
  std::variant<CollectionHandle, ModelHandle> handle_;
};

/// `fn(a, b)` with both read-locked: one lock when they are one core object, else both in
/// address order, so two threads comparing the same pair never wait on each other.
template <class Fn>
decltype(auto) read_both(const PyConstraintCollectionContent& a,
                         const PyConstraintCollectionContent& b, Fn&& fn) {
  if (a.same(b)) {
    return a.read([&](const ConstraintCollection& c) -> decltype(auto) { return fn(c, c); });
  }
  if (std::less<const void*>{}(a.identity(), b.identity())) {
    return a.read([&](const ConstraintCollection& ca) -> decltype(auto) {
      return b.read([&](const ConstraintCollection& cb) -> decltype(auto) { return fn(ca, cb); });
    });
  }
  return b.read([&](const ConstraintCollection& cb) -> decltype(auto) {
    return a.read([&](const ConstraintCollection& ca) -> decltype(auto) { return fn(ca, cb); });
  });
}

struct PyConstraintCollection
    : PyClass<PyConstraintCollection, ClassId::PyConstraintCollection,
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
