// Locking two shared handles for one core call without taking a lock twice or in two orders.
#pragma once

#include <functional>
#include <utility>

#include "core/utils/shared.hpp"

namespace ov {

/// Calls `fn(target, source)` with `target` locked for writing and `source` for reading. When
/// both handles reach one value (`m.objective += m.objective`), `source` is copied under the read
/// lock first and `fn` gets the copy, so no lock is taken twice. Otherwise both locks are taken
/// in address order, so two threads pairing the same handles never wait on each other.
template <class T, class Fn>
decltype(auto) with_write_read(const Shared<T>& target, const Shared<T>& source, Fn&& fn) {
  if (target.same(source)) {
    T copy = *source.read();
    auto write = target.write();
    return std::forward<Fn>(fn)(*write, std::as_const(copy));
  }
  if (std::less<const void*>{}(target.identity(), source.identity())) {
    auto write = target.write();
    auto read = source.read();
    return std::forward<Fn>(fn)(*write, *read);
  }
  auto read = source.read();
  auto write = target.write();
  return std::forward<Fn>(fn)(*write, *read);
}

/// Calls `fn(a, b)` with both handles read-locked; one lock when they reach one value.
template <class T, class Fn>
decltype(auto) with_read_read(const Shared<T>& a, const Shared<T>& b, Fn&& fn) {
  if (a.same(b)) {
    auto read = a.read();
    return std::forward<Fn>(fn)(*read, *read);
  }
  if (std::less<const void*>{}(a.identity(), b.identity())) {
    auto first = a.read();
    auto second = b.read();
    return std::forward<Fn>(fn)(*first, *second);
  }
  auto second = b.read();
  auto first = a.read();
  return std::forward<Fn>(fn)(*first, *second);
}

}  // namespace ov
