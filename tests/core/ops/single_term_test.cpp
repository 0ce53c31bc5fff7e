// One-term forms against the general operations they stand for.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "../environment/fixture.hpp"
#include "core/ops/operand_arithmetic.hpp"
#include "core/ops/single_term.hpp"

namespace ov {
namespace {

using testing::Fixture;
using testing::stores;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kCoefficients[] = {2.5, -1.5, 0.0, -0.0, kInf, -kInf, kNaN, 1e-200, 5e-324};

// Equal as the system tells expressions apart: stores as stored (presence included) and the
// offset's bits.
void expect_same(const Expression& got, const Expression& expected) {
  // bit_cast compares the offset's bits, so 0.0 against -0.0, or two NaNs with different payloads,
  // count as different; `==` would equate the zeros and call every NaN unequal.
  EXPECT_EQ(stores(got), stores(expected));
  EXPECT_EQ(std::bit_cast<uint64_t>(got.offset), std::bit_cast<uint64_t>(expected.offset));
}

TEST(SingleTermTest, LinearFormIsTheScaledVariable) {
  Fixture f;
  // Each listed fixture variable is paired with every coefficient, so the zero, infinite, NaN and
  // subnormal cases all reach `build`.
  for (const VarRef* v : {&f.x, &f.s, &f.z, &f.r, &f.nx}) {
    for (double c : kCoefficients) {
      SCOPED_TRACE(std::to_string(c));
      expect_same(LinearForm::scaled(c).build(*v), v->mul_scalar(c).value());
    }
  }
}

TEST(SingleTermTest, EntryProductsTable) {
  Fixture f;
  struct Case {
    const char* label;
    const VarRef& left;
    const VarRef& right;
    bool entry;  // whether the product is one entry
  };
  const Case cases[] = {
      {"x * y", f.x, f.y, true},    {"y * x", f.y, f.x, true},    {"x * x", f.x, f.x, false},
      {"x * ~x", f.x, f.nx, false}, {"~x * x", f.nx, f.x, false}, {"s * t", f.s, f.t, true},
      {"s * s", f.s, f.s, false},   {"z * z", f.z, f.z, false},   {"z * r", f.z, f.r, true},
      {"~x * y", f.nx, f.y, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto form = entry_product(c.left, c.right);
    // Only pairs of two different, non-twin variables give a form; squares and twin pairs return
    // none, as the table's `entry` column says.
    ASSERT_EQ(form.has_value(), c.entry);
    if (form) expect_same(form->build(c.left.env()), c.left.mul_var(c.right).value());
    // (coefficient * left) * right, as `times_var` builds it.
    for (double k : kCoefficients) {
      SCOPED_TRACE(std::to_string(k));
      const LinearForm linear = LinearForm::scaled(k);
      const Expression expected = linear.build(c.left).times_var(c.right).value();
      const auto product = entry_product(linear, c.left, c.right);
      // A form from a linear form needs a finite, nonzero coefficient: -0.0 compares equal to 0.0
      // and gives none, as do NaN and both infinities.
      EXPECT_EQ(product.has_value(), c.entry && k != 0.0 && !std::isnan(k) && !std::isinf(k));
      if (product) expect_same(product->build(c.left.env()), expected);
      if (!form) continue;
      // left * right * k, as `scale` leaves it.
      Expression scaled = c.left.mul_var(c.right).value();
      scaled.scale(k);
      const auto scaled_form = form->scaled(k);
      EXPECT_EQ(scaled_form.has_value(), k != 0.0);
      if (scaled_form) expect_same(scaled_form->build(c.left.env()), scaled);
    }
  }
}

TEST(SingleTermTest, UnderflowingScaleIsNoEntry) {
  Fixture f;
  // 1e-200 * 1e-200 is 1e-400, below the smallest subnormal double (about 4.9e-324), so the
  // product rounds to zero and the scaled form has no entry.
  const EntryForm tiny = entry_product(LinearForm::scaled(1e-200), f.x, f.y).value();
  EXPECT_FALSE(tiny.scaled(1e-200).has_value());
}

TEST(SingleTermTest, ProductsThatFailAreLeftToTheGeneralRoute) {
  Fixture f;
  Fixture other;
  // Variables from two fixtures give no form and no error, so the caller falls back to the general
  // product.
  EXPECT_FALSE(entry_product(f.x, other.y).has_value());
  EXPECT_FALSE(entry_product(LinearForm::scaled(2.0), f.x, other.y).has_value());
}

// `target += sign * form` where it lies against adding the built form.
TEST(SingleTermTest, AddingFormsMatchesAddingTheirExpressions) {
  Fixture f;
  const auto target = [&](bool with_quadratic) {
    // The offset is -0.0 so that `expect_same` also catches a zero sign changed by the add.
    Expression e(f.env, -0.0);
    e.linear.add_term(f.y.idx(), 0.5);
    // With a quadratic store already present, the entry form is added into an existing store
    // rather than creating one.
    if (with_quadratic) e.quadratic = entry_product(f.x, f.z).value().build(f.env).quadratic;
    return ExprSource::make(std::move(e));
  };
  for (bool with_quadratic : {false, true}) {
    for (double sign : {1.0, -1.0}) {
      for (double c : kCoefficients) {
        SCOPED_TRACE(std::to_string(c) + (sign > 0 ? " add" : " sub") +
                     (with_quadratic ? " quadratic" : ""));
        const LinearForm linear = LinearForm::scaled(c);
        // Two identical targets per case, one for the direct form route and one for adding the
        // built expression.
        const ExprSource direct = target(with_quadratic);
        const ExprSource built = target(with_quadratic);
        ASSERT_TRUE(source_add_linear_form(direct, f.x, linear, sign));
        ASSERT_TRUE(source_add_expression(built, linear.build(f.x), sign));
        expect_same(direct.to_expression(), built.to_expression());
        if (c == 0.0 || std::isnan(c) || std::isinf(c)) continue;
        const EntryForm entry = entry_product(linear, f.x, f.y).value();
        const ExprSource direct_entry = target(with_quadratic);
        const ExprSource built_entry = target(with_quadratic);
        ASSERT_TRUE(source_add_entry_form(direct_entry, f.env, entry, sign));
        ASSERT_TRUE(source_add_expression(built_entry, entry.build(f.env), sign));
        expect_same(direct_entry.to_expression(), built_entry.to_expression());
      }
    }
  }
  Fixture other;
  // Adds across environments must return false and leave every store and the offset bit for bit as
  // they were.
  const ExprSource unchanged = target(true);
  const Expression before = unchanged.to_expression();
  EXPECT_FALSE(source_add_linear_form(unchanged, other.x, LinearForm::scaled(2.0), 1.0));
  EXPECT_FALSE(
      source_add_entry_form(unchanged, other.env, entry_product(other.x, other.y).value(), -1.0));
  expect_same(unchanged.to_expression(), before);
}

}  // namespace
}  // namespace ov
