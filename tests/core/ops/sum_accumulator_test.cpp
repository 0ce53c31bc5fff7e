// The sum accumulator: bit for bit the same stores as adding the items one by one, in item
// order, with the items before a failure added and the target itself added as it then stands.
#include "core/ops/sum_accumulator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "../../base/interrupt_scope.hpp"
#include "../environment/fixture.hpp"

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;
using testing::stores;

// The one-by-one reference of a sum: each item added to `target` in order.
void add_one(Expression& target, const SumItem& item) {
  if (const double* c = std::get_if<double>(&item)) {
    target.offset = target.offset + *c;
  } else if (const auto* v = std::get_if<const VarRef*>(&item)) {
    ASSERT_TRUE(check_same_environment(target.environment, (*v)->env()));
    target.linear.add_term((*v)->idx(), 1.0);
  } else if (const auto* owned = std::get_if<const Expression*>(&item)) {
    ASSERT_TRUE(target.add_assign(**owned));
  } else if (const auto* run = std::get_if<TermRun>(&item)) {
    ASSERT_TRUE(check_same_environment(target.environment, *run->env));
    for (const OneVarTerm& t : run->terms) target.linear.add_term(t.idx, t.bias);
    for (const PairTerm& p : run->pairs) {
      if (!target.quadratic) target.quadratic.emplace();
      target.quadratic->entry(p.row, p.column) += p.bias;
    }
    for (double c : run->offsets) target.offset = target.offset + c;
  } else {
    ASSERT_TRUE(target.add_assign(std::get<ExprSource>(item).to_expression()));
  }
}

Expression summed(const std::vector<SumItem>& items, const ExprSource& target) {
  SumAccumulator sum(target, items.size());
  EXPECT_TRUE(sum.add(items));
  EXPECT_TRUE(sum.finish());
  return sum.target().to_expression();
}

TEST(SumAccumulatorTest, SameStoresAsOneByOne) {
  Fixture f;
  const ExprSource quad_a =
      ExprSource::make(Build(f.env, 0.25).lin(f.z, 2.0).quad(f.x, f.y, 1.0).quad(f.x, f.y, -1.0));
  const ExprSource quad_b =
      ExprSource::make(Build(f.env).quad(f.s, f.t, 3.0).quad(f.x, f.y, 0.5).lin(f.x, -1.0));
  const ExprSource higher =
      ExprSource::make(Build(f.env).higher({f.z, f.z, f.r}, 2.0).lin(f.r, 1.0));
  const ExprSource linear = ExprSource::make(Build(f.env, 1.0).lin(f.y, 1.0).lin(f.x, 1.0));
  struct Case {
    const char* label;
    Expression start;
    std::vector<SumItem> items;
  };
  const Case cases[] = {
      {"variables out of order, repeated", Build(f.env), {&f.z, &f.x, &f.r, &f.x, &f.y, &f.s}},
      {"numbers summed in item order", Build(f.env), {1e16, 1.0, -1e16, 1.0, &f.x}},
      {"first quadratic store taken whole",
       Build(f.env).lin(f.x, 1.0),
       {quad_a, &f.y, quad_b, 0.5, quad_a}},
      {"into a target with a quadratic store",
       Build(f.env).quad(f.t, f.s, 1.0),
       {quad_b, &f.t, quad_a}},
      {"higher-order items added on their own",
       Build(f.env),
       {&f.z, higher, linear, higher, &f.z, quad_a}},
      {"cancelling terms stay stored", Build(f.env).lin(f.x, -2.0), {&f.x, linear}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Expression expected = c.start.clone();
    for (const SumItem& item : c.items) add_one(expected, item);
    const Expression got = summed(c.items, ExprSource::make(c.start.clone()));
    EXPECT_EQ(stores(got), stores(expected));
  }
}

TEST(SumAccumulatorTest, ItemsBeforeAFailureAreAdded) {
  Fixture f;
  Fixture other;
  const ExprSource target = ExprSource::make(Build(f.env));
  const std::vector<SumItem> items = {&f.x, 2.0, &other.y, &f.z};
  SumAccumulator sum(target, items.size());
  const Status added = sum.add(items);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().kind(), ErrorKind::DifferentEnvironments);
  EXPECT_TRUE(sum.finish());
  EXPECT_EQ(stores(target.to_expression()), stores(Build(f.env, 2.0).lin(f.x, 1.0)));

  f.env.write()->remove_variable(f.r.idx());
  const std::vector<SumItem> later = {&f.y, &f.r};
  const Status removed = sum.add(later);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind(), ErrorKind::VariableNotExisting);
  EXPECT_TRUE(sum.finish());
  EXPECT_EQ(stores(target.to_expression()), stores(Build(f.env, 2.0).lin(f.x, 1.0).lin(f.y, 1.0)));
}

