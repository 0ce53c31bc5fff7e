// Tests of an expression evaluated on every sample of a solution.
#include "core/expression/evaluate_samples.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "core/expression/evaluate.hpp"
#include "core/solution/sample_view.hpp"

namespace ov {
namespace {

// Checks evaluate_samples, which evaluates one expression on every row of a Solution, against
// evaluate_view read row by row, and checks when it fails. Variables are made in the fixture's one
// environment with add, and each expression is built on that same environment. error_of turns a
// result into its display text, or an empty string on success, so a failure shows up as a plain
// string comparison.
class EvaluateSamplesTest : public ::testing::Test {
 protected:
  uint32_t add(const std::string& name, Vtype vtype) {
    if (vtype == Vtype::InvertedBinary) {
      // A twinless inverted variable (as decoded data may hold) is only ever inserted raw.
      auto guard = env_.write();
      // The raw path takes the index itself from next_idx and inserts a record with bounds 0 to 1
      // and no counterpart.
      const uint32_t idx = guard->next_idx();
      EXPECT_TRUE(guard->insert_variable(
          idx,
          Variable{Bounds{Bound::finite(0.0), Bound::finite(1.0)}, name, std::nullopt, vtype}));
      // Advancing next_idx keeps a later add from reusing this index.
      guard->set_next_idx(idx + 1);
      return idx;
    }
    return Environment::add_variable(env_, name, vtype, std::nullopt).value().idx();
  }
  std::string error_of(const Expression& e, const Solution& s) {
    const auto r = evaluate_samples(e, s);
    return r ? "" : r.error().display();
  }
  EnvHandle env_ = Environment::create();
};

TEST_F(EvaluateSamplesTest, EverySampleMatchesTheViewBitForBit) {
  // 37 samples: two full blocks and a partial one; a twin read from its counterpart's column.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> real(-5.0, 5.0);
  const uint32_t x = add("x", Vtype::Binary);
  // nx has no column of its own in the solution, so its value can only come from x's column.
  const uint32_t nx = VarRef(env_, x).invert().value().idx();
  std::vector<uint32_t> reals;
  for (int i = 0; i < 9; ++i) reals.push_back(add("r" + std::to_string(i), Vtype::Real));
  Expression e(env_, 0.3);
  e.quadratic.emplace();
  e.higher_order.emplace();
  e.linear.add_term(nx, 1.5);
  for (int t = 0; t < 40; ++t) {
    const uint32_t a = reals[rng() % reals.size()], b = reals[rng() % reals.size()];
    e.linear.add_term(a, real(rng));
    e.quadratic->entry(a, b) += real(rng);
    e.quadratic->entry(x, b) += real(rng);
    const uint32_t mono[] = {a, b, x};
    // A cubic monomial is added on turns 0, 7, 14, 21, 28 and 35, so six times.
    if (t % 7 == 0) e.higher_order->entry(mono) += real(rng);
  }
  constexpr size_t n = 37;
  Solution s;
  std::vector<double> bits(n);
  // Each bit is 0.0 or 1.0, as a binary column takes.
  for (double& b : bits) b = static_cast<double>(rng() % 2);
  ASSERT_TRUE(s.add_binary_column("x", bits, {}));
  for (size_t i = 0; i < reals.size(); ++i) {
    std::vector<double> values(n);
    for (double& v : values) v = real(rng) * 100.0;
    s.add_real_column("r" + std::to_string(i), values);
  }
  // Dereferencing assumes success; the size check below then catches a wrong row count.
  const std::vector<double> all = *evaluate_samples(e, s);
  ASSERT_EQ(all.size(), n);
  for (size_t row = 0; row < n; ++row) {
    // Comparing bit patterns demands identical rounding on both paths, not just equal values.
    EXPECT_EQ(std::bit_cast<uint64_t>(all[row]),
              std::bit_cast<uint64_t>(*evaluate_view(e, SampleView{&s, row})))
        << row;
  }
}

TEST_F(EvaluateSamplesTest, MissingColumnsMatterOnlyWithSamples) {
  const uint32_t x = add("x", Vtype::Real);
  Expression e(env_, 2.0);
  e.linear.add_term(x, 1.0);
  Solution empty;
  // With no rows there is nothing to read, so the missing column for x is no error and the result
  // is empty.
  EXPECT_TRUE(evaluate_samples(e, empty)->empty());
  EXPECT_TRUE(evaluate_samples(Expression(env_, 4.0), empty)->empty());
  Solution other;
  other.add_real_column("y", std::vector<double>{1.0, 2.0});
  // Once rows exist, x needs a column and the solution only has y.
  EXPECT_EQ(error_of(e, other), "variable does not exist: x");
  // A constant reads no column, so each of the two rows gets the offset 4.
  EXPECT_EQ(*evaluate_samples(Expression(env_, 4.0), other), (std::vector<double>{4.0, 4.0}));
}

TEST_F(EvaluateSamplesTest, TwinlessInversionFailsEvenWithoutSamples) {
  const uint32_t t = add("t", Vtype::InvertedBinary);
  Expression e(env_, 0.0);
  e.linear.add_term(t, 1.0);
  // An empty solution still fails, so the inversion is checked before any row is looked at.
  EXPECT_EQ(error_of(e, Solution{}), "invalid inversion: t");
}

}  // namespace
}  // namespace ov
