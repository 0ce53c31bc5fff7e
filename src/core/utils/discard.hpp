// Values freed on a thread of their own, for callers that must answer without waiting for that.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ov {

namespace detail {

struct Discarded {
  virtual ~Discarded() = default;
};

template <class T>
struct DiscardedValue final : Discarded {
  explicit DiscardedValue(T&& v) noexcept(std::is_nothrow_move_constructible_v<T>)
      : value(std::move(v)) {}
  T value;
};

/// Destroys `box` on a new detached thread, or here when no thread can be started.
void discard_box(std::unique_ptr<Discarded> box) noexcept;

}  // namespace detail

/// Parts (variables, constraints, entries) from which a value is worth freeing in the
/// background: a smaller one is freed here sooner than a thread starts.
inline constexpr size_t kBackgroundDiscardParts = size_t{1} << 14;

/// Takes `value` over and destroys it on a background thread. Freeing a structure of millions
/// of parts one by one takes a tenth of a second or more; an operation that stops on Ctrl-C
/// answers without waiting for it. Only for values that own all their parts alone (no Python
/// objects, no locks, nothing another thread reads): what runs later is freeing memory. When
/// the box cannot be allocated, the value is destroyed here.
template <class T>
  requires(!std::is_lvalue_reference_v<T>)
void discard_in_background(T&& value) noexcept {
  std::unique_ptr<detail::Discarded> box(new (std::nothrow)
                                             detail::DiscardedValue<T>(std::move(value)));
  if (box) detail::discard_box(std::move(box));
}

/// Discards the values it refers to in the background when the scope ends without `keep()`: the
/// parts an operation built before it failed. The values must outlive the guard. With
/// `in_background` false (a small operation) it leaves them to be freed where they are.
template <class... T>
class DiscardOnFailure {
 public:
  DiscardOnFailure(bool in_background, T&... values) noexcept
      : values_(values...), kept_(!in_background) {}
  ~DiscardOnFailure() {
    if (kept_) return;
    std::apply([](T&... v) { discard_in_background(std::tuple<T...>(std::move(v)...)); }, values_);
  }
  DiscardOnFailure(const DiscardOnFailure&) = delete;
  DiscardOnFailure& operator=(const DiscardOnFailure&) = delete;

  /// The operation succeeded: the values stay where they are.
  void keep() noexcept { kept_ = true; }

 private:
  std::tuple<T&...> values_;
  bool kept_;
};

}  // namespace ov
