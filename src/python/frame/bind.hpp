// The call frame of every binding body, made from the body's own C++ signature: arguments are
// parsed by the declared Python signature, the receiver is borrowed, each argument converted
// (`FromPy`), the body run in the guarded region and its result converted (`ToPy`). A body only
// converts what is special to it and calls the core.
//
//   Result<VarRef> get_variable(const EnvHandle& env, std::string_view name);
//   ...  c.method<"get_variable(name)", &get_variable>("Look up a variable by name.");
//
// The receiver parameter decides the borrow: `const Payload&` or `Ref<C>` take a shared one,
// `Payload&` or `Mut<C>` an exclusive one, `PyObject*` none; wrapped in `ConvertFirst<...>` it
// is taken after the arguments are converted instead of before. Class methods receive the class as
// `PyTypeObject*`. Parameters that may be left out are `Optional<T>` (None too), `Given<T>` or
// `PyObject*` (null when left out).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <new>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/sanitizer.hpp"
#include "python/error/interrupt_hook.hpp"
#include "python/error/py_error.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/borrow.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/signature.hpp"
#include "python/frame/stack_guard.hpp"
#include "python/unwind/panic_bridge.hpp"
#include "python/unwind/release_queue.hpp"

namespace ov::py {

/// A receiver under a shared borrow, for bodies that need the object as well as its payload.
template <class C>
struct Ref {
  PyObject* object;
  const typename C::PayloadType& payload;
};
/// A receiver under an exclusive borrow.
template <class C>
struct Mut {
  PyObject* object;
  typename C::PayloadType& payload;
};
/// A receiver (any of the forms above) borrowed only after the arguments are converted, for the
/// few members whose conversion must run while the object is still free (a model's setters).
template <class R>
struct ConvertFirst {
  R receiver;
};

namespace bind_detail {

template <class F>
struct Function;
template <class R, class... A>
struct Function<R (*)(A...)> {
  using Result = R;
  using Params = std::tuple<A...>;
};

template <class Tuple>
struct DropFirst {
  using type = std::tuple<>;
};
template <class First, class... Rest>
struct DropFirst<std::tuple<First, Rest...>> {
  using type = std::tuple<Rest...>;
};

enum class Access { None, Shared, Exclusive };

template <class R>
inline constexpr bool kConvertFirst = false;
template <class R>
inline constexpr bool kConvertFirst<ConvertFirst<R>> = true;

template <class R>
struct BorrowedReceiver {
  using type = R;
};
template <class R>
struct BorrowedReceiver<ConvertFirst<R>> {
  using type = R;
};

// What the receiver parameter `R` of a body of class `C` asks for.
template <class C, class R>
constexpr Access access_of() {
  using P = typename C::PayloadType;
  if constexpr (kConvertFirst<R>) {
    return access_of<C, typename BorrowedReceiver<R>::type>();
  } else if constexpr (std::is_same_v<R, const P&> || std::is_same_v<R, Ref<C>>) {
    return Access::Shared;
  } else if constexpr (std::is_same_v<R, P&> || std::is_same_v<R, Mut<C>>) {
    return Access::Exclusive;
  } else {
    static_assert(std::is_same_v<R, PyObject*>,
                  "a receiver is const Payload&, Payload&, Ref<C>, Mut<C> or PyObject*");
    return Access::None;
  }
}

template <class C, class R>
R receiver_value(PyObject* self) {
  using P = typename C::PayloadType;
  if constexpr (kConvertFirst<R>) {
    return R{receiver_value<C, typename BorrowedReceiver<R>::type>(self)};
  } else if constexpr (std::is_same_v<R, PyObject*>) {
    return self;
  } else if constexpr (std::is_same_v<R, Ref<C>> || std::is_same_v<R, Mut<C>>) {
    return R{self, C::payload(self)};
  } else {
    static_assert(std::is_same_v<std::remove_cvref_t<R>, P>);
    return C::payload(self);
  }
}

// The receiver's borrow for one call, held from `take` to the end of the frame: the flag itself,
// so the call's fast path builds no result object for it.
template <Access A>
class ReceiverBorrow {
 public:
  ReceiverBorrow() noexcept = default;
  ReceiverBorrow(const ReceiverBorrow&) = delete;
  ReceiverBorrow& operator=(const ReceiverBorrow&) = delete;
  ~ReceiverBorrow() {
    if (flag_ == nullptr) return;
    if constexpr (A == Access::Shared) {
      flag_->release_shared();
    } else if constexpr (A == Access::Exclusive) {
      flag_->release_exclusive();
    }
  }

