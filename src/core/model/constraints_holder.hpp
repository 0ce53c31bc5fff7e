// `ConstraintsHolder`: a standalone shared constraint collection, or a shared model whose
// constraints it shows; reading and editing under the holder's lock, and reading two at once.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <variant>

#include "core/model/constraint_collection.hpp"
#include "core/model/model.hpp"
#include "core/utils/shared.hpp"

namespace ov {

using CollectionHandle = Shared<ConstraintCollection>;

// Copies share the collection or the model. A model holder reads and edits the model's
// constraints under the model's lock, so it waits for every edit of the model.
class ConstraintsHolder {
 public:
  enum class Kind : uint8_t { Cc = 0, Model = 1 };

  explicit ConstraintsHolder(CollectionHandle cc) noexcept : handle_(std::move(cc)) {}
  explicit ConstraintsHolder(ModelHandle model) noexcept : handle_(std::move(model)) {}

  Kind kind() const noexcept { return static_cast<Kind>(handle_.index()); }
  const CollectionHandle* collection_handle() const noexcept { return std::get_if<0>(&handle_); }
  const ModelHandle* model_handle() const noexcept { return std::get_if<1>(&handle_); }

  /// Address of the shared cell: equal for two holders of one collection or model.
  const void* identity() const noexcept {
    return std::visit([](const auto& h) { return h.identity(); }, handle_);
  }
  bool same(const ConstraintsHolder& other) const noexcept {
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
decltype(auto) read_both(const ConstraintsHolder& a, const ConstraintsHolder& b, Fn&& fn) {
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

}  // namespace ov
