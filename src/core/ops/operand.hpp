// `Operand`: one operand of arithmetic, comparisons, constraints and sums: an expression source,
// a variable or a number.
#pragma once

#include <cstdint>
#include <variant>

#include "core/environment/var_ref.hpp"
#include "core/model/expr_source.hpp"

namespace ov {

// Holds one reference to the operand's core object or environment; nothing is copied.
struct Operand {
  enum class Kind : uint8_t { Expr = 0, Var = 1, Num = 2 };
  std::variant<ExprSource, VarRef, double> value;

  Kind kind() const noexcept { return static_cast<Kind>(value.index()); }
  const ExprSource* expr() const noexcept { return std::get_if<0>(&value); }
  const VarRef* var() const noexcept { return std::get_if<1>(&value); }
  const double* num() const noexcept { return std::get_if<2>(&value); }
};

}  // namespace ov