TEST(SumAccumulatorTest, TargetAddedAsItStandsAtItsPlace) {
  Fixture f;
  const ExprSource target = ExprSource::make(Build(f.env).lin(f.x, 1.0));
  const Expression got = summed({&f.y, target, 1.0}, target);
  EXPECT_EQ(stores(got), stores(Build(f.env, 1.0).lin(f.x, 2.0).lin(f.y, 2.0)));
}

// Code run after `settle` sees every item added so far and may edit the target; the sum goes on
// from what it left, here a target whose quadratic store is gone, so the next store arriving is
// taken whole (its stored zero included) as adding it alone would take it.
TEST(SumAccumulatorTest, SettledTargetEditedBetweenCalls) {
  Fixture f;
  const ExprSource target = ExprSource::make(Build(f.env).quad(f.x, f.y, 1.0));
  const Expression with_zero =
      Build(f.env).quad(f.y, f.z, 2.0).quad(f.x, f.z, 1.0).quad(f.x, f.z, -1.0);
  SumAccumulator sum(target, 4);
  const std::vector<SumItem> first = {&f.x, 0.5};
  ASSERT_TRUE(sum.add(first));
  EXPECT_TRUE(sum.settle());
  EXPECT_EQ(stores(target.to_expression()),
            stores(Build(f.env, 0.5).lin(f.x, 1.0).quad(f.x, f.y, 1.0)));
  target.write([&](Expression& t) { t = Build(f.env).lin(f.y, 1.0).e; });
  const std::vector<SumItem> second = {&with_zero, &f.x};
  ASSERT_TRUE(sum.add(second));
  EXPECT_TRUE(sum.finish());
  Expression expected = Build(f.env).lin(f.y, 1.0);
  ASSERT_TRUE(expected.add_assign(with_zero));
  expected.linear.add_term(f.x.idx(), 1.0);
  EXPECT_EQ(stores(target.to_expression()), stores(expected));
}

// Runs of terms and expressions the caller owns among other items; a run of another environment
// adds nothing of itself.
TEST(SumAccumulatorTest, RunsOfTermsAndOwnedExpressions) {
  Fixture f;
  Fixture other;
  const std::vector<OneVarTerm> terms = {{2.0, f.z.idx()}, {0.0, f.x.idx()}, {-1.0, f.y.idx()}};
  const std::vector<PairTerm> pairs = {{f.x.idx(), f.y.idx(), 3.0}, {f.y.idx(), f.z.idx(), -0.5}};
  const std::vector<double> offsets = {0.5, -0.0, 0.25};
  const Expression higher = Build(f.env).higher({f.z, f.z, f.z}, 1.0).lin(f.x, 1.0);
  const Expression quadratic = Build(f.env, 0.75).quad(f.x, f.z, 1.0).lin(f.y, 2.0);
  const TermRun linear_run{&f.env, terms, {}, std::span(offsets).first(2)};
  const TermRun quadratic_run{&f.env, std::span(terms).first(1), pairs, offsets};
  const std::vector<SumItem> items = {&f.x, linear_run, quadratic_run, &higher,
                                      1.0,  &quadratic, quadratic_run, &f.y};
  Expression expected = Build(f.env, -0.0);
  for (const SumItem& item : items) add_one(expected, item);
  EXPECT_EQ(stores(summed(items, ExprSource::make(Build(f.env, -0.0)))), stores(expected));

  const ExprSource target = ExprSource::make(Build(f.env));
  const std::vector<SumItem> foreign = {&f.x, TermRun{&other.env, terms, pairs, offsets}, &f.y};
  SumAccumulator sum(target, foreign.size());
  const Status added = sum.add(foreign);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().kind(), ErrorKind::DifferentEnvironments);
  EXPECT_TRUE(sum.finish());
  EXPECT_EQ(stores(target.to_expression()), stores(Build(f.env).lin(f.x, 1.0)));
}