  /// The refusal ("Already mutably borrowed" / "Already borrowed") when the flag is held.
  [[gnu::always_inline]] std::optional<PendingPyError> take(BorrowFlag& flag) {
    if constexpr (A == Access::Shared) {
      if (!flag.try_shared()) [[unlikely]]
        return shared_borrow_refused();
    } else if constexpr (A == Access::Exclusive) {
      if (!flag.try_exclusive()) [[unlikely]]
        return exclusive_borrow_refused();
    } else {
      return std::nullopt;
    }
    flag_ = &flag;
    return std::nullopt;
  }

 private:
  BorrowFlag* flag_ = nullptr;
};

// Converts the arguments from position `I` on, each held by the level that converted it, then
// hands them all to `finish`; the first failure returns with the parameter's note.
template <class Out, class Params, size_t I>
struct ConvertArgs {
  template <class Finish, class... Done>
  [[gnu::always_inline]] static Out run(PyObject* const* values, const ParameterDescription& desc,
                                        Finish& finish, Done&&... done) {
    if constexpr (I == std::tuple_size_v<Params>) {
      return finish(std::forward<Done>(done)...);
    } else {
      using T = std::remove_cvref_t<std::tuple_element_t<I, Params>>;
      auto value = Param<T>::read(values[I]);
      if (!value) [[unlikely]] {
        return py_fail(with_argument_note(std::move(value).error(), desc.name(I)));
      }
      return ConvertArgs<Out, Params, I + 1>::run(values, desc, finish, std::forward<Done>(done)...,
                                                  std::move(*value));
    }
  }
};

/// MemoryError as the interpreter raises it.
PendingPyError memory_error() noexcept;

}  // namespace bind_detail

/// Runs `work` (returning a `PyResult`) in the guarded region: an internal failure becomes
/// `PyInternalPanicError`, a failed allocation MemoryError. Every lock and borrow taken inside is
/// released on the way out.
template <class Work>
[[gnu::always_inline]] inline auto guarded(Work&& work) noexcept -> std::invoke_result_t<Work> {
  try {
    return std::forward<Work>(work)();
  } catch (const std::bad_alloc&) {
    return std::unexpected(bind_detail::memory_error());
  } catch (const std::length_error&) {
    return std::unexpected(bind_detail::memory_error());
  } catch (...) {
    return std::unexpected(detail::caught_panic_error());
  }
}

/// `guarded(work)` in a frame of its own. Under AddressSanitizer every local of a flattened entry
/// point keeps a slot of its own, padded by redzones, so one entry's frame can take tens of
/// kilobytes (a constructor of a dozen parameters, 64 KiB at -O1): allocated before the stack
/// check, it would overflow a small thread's stack before the check could refuse the call. There
/// the body runs in this frame, below the check; elsewhere it is inlined.
template <class Work>
[[gnu::noinline]] auto guarded_below(Work& work) noexcept -> std::invoke_result_t<Work> {
  return guarded(work);
}

/// The outermost layer of an entry point: refuses to go deeper when the thread's stack is nearly
/// used up (RecursionError: every recursion through the extension passes here), counts the
/// entry, runs `work` and raises its error. A call stopped for Ctrl-C has left its inputs
/// unchanged and released every lock and borrow by now: the signal handlers run here, and the
/// call runs again when they return without raising. Its arguments are thus read again: a call
/// that draws from an iterator, which cannot give its items twice, answers the stops that come
/// after it has drawn itself (`answer_interrupt`, `AnsweringPoll`) and never brings one here.
template <class Out, class Work>
[[gnu::always_inline]] inline Out run_entry(Work&& work, Out failure) noexcept {
  if (!stack_left()) [[unlikely]] {
    stack_exhausted_error().restore();
    return failure;
  }
  EntryScope entry;
  while (true) {
    PyResult<Out> result = [&] {
      if constexpr (kAddressSanitizer) {
        return guarded_below(work);
      } else {
        return guarded(work);
      }
    }();
    if (result) [[likely]]
      return *result;
    if (answer_interrupt(result.error())) continue;
    std::move(result).error().restore();
    return failure;
  }
}

/// Calls `Body`; its value as a `PyResult`, core errors converted.
template <auto Body, class... A>
[[gnu::always_inline]] inline auto call_body(A&&... args) {
  using R = typename bind_detail::Function<decltype(Body)>::Result;
  if constexpr (std::is_void_v<R>) {
    Body(std::forward<A>(args)...);
    return PyResult<void>();
  } else {
    return as_py_result(Body(std::forward<A>(args)...));
  }
}

/// Borrows the receiver, converts `values` (one per body parameter after the receiver; null
/// where not given) and runs `Body` on them. The value of the body, core errors converted.
/// `HasReceiver` is false for static bodies and constructors whose first parameter is not the
/// receiver.
template <class C, auto Body, bool HasReceiver>
[[gnu::always_inline]] inline auto invoke(PyObject* self, PyObject* const* values,
                                          const ParameterDescription& desc)
    -> PyResult<ValueOf<typename bind_detail::Function<decltype(Body)>::Result>> {
  using F = bind_detail::Function<decltype(Body)>;
  using Params =
      std::conditional_t<HasReceiver, typename bind_detail::DropFirst<typename F::Params>::type,
                         typename F::Params>;
  constexpr bind_detail::Access access = [] {
    if constexpr (HasReceiver) {
      using R = std::tuple_element_t<0, typename F::Params>;
      if constexpr (std::is_same_v<R, PyTypeObject*>) {
        return bind_detail::Access::None;
      } else {
        return bind_detail::access_of<C, R>();
      }
    } else {
      return bind_detail::Access::None;
    }
  }();
  constexpr bool convert_first = [] {
    if constexpr (HasReceiver) {
      return bind_detail::kConvertFirst<std::tuple_element_t<0, typename F::Params>>;
    } else {
      return false;
    }
  }();
  bind_detail::ReceiverBorrow<access> borrow;
  if constexpr (access != bind_detail::Access::None && !convert_first) {
    if (auto refused = borrow.take(C::object(self)->borrow)) [[unlikely]] {
      return py_fail(std::move(*refused));
    }
  }

  using Out = PyResult<ValueOf<typename F::Result>>;
  auto finish = [&](auto&&... args) -> Out {
    if constexpr (access != bind_detail::Access::None && convert_first) {
      if (auto refused = borrow.take(C::object(self)->borrow)) [[unlikely]] {
        return py_fail(std::move(*refused));
      }
    }
    if constexpr (HasReceiver) {
      using R = std::tuple_element_t<0, typename F::Params>;
      if constexpr (std::is_same_v<R, PyTypeObject*>) {
        return call_body<Body>(reinterpret_cast<PyTypeObject*>(self), std::move(args)...);
      } else {
        return call_body<Body>(bind_detail::receiver_value<C, R>(self), std::move(args)...);
      }
    } else {
      return call_body<Body>(std::move(args)...);
    }
  };
  return bind_detail::ConvertArgs<Out, Params, 0>::run(values, desc, finish);
}

/// Number of body parameters after the receiver.
template <auto Body, bool HasReceiver>
inline constexpr size_t kArity =
    std::tuple_size_v<typename bind_detail::Function<decltype(Body)>::Params> -
    (HasReceiver ? 1 : 0);

/// Checks at compile time that a body takes one parameter per declared one, and that every
/// parameter with a default can be absent.
template <class S, auto Body, bool HasReceiver>
constexpr bool matches_signature() {
  using F = bind_detail::Function<decltype(Body)>;
  using Params =
      std::conditional_t<HasReceiver, typename bind_detail::DropFirst<typename F::Params>::type,
                         typename F::Params>;
  static_assert(std::tuple_size_v<Params> == S::kCount,
                "the body takes a different number of parameters than its signature declares");
  return [&]<size_t... I>(std::index_sequence<I...>) {
    return ((!S::optional(I) ||
             Param<std::remove_cvref_t<std::tuple_element_t<I, Params>>>::kMayBeAbsent) &&
            ...);
  }(std::make_index_sequence<S::kCount>{});
}

}  // namespace ov::py
