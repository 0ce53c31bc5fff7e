// The variable handle: a shared environment handle and a variable index.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/environment/environment.hpp"

namespace ov {

struct Expression;
struct Term;

// Every accessor takes the environment's read lock for its one call and fails with
// `VariableNotExisting` (the index in decimal) once the variable is gone.
class VarRef {
 public:
  VarRef(EnvHandle env, uint32_t idx) noexcept : env_(std::move(env)), idx_(idx) {}

  const EnvHandle& env() const noexcept { return env_; }
  uint32_t idx() const noexcept { return idx_; }

  [[nodiscard]] Result<Vtype> vtype() const;
  [[nodiscard]] Result<std::string> name() const;
  [[nodiscard]] Result<Bounds> bounds() const;
  /// The existence test that operations on variables run first.
  [[nodiscard]] Status check_exists() const;
  /// `check_exists` of the variable `idx` of `env`, with no handle made for it.
  [[nodiscard]] static Status check_exists(const EnvHandle& env, uint32_t idx);
  /// The inverted twin of a Binary variable (made on first use), the Binary variable of an
  /// InvertedBinary one; `UnsupportedOperation` ("not") for other types.
  [[nodiscard]] Result<VarRef> invert() const;

  // Arithmetic building new expressions (defined with the expression operations).
  /// 1.0 * self - expr.
  [[nodiscard]] Result<Expression> sub_expr(const Expression& expr) const;
  /// factor * self.
  [[nodiscard]] Result<Expression> mul_scalar(double factor) const;
  /// -1.0 * self.
  [[nodiscard]] Result<Expression> neg() const;
  /// 1.0 * self - 1.0 * other.
  [[nodiscard]] Result<Expression> sub_var(const VarRef& other) const;
  /// self * other, reduced by type.
  [[nodiscard]] Result<Expression> mul_var(const VarRef& other) const;
  /// self ^ exponent, reduced by type.
  [[nodiscard]] Result<Expression> pow(uint64_t exponent) const;

  /// The reduced term of self * (monomial, coefficient). Panics on an unregistered factor.
  [[nodiscard]] Term mul_monomial(std::vector<uint32_t> monomial, double coefficient) const;
  /// The reduced term of self * (index, coefficient). Panics on an unregistered factor.
  [[nodiscard]] Term mul_linear_term(uint32_t idx, double coefficient) const;

  /// Same environment handle and index.
  friend bool operator==(const VarRef& a, const VarRef& b) noexcept {
    return a.idx_ == b.idx_ && a.env_.same(b.env_);
  }

 private:
  EnvHandle env_;
  uint32_t idx_;
};

// A list of variables as indices, each with the slot of its environment handle: consecutive
// variables of one handle share a slot, so millions of variables of one environment hold one
// handle, not one each, and the list is freed at once.
struct VariableIndices {
  struct Item {
    uint32_t env_slot;
    uint32_t idx;
  };
  std::vector<EnvHandle> environments;
  std::vector<Item> items;

  void push_back(const VarRef& v) {
    if (environments.empty() || !environments.back().same(v.env())) environments.push_back(v.env());
    items.push_back({static_cast<uint32_t>(environments.size() - 1), v.idx()});
  }
  void reserve(size_t count) { items.reserve(count); }
  size_t size() const noexcept { return items.size(); }
};

}  // namespace ov
