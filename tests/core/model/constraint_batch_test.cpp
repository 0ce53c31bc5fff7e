// Tests of batch names, batch addition and the comparator summary.
#include "core/model/constraint_batch.hpp"

#include <gtest/gtest.h>

#include "../../base/interrupt_scope.hpp"
#include "../environment/fixture.hpp"

namespace ov {
namespace {

using testing::Build;
using testing::Fixture;

// Builds x <= 1 (or >= 1) with no name, dereferencing the result directly.
Constraint make(const EnvHandle& env, const VarRef& v, Comparator cmp) {
  return *Constraint::create(Build(env).lin(v, 1.0).e, cmp, 1.0, std::nullopt);
}

// With a prefix, listed_name gives "prefix_index", keyed_name joins without '_', and element_name
// adds '_' before an own name or falls back to the index. With a list, listed_name indexes it.
// With neither, only an own name or the key is returned.
TEST(ConstraintBatchTest, NamesFromPrefixListOrOwn) {
  const std::string cap = "cap";
  const std::vector<std::string> listed{"a", "b"};
  const BatchNames none{}, prefixed{&cap, nullptr}, by_list{nullptr, &listed};
  EXPECT_EQ(listed_name(none, 1), std::nullopt);
  EXPECT_EQ(listed_name(prefixed, 2), "cap_2");
  EXPECT_EQ(listed_name(by_list, 1), "b");
  EXPECT_EQ(keyed_name(none, "k"), "k");
  EXPECT_EQ(keyed_name(prefixed, "k"), "capk");
  EXPECT_EQ(element_name(none, "own", 3), "own");
  EXPECT_EQ(element_name(none, std::nullopt, 3), std::nullopt);
  EXPECT_EQ(element_name(prefixed, "own", 3), "cap_own");
  EXPECT_EQ(element_name(prefixed, std::nullopt, 3), "cap_3");
}

// check_listed_count fails with ErrorKind::Internal when the list size differs from the count, and
// its message gives the list size 2 before the expected 3. Without a list, any count passes.
// check_not_listed fails whenever a list is given.
TEST(ConstraintBatchTest, ListedNamesMustMatchAndSuitTheForm) {
  const std::vector<std::string> listed{"a", "b"};
  const BatchNames by_list{nullptr, &listed};
  EXPECT_TRUE(check_listed_count(by_list, 2));
  Status mismatch = check_listed_count(by_list, 3);
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().kind(), ErrorKind::Internal);
  EXPECT_NE(mismatch.error().display().find("(got 2, expected 3)"), std::string::npos);
  EXPECT_TRUE(check_listed_count(BatchNames{}, 7));
  EXPECT_FALSE(check_not_listed(by_list));
  EXPECT_TRUE(check_not_listed(BatchNames{}));
}

// The third item repeats "a", so the batch stops there with DuplicateConstraintName. The two items
// added before it stay in target, and "d" is never reached.
TEST(ConstraintBatchTest, AddsInOrderAndStopsAtATakenName) {
  Fixture f;
  ConstraintCollection target;
  ConstraintBatch batch;
  batch.items.emplace_back(make(f.env, f.x, Comparator::Le), "a");
  batch.items.emplace_back(make(f.env, f.y, Comparator::Le), "b");
  batch.items.emplace_back(make(f.env, f.z, Comparator::Le), "a");
  batch.items.emplace_back(make(f.env, f.r, Comparator::Le), "d");
  auto names = add_batch(target, nullptr, std::move(batch));
  ASSERT_FALSE(names);
  EXPECT_EQ(names.error().kind(), ErrorKind::DuplicateConstraintName);
  EXPECT_EQ(target.size(), 2u);
}

// With a model environment, the foreign second item fails before even the first is added. The
// batch is passed by copy here so that it can be reused below. Without a model environment, both
// items are added under their own names.
TEST(ConstraintBatchTest, ModelEnvironmentIsCheckedBeforeAnythingIsAdded) {
  Fixture f, other;
  ConstraintCollection target;
  ConstraintBatch batch;
  batch.items.emplace_back(make(f.env, f.x, Comparator::Le), "a");
  batch.items.emplace_back(make(other.env, other.x, Comparator::Le), "b");
  auto names = add_batch(target, &f.env, batch);
  ASSERT_FALSE(names);
  EXPECT_EQ(names.error().kind(), ErrorKind::DifferentEnvironments);
  EXPECT_EQ(target.size(), 0u);
  auto standalone = add_batch(target, nullptr, std::move(batch));
  ASSERT_TRUE(standalone);
  EXPECT_EQ(*standalone, (std::vector<std::string>{"a", "b"}));
}

// An automatic name is the first "c{n}" free counting up from the size, as for a single add: the
// batch passes over names stored above the size after removals, and names it gave itself.
TEST(ConstraintBatchTest, AutomaticNamesCountUpFromTheSizePastTakenNames) {
  Fixture f;
  using Names = std::vector<std::optional<std::string>>;
  struct Case {
    std::vector<std::string> removed;  // from c0 .. c9
    Names batch;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {{"c0", "c1", "c2", "c3", "c4"}, Names(3), {"c10", "c11", "c12"}},
      {{"c0", "c1", "c2", "c3", "c4", "c7"},
       {std::nullopt, std::nullopt, "c11", std::nullopt, std::nullopt},
       {"c4", "c7", "c11", "c10", "c12"}},
      {{}, {"c11", std::nullopt, std::nullopt}, {"c11", "c12", "c13"}},
  };
  for (const Case& c : cases) {
    ConstraintCollection target;
    // Ten unnamed adds take the keys c0 to c9 that the removals below refer to.
    for (size_t k = 0; k < 10; ++k) ASSERT_TRUE(target.add(make(f.env, f.x, Comparator::Le)));
    for (const std::string& key : c.removed) ASSERT_TRUE(target.remove(key));
    ConstraintBatch batch;
    for (const auto& name : c.batch)
      batch.items.emplace_back(make(f.env, f.y, Comparator::Ge), name);
    EXPECT_EQ(add_batch(target, &f.env, std::move(batch)).value(), c.expected);
  }
}

// comparators_in_order lists each comparator once, in order of first appearance, and an empty
// collection gives an empty list.
TEST(ConstraintBatchTest, ComparatorsByFirstAppearance) {
  Fixture f;
  ConstraintCollection c;
  EXPECT_TRUE(comparators_in_order(c).value().empty());
  for (Comparator cmp : {Comparator::Ge, Comparator::Le, Comparator::Ge, Comparator::Le}) {
    ASSERT_TRUE(c.add(make(f.env, f.x, cmp), std::nullopt));
  }
  EXPECT_EQ(comparators_in_order(c).value(),
            (std::vector<Comparator>{Comparator::Ge, Comparator::Le}));
}

// A stop takes back what the batch added: the collection holds what it held, in its order.
TEST(ConstraintBatchTest, AStoppedBatchTakesBackWhatItAdded) {
  Fixture f;
  ConstraintCollection target;
  ASSERT_TRUE(target.add(make(f.env, f.x, Comparator::Le), "kept"));
  const auto keys = [&] {
    std::string out;
    // Keys in the collection's own order, so a restored state must match the order too, not just
    // the set of keys.
    for (const auto& [key, c] : target.data) out += key + ",";
    return out;
  };
  const std::string before = keys();
  // After each stopped run, the second callback requires the keys to be exactly as they were
  // before.
  const auto [names, polls] = testing::stop_at_every_poll(
      [&]() -> Result<std::vector<std::string>> {
        // The batch is rebuilt inside each run because add_batch consumes it.
        ConstraintBatch batch;
        for (size_t k = 0; k < 10'000; ++k)
          batch.items.emplace_back(make(f.env, f.y, Comparator::Ge), "b" + std::to_string(k));
        return add_batch(target, &f.env, std::move(batch));
      },
      [&] { EXPECT_EQ(keys(), before); });
  EXPECT_GT(polls, 1);
  // The final, unstopped run adds all 10000 names. "kept" stays first, giving 10001 constraints.
  EXPECT_EQ(names->size(), 10'000u);
  EXPECT_EQ(target.size(), 10'001u);
  EXPECT_EQ(target.data.begin()->first, "kept");
}

}  // namespace
}  // namespace ov
