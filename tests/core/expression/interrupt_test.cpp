// Tests of the walks over an expression's terms under the interrupt hook: each stops at every
// poll with `Interrupted`, leaves its inputs unchanged, and once let through gives what it gives
// without a hook; short expressions never ask.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "../../base/interrupt_scope.hpp"
#include "../environment/fixture.hpp"
#include "../large_inputs.hpp"
#include "core/expression/evaluate.hpp"
#include "core/expression/term/linear.hpp"
#include "core/expression/term_lists.hpp"

namespace ov {
namespace {

using testing::stores;

// A digest of a term list: every term's variable indices and coefficient.
template <class Terms>
std::string digest(const Terms& terms) {
  std::string out;
  for (const ExprTerm& term : terms) {
    for (const VarRef& v : term.variables) out += std::to_string(v.idx()) + ",";
    out += std::to_string(term.coefficient) + ";";
  }
  return out;
}

// `f` of the value, or the error.
template <class T, class F>
Result<std::string> then(Result<T> result, F&& f) {
  if (!result) return std::unexpected(std::move(result).error());
  return f(*result);
}

struct Operation {
  const char* name;
  std::function<Result<std::string>()> run;
};

std::string text(size_t n) { return std::to_string(n); }
std::string text_of(double c) { return std::to_string(c); }

std::vector<Operation> operations(const Expression& e, const Expression& other) {
  return {
      {"term_list", [&] { return then(term_list(e), [](const auto& t) { return digest(t); }); }},
      {"higher_order_term_list",
       [&] { return then(higher_order_term_list(e), [](const auto& t) { return digest(t); }); }},
      {"quadratic_term_list",
       [&] {
         return then(quadratic_term_list(e), [](const auto& items) {
           std::string out;
           for (const auto& item : items)
             out += std::to_string(item.first.idx()) + "," + std::to_string(item.second.idx()) +
                    "," + std::to_string(item.coefficient) + ";";
           return out;
         });
       }},
      {"linear_term_list",
       [&] { return then(linear_term_list(e), [](const auto& t) { return text(t.size()); }); }},
      {"variable_list",
       [&] {
         return then(variable_list(e), [](const auto& vs) {
           std::string out;
           for (const VarRef& v : vs) out += std::to_string(v.idx()) + ",";
           return out;
         });
       }},
      {"num_variables", [&] { return then(e.num_variables(), text); }},
      {"degree", [&] { return then(e.degree(), text); }},
      {"is_equal", [&] { return then(e.is_equal(other), [](bool b) { return text(b); }); }},
      {"equal_contents",
       [&] { return then(e.equal_contents(other), [](bool b) { return text(b); }); }},
      {"derivative", [&] { return then(e.derivative(3), stores); }},
      {"separate",
       [&] {
         const VarRef chosen[] = {VarRef(e.environment, 5)};
         return then(e.separate(chosen),
                     [](const auto& parts) { return stores(parts.first) + stores(parts.second); });
       }},
  };
}

// An expression with every kind of term, a few thousand of each.
struct Large {
  EnvHandle env = Environment::create();
  std::vector<uint32_t> x = testing::add_variables(env, 5000, Vtype::Binary);
  Expression e = testing::large_expression(env, x, 200);
};

// The stores as stored, the higher-order ones in key order (their map's order is unspecified).
std::string contents(const Expression& e) {
  const std::string text = stores(e);
  std::vector<std::string> keys;
  if (e.higher_order) {
    for (const auto& [key, c] : e.higher_order->entries) keys.push_back(key + "=" + text_of(c));
  }
  std::sort(keys.begin(), keys.end());
  std::string out = text.substr(0, text.find(", higher_order: "));
  for (const std::string& key : keys) out += " " + key;
  return out;
}

TEST(ExpressionInterruptTest, WalksStopAtEveryPollAndLeaveTheExpression) {
  const Large large;
  const Expression& e = large.e;
  const Expression other = e;  // equal: the comparisons walk every term
  const std::string before = stores(e);
  for (const Operation& op : operations(e, other)) {
    SCOPED_TRACE(op.name);
    const std::string expected = op.run().value();
    const auto [got, polls] =
        testing::stop_at_every_poll(op.run, [&] { EXPECT_TRUE(stores(e) == before); });
    EXPECT_TRUE(*got == expected);
    EXPECT_GT(polls, 0);
  }
}

// The entries merged before the stop are taken back: the target holds what it held (its
// higher-order map may meet its entries in another order, as after any insert and removal).
TEST(ExpressionInterruptTest, AnInterruptedSumLeavesItsTarget) {
  const Large large;
  Expression target = testing::large_expression(large.env, large.x, 150, -1.0);
  const std::string before = contents(target);
  Expression expected = target;
  ASSERT_TRUE(expected.add_assign(large.e));
  const auto [done, polls] = testing::stop_at_every_poll(
      [&] { return target.add_assign(large.e); }, [&] { EXPECT_TRUE(contents(target) == before); });
  EXPECT_GT(polls, 0);
  EXPECT_TRUE(contents(target) == contents(expected));
}

// `target += other` of quadratic stores: a stop at any poll leaves the target as it was, and the
// sum is what adding the entries one by one gives. Into a copy its caller drops on failure,
// where the merged rows take their places as they are made, the sum is the same.
void expect_sum_made_aside(Expression& target, const Expression& other) {
  const Expression start = target;
  Expression expected = target;
  for (const TwoVarTerm& row : other.quadratic->adj) {
    for (const OneVarTerm& e : row.neighborhood) {
      if (e.bias != 0.0) expected.quadratic->entry(row.idx, e.idx) += e.bias;
    }
  }
  const std::string before = stores(target);
  const auto [done, polls] = testing::stop_at_every_poll(
      [&]() -> Result<std::string> {
        OV_TRY(target.add_assign(other));
        return stores(target);
      },
      [&] { EXPECT_TRUE(stores(target) == before); });
  EXPECT_GT(polls, 1);
  EXPECT_TRUE(*done == stores(expected));
  const auto [dropped, drop_polls] = testing::stop_at_every_poll([&]() -> Result<std::string> {
    Expression copy = start;
    InterruptPoll poll;
    OV_TRY(copy.add_assign(other, poll, Expression::OnFailure::Drop));
    return stores(copy);
  });
  EXPECT_GT(drop_polls, 1);
  EXPECT_TRUE(*dropped == stores(expected));
}

// A large quadratic merge is made aside and swapped in: a stop leaves the target as it was, new
// rows included, and the sum is what adding entry by entry gives.
TEST(ExpressionInterruptTest, ALargeQuadraticMergeIsMadeAside) {
  const EnvHandle env = Environment::create();
  const std::vector<uint32_t> x = testing::add_variables(env, 700, Vtype::Real);
  Expression target(env);
  Expression other(env);
  Quadratic& t = target.quadratic.emplace();
  Quadratic& o = other.quadratic.emplace();
  for (uint32_t i = 0; i < 300; ++i) {
    for (uint32_t j = 0; j < 300; ++j) {
      t.entry(x[i], x[300 + j]) = 1.0 + (i * j) % 7;
      o.entry(x[100 + i], x[400 - j]) = (i + j) % 5 == 0 ? 0.0 : 0.25 * ((i + j) % 5);
    }
  }
  expect_sum_made_aside(target, other);
}

// Below that, a long row meeting a long stored row is merged aside, the other rows entry by
// entry (a short row into a long one, a long row into a short one, a new row): the sum is what
// adding entry by entry gives, and a stop leaves the target as it was. The rows merged aside are
// swapped in by walking the stored rows, or found one by one among many more stored rows.
TEST(ExpressionInterruptTest, LongRowsOfASmallMergeAreMadeAside) {
  const EnvHandle env = Environment::create();
  const std::vector<uint32_t> x = testing::add_variables(env, 40'010, Vtype::Real);
  for (const uint32_t more_rows : {0u, 300u}) {
    SCOPED_TRACE(more_rows);
    Expression target(env);
    Expression other(env);
    Quadratic& t = target.quadratic.emplace();
    Quadratic& o = other.quadratic.emplace();
    for (uint32_t j = 2; j < 40'000; j += 2) {
      t.entry(x[0], x[j]) = 1.0 + j % 7;
      t.entry(x[1], x[j]) = 0.5;
    }
    t.entry(x[2], x[3]) = 2.0;
    for (uint32_t k = 0; k < more_rows; ++k) t.entry(x[30'001 + 2 * k], x[30'002 + 2 * k]) = 0.5;
    for (uint32_t j = 9; j < 27'000; j += 3)
      o.entry(x[0], x[j]) = j % 4 == 0 ? 0.0 : 0.25 * (j % 4);
    for (uint32_t j = 5; j < 100; j += 31) o.entry(x[1], x[j]) = 1.5;
    for (uint32_t j = 4; j < 6'000; ++j) o.entry(x[2], x[j]) = -1.0;
    for (uint32_t j = 40'001; j < 40'010; ++j) o.entry(x[40'000], x[j]) = 3.0;
    expect_sum_made_aside(target, other);
  }
}

// A quadratic store of thousands of rows, an allocation each, is copied a row at a time between
// polls, into an equal copy.
TEST(ExpressionInterruptTest, ACopyOfManyRowsStopsBetweenThem) {
  const EnvHandle env = Environment::create();
  const std::vector<uint32_t> x = testing::add_variables(env, 20'001, Vtype::Real);
  Expression e(env);
  Quadratic& q = e.quadratic.emplace();
  for (uint32_t i = 0; i < 20'000; ++i) q.entry(x[i], x[i + 1]) = 1.0 + i % 3;
  const std::string before = stores(e);
  const auto [copy, polls] = testing::stop_at_every_poll(
      [&]() -> Result<std::string> {
        InterruptPoll poll;
        return stores(OV_TRY(e.clone(poll)));
      },
      [&] { EXPECT_TRUE(stores(e) == before); });
  EXPECT_GT(polls, 1);
  EXPECT_TRUE(*copy == before);
}

// A sum into a target its caller drops keeps no log, and gives what the logged one gives.
TEST(ExpressionInterruptTest, ASumToBeDroppedStopsAndGivesTheSameSum) {
  const Large large;
  const Expression start = testing::large_expression(large.env, large.x, 150, -1.0);
  Expression expected = start;
  ASSERT_TRUE(expected.add_assign(large.e));
  const auto [done, polls] = testing::stop_at_every_poll([&]() -> Result<std::string> {
    Expression target = start;
    InterruptPoll poll;
    OV_TRY(target.add_assign(large.e, poll, Expression::OnFailure::Drop));
    return contents(target);
  });
  EXPECT_GT(polls, 0);
  EXPECT_TRUE(*done == contents(expected));
}

// Walks that change a store: in place, a stopped scaling puts every coefficient back; on a copy
// (negation, scaling to be dropped) a stop only ends the walk. Once let through, each gives what
// the unpolled walk gives.
TEST(ExpressionInterruptTest, ScalingAndNegationStopAtEveryPoll) {
  const EnvHandle env = Environment::create();
  const std::vector<uint32_t> x = testing::add_variables(env, 5000, Vtype::Binary);
  const Expression e = testing::large_expression(env, x, 400);
  ASSERT_GT(e.stored_terms(), size_t{1} << 16);  // beyond the walks made whole
  const std::string before = stores(e);
  Expression scaled = e;
  scaled.scale(-0.75);
  const Expression negated = Expression(e).neg();

  Expression target = e;
  const auto [in_place, polls] = testing::stop_at_every_poll(
      [&]() -> Result<std::string> {
        InterruptPoll poll;
        OV_TRY(target.scale(-0.75, poll, Expression::OnFailure::Restore));
        return contents(target);
      },
      [&] { EXPECT_TRUE(stores(target) == before); });
  EXPECT_GT(polls, 1);
  EXPECT_TRUE(*in_place == contents(scaled));

  const auto [copy, copy_polls] = testing::stop_at_every_poll([&]() -> Result<std::string> {
    Expression c = e;
    InterruptPoll poll;
    OV_TRY(c.scale(-0.75, poll, Expression::OnFailure::Drop));
    return contents(c);
  });
  EXPECT_GT(copy_polls, 1);
  EXPECT_TRUE(*copy == contents(scaled));

  const auto [neg, neg_polls] = testing::stop_at_every_poll([&]() -> Result<std::string> {
    InterruptPoll poll;
    return contents(OV_TRY(Expression(e).neg(poll)));
  });
  EXPECT_GT(neg_polls, 1);
  EXPECT_TRUE(*neg == contents(negated));
  EXPECT_TRUE(stores(e) == before);
}

// A large linear batch, merged among the stored terms or appended beyond them: a stop leaves
// the store as it was, and a run let through gives what the unpolled merge gives, bit for bit.
TEST(ExpressionInterruptTest, ALinearMergeStopsAtEveryPollAndLeavesTheStore) {
  for (const uint32_t beyond : {0u, 1'000'000u}) {
    SCOPED_TRACE(beyond);
    Linear store;
    for (uint32_t k = 0; k < 300'000; ++k) store.add_term(2 * k, 1.0 + k % 5);
    // Repeats and zeros included.
    std::vector<OneVarTerm> batch;
    for (uint32_t k = 0; k < 600'000; ++k)
      batch.push_back({k % 3 == 0 ? 0.0 : 0.5 + k % 7, beyond + k - k % 4 / 3});
    const LinearTerms before = store.biases;
    Linear expected = store;
    expected.add_sorted_terms(batch);
    const auto [done, polls] = testing::stop_at_every_poll(
        [&]() -> Result<bool> {
          InterruptPoll poll;
          OV_TRY(store.add_sorted_terms(batch, poll));
          return true;
        },
        [&] { EXPECT_TRUE(store.biases == before); });
    EXPECT_GT(polls, 1);
    EXPECT_TRUE(store.biases == expected.biases);
  }
}

// The evaluations step between terms: one sample, and a block of samples (the parse of its keys
// too), stop at every poll and, let through, give the bits they give without a hook.
TEST(ExpressionInterruptTest, EvaluationsStopAtEveryPoll) {
  const Large large;
  const Expression& e = large.e;
  constexpr size_t L = BlockEvaluator::kLanes;
  std::vector<double> block(large.x.size() * L);
  std::vector<double> first(large.x.size());
  for (size_t k = 0; k < block.size(); ++k) block[k] = 0.25 * static_cast<double>(k % 9) - 1.0;
  for (size_t i = 0; i < first.size(); ++i) first[i] = block[i * L];
  const double expected = evaluate(e, first);

  const auto [one, one_polls] = testing::stop_at_every_poll([&] {
    InterruptPoll poll;
    return evaluate(e, first, poll);
  });
  EXPECT_GT(one_polls, 0);
  EXPECT_EQ(std::bit_cast<uint64_t>(*one), std::bit_cast<uint64_t>(expected));

  const auto [lanes, block_polls] = testing::stop_at_every_poll([&]() -> Result<double> {
    InterruptPoll poll;
    const BlockEvaluator evaluator = OV_TRY(BlockEvaluator::make(e, poll));
    double out[L];
    OV_TRY(evaluator.evaluate(block.data(), out, poll, 1));
    return out[0];
  });
  EXPECT_GT(block_polls, 1);
  EXPECT_EQ(std::bit_cast<uint64_t>(*lanes), std::bit_cast<uint64_t>(expected));
}

TEST(ExpressionInterruptTest, ShortExpressionsNeverAsk) {
  testing::Fixture f;
  const Expression e =
      testing::Build(f.env, 1.0).lin(f.x, 2.0).quad(f.x, f.y, 3.0).higher({f.z, f.z, f.r}, 4.0);
  testing::InterruptAfter stop(1);
  for (const Operation& op : operations(e, e)) EXPECT_TRUE(op.run()) << op.name;
  Expression sum = e;
  EXPECT_TRUE(sum.add_assign(e));
  EXPECT_EQ(testing::InterruptAfter::left(), 1);
}

}  // namespace
}  // namespace ov
