// Tests of expression evaluation: dense, by sample view, by name map, and the block form.
#include "core/expression/evaluate.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace ov {
namespace {

// Tests the ways an expression is evaluated: over a vector indexed by variable, over a name to
// value map, over a list of named values, over one row of a solution, and in blocks of lanes. Each
// test adds variables to the fixture's environment with add and builds expressions on it with
// expr. Results are compared exactly, several as bit patterns, and failures by their display text.
class EvaluateTest : public ::testing::Test {
 protected:
  uint32_t add(const char* name, Vtype vtype) {
    // The arrow dereference assumes the name is new to the environment.
    return Environment::add_variable(env_, name, vtype, std::nullopt)->idx();
  }
  Expression expr(double offset = 0.0) const { return Expression(env_, offset); }
  // Builds the name map from literal pairs; insert leaves the first value of a repeated name in
  // place.
  static OrderedStringMap<double> values(std::initializer_list<std::pair<const char*, double>> kv) {
    OrderedStringMap<double> map;
    for (const auto& [k, v] : kv) map.insert({k, v});
    return map;
  }

  EnvHandle env_ = Environment::create();
};

TEST_F(EvaluateTest, DenseFollowsTermOrder) {
  const uint32_t x0 = add("x0", Vtype::Real), x1 = add("x1", Vtype::Real),
                 x2 = add("x2", Vtype::Real);
  Expression e = expr();
  e.linear.add_term(x0, 1.0);
  e.quadratic.emplace();
  e.quadratic->entry(x1, x2) = 1.0;
  const std::vector<double> dense = {1, 2, 3};
  // Reading 1, 2, 3 for x0, x1, x2 gives 1 * 1 + 1 * 2 * 3 = 7.
  EXPECT_EQ(evaluate(e, dense), 7.0);
  // No terms means nothing is read, so an empty vector gives just the offset.
  EXPECT_EQ(evaluate(expr(4.5), std::vector<double>{}), 4.5);
}

TEST_F(EvaluateTest, NamedForms) {
  const uint32_t x = add("x", Vtype::Real), y = add("y", Vtype::Integer);
  Expression lin = expr(3.0);
  lin.linear.add_term(x, 2.0);
  // 3 + 2 * 0.5 = 4.
  EXPECT_EQ(*evaluate_named(lin, values({{"x", 0.5}})), 4.0);

  Expression prod = expr();
  prod.quadratic.emplace();
  prod.quadratic->entry(x, y) = 1.0;
  // 2 * (-3) = -6.
  EXPECT_EQ(*evaluate_named(prod, values({{"x", 2}, {"y", -3}})), -6.0);

  Expression cube = expr();
  cube.higher_order.emplace();
  const uint32_t xyz[] = {y, y, y};
  cube.higher_order->entry(xyz) = 1.0;
  // y appears three times in one monomial, so y = 2 gives 2 * 2 * 2 = 8.
  EXPECT_EQ(*evaluate_named(cube, values({{"y", 2}})), 8.0);

  // y stored with 0.0 is never looked up; extra entries are ignored.
  Expression cancelled = expr();
  cancelled.linear.add_term(x, 1.0);
  cancelled.linear.add_term(y, 1.0);
  cancelled.linear.add_term(y, -1.0);
  // x alone contributes 1 * 1, and the unknown name other is never consulted.
  EXPECT_EQ(*evaluate_named(cancelled, values({{"x", 1.0}, {"other", 5.0}})), 1.0);

  EXPECT_EQ(*evaluate_named(expr(-2.0), values({})), -2.0);
  // prod needs y, and only x is given.
  const Result<double> missing = evaluate_named(prod, values({{"x", 1.0}}));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().display(), "variable does not exist: y");
}

TEST_F(EvaluateTest, InvertedTwinReadsItsCounterpart) {
  const uint32_t x = add("x", Vtype::Binary);
  const VarRef nx = VarRef(env_, x).invert().value();
  Expression e = expr();
  e.linear.add_term(nx.idx(), 1.0);
  // The twin evaluates as 1 - x, so x = 1 gives 0 and a non-binary 0.25 gives 0.75.
  EXPECT_EQ(*evaluate_named(e, values({{"x", 1.0}})), 0.0);
  EXPECT_EQ(*evaluate_named(e, values({{"x", 0.25}})), 0.75);
  // Only the counterpart's name is looked up, so a value under ~x does not count and the error
  // names x.
  const Result<double> r = evaluate_named(e, values({{"~x", 1.0}}));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), "variable does not exist: x");
}

TEST_F(EvaluateTest, TwinlessInvertedBinaryFailsBeforeReading) {
  // Only a raw insert (as a decoder makes) can leave an InvertedBinary variable without twin.
  uint32_t t = 0;
  {
    auto env = env_.write();
    t = env->next_idx();
    ASSERT_TRUE(env->insert_variable(
        t, Variable{Bounds::for_vtype(std::nullopt, Vtype::InvertedBinary).value(), "t",
                    std::nullopt, Vtype::InvertedBinary}));
    // Advancing next_idx keeps later adds from reusing this index.
    env->set_next_idx(t + 1);
  }
  Expression e = expr();
  e.linear.add_term(t, 1.0);
  // An empty map would also miss t, yet the inversion error is the one reported.
  const Result<double> r = evaluate_named(e, values({}));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), "invalid inversion: t");
}

