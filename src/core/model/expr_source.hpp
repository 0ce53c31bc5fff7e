// `ExprSource`: where an expression lives, a standalone shared expression or a shared model whose
// objective it is, with the locking helpers every operation on such a source uses.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/expression/expression.hpp"
#include "core/model/model.hpp"
#include "core/utils/shared.hpp"

namespace ov {

// Copies share the core object. The source (the expression, or the model's objective) is read
// under the holder's read lock and edited under its write lock; for a model that lock guards the
// whole model.
class ExprSource {
 public:
  enum class Kind : uint8_t { Expr = 0, Model = 1 };

  explicit ExprSource(Shared<Expression> expr) noexcept : handle_(std::move(expr)) {}
  explicit ExprSource(Shared<Model> model) noexcept : handle_(std::move(model)) {}
  /// A new core object holding `expr` (the `Expr` source of every newly built expression); its
  /// cell comes from the block pool, as most are temporaries dropped soon after.
  static ExprSource make(Expression&& expr) {
    return ExprSource(Shared<Expression>::make_pooled(std::move(expr)));
  }

  Kind kind() const noexcept { return static_cast<Kind>(handle_.index()); }
  const Shared<Expression>* expr_handle() const noexcept { return std::get_if<0>(&handle_); }
  const Shared<Model>* model_handle() const noexcept { return std::get_if<1>(&handle_); }

  /// Address of the core object's cell: equal for two sources of one core object.
  const void* identity() const noexcept {
    return std::visit([](const auto& h) { return h.identity(); }, handle_);
  }
  bool same(const ExprSource& other) const noexcept { return identity() == other.identity(); }

  /// `fn(const Expression&)` on the source under the read lock.
  template <class Fn>
  decltype(auto) read(Fn&& fn) const {
    if (const auto* expr = expr_handle()) {
      auto guard = expr->read();
      return std::forward<Fn>(fn)(*guard);
    }
    auto guard = model_handle()->read();
    return std::forward<Fn>(fn)(std::as_const(guard->objective));
  }
  /// `fn(Expression&)` on the source under the write lock.
  template <class Fn>
  decltype(auto) write(Fn&& fn) const {
    if (const auto* expr = expr_handle()) {
      auto guard = expr->write();
      return std::forward<Fn>(fn)(*guard);
    }
    auto guard = model_handle()->write();
    return std::forward<Fn>(fn)(guard->objective);
  }

  /// A standalone copy of the source (term stores copied, environment shared).
  Expression to_expression() const {
    return read([](const Expression& e) { return e.clone(); });
  }
  /// `to_expression` stepping `poll` as it copies; `Interrupted` when asked to stop.
  [[nodiscard]] Result<Expression> to_expression(InterruptPoll& poll) const {
    return read([&](const Expression& e) { return e.clone(poll); });
  }
  /// The source's environment handle.
  EnvHandle environment() const {
    return read([](const Expression& e) { return e.environment; });
  }

 private:
  std::variant<Shared<Expression>, Shared<Model>> handle_;
};

/// `fn(a_source, b_source)` with both read-locked: one lock when they are one core object, else
/// both in address order (so no two threads pairing the same objects wait on each other).
template <class Fn>
decltype(auto) read_both(const ExprSource& a, const ExprSource& b, Fn&& fn) {
  if (a.same(b)) {
    return a.read([&](const Expression& e) -> decltype(auto) { return fn(e, e); });
  }
  if (std::less<const void*>{}(a.identity(), b.identity())) {
    return a.read([&](const Expression& ea) -> decltype(auto) {
      return b.read([&](const Expression& eb) -> decltype(auto) { return fn(ea, eb); });
    });
  }
  return b.read([&](const Expression& eb) -> decltype(auto) {
    return a.read([&](const Expression& ea) -> decltype(auto) { return fn(ea, eb); });
  });
}

/// `fn(target_source&, operand_source)` with the target write-locked and the operand read-locked.
/// When both are one core object the operand is copied under its read lock first, so no lock
/// is taken twice (a stopped copy returns `Interrupted` as `fn`'s result type); otherwise the
/// locks are taken in address order.
template <class Fn>
decltype(auto) write_with_read(const ExprSource& target, const ExprSource& operand, Fn&& fn) {
  if (target.same(operand)) {
    using R = std::invoke_result_t<Fn&, Expression&, const Expression&>;
    InterruptPoll poll;
    Result<Expression> copied = operand.to_expression(poll);
    if (!copied) return R(fail(std::move(copied).error()));
    Expression copy = std::move(*copied);
    return target.write(
        [&](Expression& t) -> decltype(auto) { return fn(t, std::as_const(copy)); });
  }
  if (std::less<const void*>{}(target.identity(), operand.identity())) {
    return target.write([&](Expression& t) -> decltype(auto) {
      return operand.read([&](const Expression& o) -> decltype(auto) { return fn(t, o); });
    });
  }
  return operand.read([&](const Expression& o) -> decltype(auto) {
    return target.write([&](Expression& t) -> decltype(auto) { return fn(t, o); });
  });
}

}  // namespace ov