// Flushing whenever the gathered terms grow large merges them into the stored rows in place:
// the same stores as one flush at the end, rows met again in any order, entries appended or
// merged into the middle of a row.
TEST(SumAccumulatorTest, BoundedFlushesGiveTheSameStores) {
  EnvHandle env = Environment::create();
  const uint64_t shape[] = {300};
  const std::vector<uint32_t> v =
      Environment::add_variables(env, "v", shape, ",", Vtype::Binary, std::nullopt, false).value();
  std::vector<ExprSource> items;
  for (uint32_t k = 0; k < 120'000; ++k) {
    Expression e(env, 0.0);
    const uint32_t i = v[(7 * k) % 300], j = v[(k * k + 3 * k) % 300];
    if (i != j) e.quadratic.emplace().entry(i, j) = 0.25 * (k % 9) - 1.0;
    e.linear.add_term(v[(11 * k) % 300], 0.5);
    items.push_back(ExprSource::make(std::move(e)));
  }
  Expression expected(env);
  SumAccumulator sum(ExprSource::make(Expression(env)), 4096);
  for (size_t begin = 0; begin < items.size(); begin += 4096) {
    std::vector<SumItem> block;
    for (size_t k = begin; k < std::min(items.size(), begin + 4096); ++k) {
      block.push_back(items[k]);
      add_one(expected, items[k]);
    }
    ASSERT_TRUE(sum.add(block));
    EXPECT_TRUE(sum.flush_if_large());
  }
  EXPECT_TRUE(sum.finish());
  EXPECT_EQ(stores(sum.target().to_expression()), stores(expected));
}

// One long row met by flush after flush, first appended to past a piece of growth between polls,
// then merged into with columns scattered over it and met again: the stores of adding the pairs
// one by one, and a stop anywhere, in a merge of the row too, leaves the caller's target as it was.
TEST(SumAccumulatorTest, OneLongRowAcrossFlushes) {
  EnvHandle env = Environment::create();
  constexpr uint32_t kAscending = 70'000, kScattered = 10'000;
  const uint64_t shape[] = {kAscending + 2};
  const std::vector<uint32_t> v =
      Environment::add_variables(env, "v", shape, ",", Vtype::Binary, std::nullopt, false).value();
  std::vector<PairTerm> pairs;
  for (uint32_t j = 2; j < kAscending + 2; ++j) pairs.push_back({v[0], v[j], 0.25 * (j % 5) + 1.0});
  for (uint32_t k = 0; k < kScattered; ++k)
    pairs.push_back({v[0], v[(k * 7919) % kAscending + 1], 0.5 - 0.125 * (k % 3)});
  Expression start = Build(env);
  start.quadratic.emplace().entry(v[0], v[1]) = 1.0;
  const ExprSource target = ExprSource::make(start.clone());
  const std::string before = stores(start);
  // Coefficients of a pair summed in pair order from the stored one, as one-by-one adds sum them.
  std::map<uint32_t, double> row{{v[1], 1.0}};
  for (const PairTerm& p : pairs) row[p.column] += p.bias;
  Expression expected = Build(env);
  TwoVarTerm expected_row{v[0], {}};
  for (const auto& [column, bias] : row) expected_row.neighborhood.terms.push_back({bias, column});
  expected.quadratic.emplace().adj.push_back(std::move(expected_row));

  constexpr size_t kRun = 4096;
  const auto [done, polls] = testing::stop_at_every_poll(
      [&]() -> Result<std::string> {
        SumAccumulator sum(target, kRun);
        Status added;
        for (size_t lo = 0; added && lo < pairs.size(); lo += kRun) {
          const SumItem item = TermRun{
              &env, {}, std::span(pairs).subspan(lo, std::min(kRun, pairs.size() - lo)), {}};
          added = sum.add(std::span(&item, 1));
          if (added) added = sum.flush_if_large();
        }
        if (added) added = sum.finish();
        if (!added) return std::unexpected(std::move(added).error());
        return stores(target.to_expression());
      },
      [&] { EXPECT_TRUE(stores(target.to_expression()) == before); });
  EXPECT_GT(polls, 2);
  EXPECT_TRUE(*done == stores(expected));
}