// The dense pass over given values answers as the walk by names does: the same bits, the same
// errors, later values winning, inverted twins from their counterparts, true NaN results.
TEST_F(EvaluateTest, GivenValuesMatchTheNamedWalk) {
  const uint32_t x = add("x", Vtype::Binary), y = add("y", Vtype::Real),
                 z = add("z", Vtype::Integer);
  const uint32_t nx = VarRef(env_, x).invert().value().idx();
  Expression e = expr(0.125);
  e.linear.add_term(y, 0.3);
  e.linear.add_term(nx, 1.5);
  // emplace returns the new store, so the first entry is set in the same statement.
  e.quadratic.emplace().entry(x, y) = -2.0;
  e.quadratic->entry(y, z) = 0.0;  // a stored zero reads no value
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, double>> given;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"all given", {{"x", 1.0}, {"y", 0.7}}},
      {"later value wins", {{"y", 5.0}, {"x", 0.0}, {"y", 0.1}}},
      {"the twin's own name is no value", {{"~x", 1.0}, {"y", 0.5}}},
      {"extra names", {{"x", 1.0}, {"y", 0.7}, {"z", 3.0}, {"nobody", 9.0}}},
      {"missing variable", {{"x", 1.0}}},
      {"a true NaN", {{"x", 1.0}, {"y", nan}}},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OrderedStringMap<double> map;
    std::vector<NamedValue> given;
    for (const auto& [name, value] : c.given) {
      // The map keeps only the last value for a repeated name, while given keeps every pair in
      // order, so evaluate_values must let the later one win to agree.
      map[name] = value;
      given.push_back({name, value});
    }
    const Result<double> walked = evaluate_named(e, map);
    const Result<double> dense = evaluate_values(e, given);
    ASSERT_EQ(walked.has_value(), dense.has_value());
    if (walked) {
      // Bit patterns make the NaN case comparable, since NaN never equals itself.
      EXPECT_EQ(std::bit_cast<uint64_t>(*walked), std::bit_cast<uint64_t>(*dense));
    } else {
      EXPECT_EQ(walked.error().display(), dense.error().display());
    }
  }
  // After x is removed, its index stays in the expression and the error names the index, as no
  // name is left to show.
  env_.write()->remove_variable(x);
  EXPECT_EQ(evaluate_values(e, std::vector<NamedValue>{{"y", 1.0}}).error().display(),
            "variable does not exist: 0");
}

TEST_F(EvaluateTest, SampleView) {
  const uint32_t x = add("x", Vtype::Binary), y = add("y", Vtype::Binary);
  Solution s;
  ASSERT_TRUE(s.add_binary_column("x", std::vector<double>{0, 1}, {}));
  ASSERT_TRUE(s.add_binary_column("extra", std::vector<double>{1, 1}, {}));
  Expression ex = expr(1.0);
  ex.linear.add_term(x, 2.0);
  // Row 1 holds x = 1, so 1 + 2 * 1 = 3; the extra column is ignored.
  EXPECT_EQ(*evaluate_view(ex, SampleView{&s, 1}), 3.0);
  Expression ey = expr();
  ey.linear.add_term(y, 1.0);
  // No column is named y in this solution.
  EXPECT_EQ(evaluate_view(ey, SampleView{&s, 0}).error().display(), "variable does not exist: y");
}

TEST_F(EvaluateTest, BlockMatchesDenseBitForBit) {
  // Random terms of every kind, stored zeros and a NaN-free mix of magnitudes: every lane must
  // give exactly the dense result.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> coef(-3.0, 3.0);
  constexpr uint32_t kVars = 23;
  for (uint32_t i = 0; i < kVars; ++i) add(("v" + std::to_string(i)).c_str(), Vtype::Real);
  Expression e = expr(0.1);
  e.quadratic.emplace();
  e.higher_order.emplace();
  for (int t = 0; t < 200; ++t) {
    const uint32_t a = rng() % kVars, b = rng() % kVars, c = rng() % kVars;
    e.linear.add_term(a, coef(rng));
    e.quadratic->entry(a, b) += coef(rng);
    const uint32_t mono[] = {a, b, c};
    if (t % 5 == 0) e.higher_order->entry(mono) += coef(rng);
  }
  // Forces a stored zero among the linear terms, which both paths must handle alike.
  std::next(e.linear.biases.begin(), 3)->bias = 0.0;
  InterruptPoll poll;
  // value() assumes make succeeds on this expression.
  const BlockEvaluator block_eval = BlockEvaluator::make(e, poll).value();
  constexpr size_t L = BlockEvaluator::kLanes;
  // The block holds variable i's value for lane s at i * L + s, and dense keeps the same values as
  // one vector per lane.
  std::vector<double> block(kVars * L);
  std::vector<std::vector<double>> dense(L, std::vector<double>(kVars));
  for (uint32_t i = 0; i < kVars; ++i) {
    for (size_t s = 0; s < L; ++s) {
      dense[s][i] = block[i * L + s] = coef(rng) * 1e3;
    }
  }
  double out[L];
  ASSERT_TRUE(block_eval.evaluate(block.data(), out, poll, 1));
  for (size_t s = 0; s < L; ++s) {
    // Each lane must match the dense evaluation of its own values exactly.
    EXPECT_EQ(std::bit_cast<uint64_t>(out[s]), std::bit_cast<uint64_t>(evaluate(e, dense[s])));
  }
}

}  // namespace
}  // namespace ov