// A stop leaves the caller's target as it was wherever it comes, flushes done before it
// included; a run let through gives the one-by-one sum. The sum's own target is dropped instead.
TEST(SumAccumulatorTest, AStopLeavesTheCallersTarget) {
  EnvHandle env = Environment::create();
  const uint64_t shape[] = {200};
  const std::vector<uint32_t> v =
      Environment::add_variables(env, "v", shape, ",", Vtype::Binary, std::nullopt, false).value();
  std::vector<ExprSource> sources;
  for (uint32_t k = 0; k < 24; ++k) {
    Expression e(env, 0.5);
    Quadratic& store = e.quadratic.emplace();
    for (uint32_t i = 0; i < 60; ++i) {
      for (uint32_t j = i + 1; j < 60; ++j) store.entry(v[i + k], v[j + 2 * k]) += 1.0;
    }
    e.linear.add_term(v[k], 2.0);
    sources.push_back(ExprSource::make(std::move(e)));
  }
  const std::vector<SumItem> items(sources.begin(), sources.end());
  const ExprSource target = ExprSource::make(std::move(Build(env).lin(VarRef(env, v[3]), 1.0).e));
  const std::string before = stores(target.to_expression());
  Expression expected = target.to_expression();
  for (const SumItem& item : items) add_one(expected, item);
  for (const auto whose : {SumAccumulator::Target::Own, SumAccumulator::Target::Caller}) {
    const auto [done, polls] = testing::stop_at_every_poll(
        [&]() -> Result<std::string> {
          // A target of the sum's own is new for every run: a stopped run leaves it half built.
          SumAccumulator sum(whose == SumAccumulator::Target::Caller
                                 ? target
                                 : ExprSource::make(target.to_expression()),
                             items.size(), whose);
          Status added = sum.add(items);
          if (added) added = sum.finish();
          if (!added) {
            EXPECT_TRUE(sum.stopped());
            return std::unexpected(std::move(added).error());
          }
          return stores(sum.target().to_expression());
        },
        [&] { EXPECT_TRUE(stores(target.to_expression()) == before); });
    EXPECT_GT(polls, 2);
    EXPECT_TRUE(*done == stores(expected));
  }
  EXPECT_TRUE(stores(target.to_expression()) == stores(expected));
}

TEST(SumAccumulatorTest, ANumberBatchGoesToTheOffsetInOrder) {
  Fixture f;
  SumAccumulator sum(ExprSource::make(Build(f.env)), 0);
  const double numbers[] = {1.0, 1e16, -1e16};
  sum.add_numbers(numbers);
  EXPECT_TRUE(sum.finish());
  // 1.0 is lost against 1e16 in this order; any other order keeps it.
  EXPECT_EQ(sum.target().to_expression().offset, 0.0);
}

}  // namespace
}  // namespace ov
