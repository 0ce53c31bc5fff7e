// The variable table against a plain reference: dense and sparse indices, removals, names.
#include "core/environment/variable_table.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "../../base/interrupt_scope.hpp"

namespace ov {
namespace {

Variable record(const std::string& name, double upper = 1.0) {
  return Variable{Bounds{Bound::finite(0.0), Bound::finite(upper)}, name, std::nullopt,
                  Vtype::Binary};
}

// Checks every lookup of the table against the reference (index -> name, in index order).
void expect_same(const VariableTable& t, const std::map<uint32_t, std::string>& want) {
  ASSERT_EQ(t.size(), want.size());
  auto it = t.begin();
  for (const auto& [idx, name] : want) {
    ASSERT_EQ((*it).first, idx);
    ASSERT_EQ((*it).second.name, name);
    ++it;
    ASSERT_NE(t.find(idx), nullptr) << idx;
    ASSERT_EQ(t.find(idx)->name, name);
    ASSERT_EQ(t.index_of(name), idx) << name;
  }
  EXPECT_EQ(it, t.end());
  // A complete view finds every record itself; another one leaves any of them to `find`.
  const VariableTable::DenseView view(t);
  for (const auto& [idx, name] : want) {
    const Variable* seen = view.find(idx);
    ASSERT_TRUE(view.complete() ? seen == t.find(idx) : seen == nullptr || seen == t.find(idx));
  }
  if (view.complete() && !want.empty() && want.rbegin()->first < UINT32_MAX) {
    EXPECT_EQ(view.find(want.rbegin()->first + 1), nullptr);
  }
}

TEST(VariableTableTest, DenseGrowthRemovalAndGaps) {
  VariableTable t;
  std::map<uint32_t, std::string> want;
  for (uint32_t i = 0; i < 5000; ++i) {
    const std::string name =
        i % 3 == 0 ? "a_rather_long_variable_name_" + std::to_string(i) : "x" + std::to_string(i);
    ASSERT_TRUE(t.insert(i, record(name)));
    want[i] = name;
  }
  expect_same(t, want);
  EXPECT_TRUE(VariableTable::DenseView(t).complete());
  EXPECT_FALSE(t.insert(6000, record("x7")));  // the name is taken: nothing changes
  EXPECT_EQ(t.find(6000), nullptr);
  std::mt19937 rng(3);
  for (int k = 0; k < 300; ++k) {
    const uint32_t idx = rng() % 5000;
    t.erase(idx);
    want.erase(idx);
  }
  expect_same(t, want);
  EXPECT_TRUE(VariableTable::DenseView(t).complete());  // through the position table
  EXPECT_FALSE(
      t.index_of("x" + std::to_string(want.empty() ? 0 : 1 + want.rbegin()->first)).has_value());
  // Appends after gaps, one far away (no position table), then one placed in a gap.
  for (uint32_t i = 5000; i < 5100; ++i) {
    ASSERT_TRUE(t.insert(i, record("y" + std::to_string(i))));
    want[i] = "y" + std::to_string(i);
  }
  ASSERT_TRUE(t.insert(4'000'000'000u, record("far")));
  want[4'000'000'000u] = "far";
  EXPECT_FALSE(VariableTable::DenseView(t).complete());
  const uint32_t gap = [&] {
    for (uint32_t i = 0;; ++i)
      if (!want.contains(i)) return i;
  }();
  ASSERT_TRUE(t.insert(gap, record("in_gap")));
  want[gap] = "in_gap";
  expect_same(t, want);
  // Replacing a record renames it in the index.
  ASSERT_TRUE(t.insert(gap, record("renamed", 2.0)));
  want[gap] = "renamed";
  expect_same(t, want);
  EXPECT_FALSE(t.index_of("in_gap").has_value());
  EXPECT_EQ(t.find(gap)->bounds.upper.value(), 2.0);
}

// 3000 records named after their indices, 0, 1, 2, ... or, sparse, 1, 4, 7, ...
void fill_numbered(bool sparse, VariableTable& t, std::map<uint32_t, std::string>& want) {
  for (uint32_t i = 0; i < 3000; ++i) {
    const uint32_t idx = sparse ? 3 * i + 1 : i;
    ASSERT_TRUE(t.insert(idx, record("v" + std::to_string(idx))));
    want[idx] = "v" + std::to_string(idx);
  }
}

// Removing many at once matches removing them one by one: dense tables, a removed tail (which
// keeps the table dense), sparse tables, absent indices and repeats.
TEST(VariableTableTest, EraseAllMatchesSingleErases) {
  std::mt19937 rng(5);
  for (const bool sparse : {false, true}) {
    for (const bool tail_only : {false, true}) {
      VariableTable many;
      std::map<uint32_t, std::string> want;
      ASSERT_NO_FATAL_FAILURE(fill_numbered(sparse, many, want));
      VariableTable single = many;
      std::vector<uint32_t> gone;
      for (int k = 0; k < 400; ++k) {
        gone.push_back(tail_only ? want.rbegin()->first - static_cast<uint32_t>(rng() % 50)
                                 : static_cast<uint32_t>(rng() % 9100));
      }
      gone.push_back(gone.front());
      for (const uint32_t idx : gone) {
        single.erase(idx);
        want.erase(idx);
      }
      many.erase_all(gone);
      expect_same(many, want);
      EXPECT_TRUE(many == single);
      // The table goes on taking variables after the removal.
      ASSERT_TRUE(many.insert(20'000, record("after")));
      EXPECT_EQ(many.index_of("after"), 20'000u);
    }
  }
}

// Removing the newest records matches removing them one by one, whether the kept names are
// indexed anew (many removed) or the removed ones unlinked (few), in dense and sparse tables;
// the removed names are free again.
TEST(VariableTableTest, EraseFromMatchesSingleErases) {
  for (const bool sparse : {false, true}) {
    for (const uint32_t kept : {0u, 1u, 1500u, 2900u, 2999u, 3000u}) {
      VariableTable from;
      std::map<uint32_t, std::string> want;
      ASSERT_NO_FATAL_FAILURE(fill_numbered(sparse, from, want));
      VariableTable single = from;
      const uint32_t first = sparse ? 3 * kept : kept;
      for (uint32_t idx = 9000; idx-- > first;) {
        single.erase(idx);
        want.erase(idx);
      }
      from.erase_from(first);
      expect_same(from, want);
      EXPECT_TRUE(from == single);
      const uint32_t next = sparse ? 3 * kept + 1 : kept;
      if (kept < 3000) {
        EXPECT_FALSE(from.index_of("v" + std::to_string(next)).has_value());
        ASSERT_TRUE(from.insert(next, record("v" + std::to_string(next))));
        EXPECT_EQ(from.index_of("v" + std::to_string(next)), next);
      }
    }
  }
}

// The polled removal builds the table anew: it matches the removal in place (records, order,
// names and the unlinked counterparts), keeps taking variables, and a stop at any poll leaves the
// table as it was, or, when asked, empty. Removals from the first block, from a later one (the
// blocks before it are taken over), of a tail, and with unlinks only.
TEST(VariableTableTest, PolledEraseAllMatchesTheRemovalInPlace) {
  enum class Gone { Anywhere, Late, Tail, None };
  std::mt19937 rng(11);
  for (const bool sparse : {false, true}) {
    for (const Gone where : {Gone::Anywhere, Gone::Late, Gone::Tail, Gone::None}) {
      SCOPED_TRACE(::testing::Message()
                   << "sparse " << sparse << ", case " << static_cast<int>(where));
      VariableTable before;
      std::vector<uint32_t> all;
      for (uint32_t i = 0; i < 3000; ++i) {
        const uint32_t idx = sparse ? 2 * i + 5 : i;
        Variable v = record(i % 4 == 0 ? "long_enough_to_live_on_the_heap_" + std::to_string(idx)
                                       : "v" + std::to_string(idx));
        if (i % 7 == 0) v.counterpart = idx + 1;
        ASSERT_TRUE(before.insert(idx, std::move(v)));
        all.push_back(idx);
      }
      std::vector<uint32_t> gone;
      for (int k = 0; k < 500; ++k) {
        if (where == Gone::Anywhere) gone.push_back(all[rng() % all.size()]);
        if (where == Gone::Late) gone.push_back(all[1500 + rng() % 1500]);
        if (where == Gone::Tail && k < 300) gone.push_back(all[all.size() - 1 - k]);
      }
      gone.push_back(99'999);  // absent
      std::vector<uint32_t> unlinked;
      for (size_t k = 0; k < all.size(); k += 7) unlinked.push_back(all[k]);

      VariableTable want = before;
      want.erase_all(gone);
      for (const uint32_t idx : unlinked) {
        if (Variable* v = want.find(idx)) v->counterpart.reset();
      }
      VariableTable got = before;
      const auto [done, polls] = testing::stop_at_every_poll(
          [&] {
            InterruptPoll poll(64);
            return got.erase_all(gone, unlinked, poll);
          },
          [&] { ASSERT_TRUE(got == before); });
      EXPECT_GT(polls, 5);
      ASSERT_TRUE(got == want);
      std::map<uint32_t, std::string> names;
      for (const auto& [idx, v] : want) names[idx] = v.name;
      expect_same(got, names);
      ASSERT_TRUE(got.insert(20'000, record("after")));
      EXPECT_EQ(got.index_of("after"), 20'000u);
      for (const uint32_t idx : gone) EXPECT_FALSE(got.index_of("v" + std::to_string(idx)));

      // For a table dropped after a stop: stopped once records have moved, it is left empty
      // rather than put back, and still takes variables; stopped before, it is as it was.
      VariableTable dropped = before;
      bool emptied = false;
      testing::stop_at_every_poll(
          [&] {
            InterruptPoll poll(64);
            return dropped.erase_all(gone, unlinked, poll, VariableTable::OnStop::kClear);
          },
          [&] {
            emptied |= dropped.empty();
            ASSERT_TRUE(dropped.empty() || dropped == before);
            if (dropped.empty()) {
              ASSERT_TRUE(dropped.insert(7, record("v7")));
              EXPECT_EQ(dropped.index_of("v7"), 7u);
              dropped = before;
            }
          });
      EXPECT_EQ(emptied, where != Gone::None);
      ASSERT_TRUE(dropped == want);
    }
  }
}

TEST(VariableTableTest, CopiesAndEquality) {
  VariableTable a;
  for (uint32_t i = 0; i < 2000; ++i) ASSERT_TRUE(a.insert(i, record("v" + std::to_string(i))));
  VariableTable b = a;
  EXPECT_TRUE(a == b);
  ASSERT_TRUE(b.insert(2000, record("w")));
  EXPECT_FALSE(a == b);
  EXPECT_EQ(a.size(), 2000u);
  b.erase(2000);
  EXPECT_TRUE(a == b);
  b.erase(5);
  EXPECT_FALSE(a == b);
  EXPECT_EQ(b.index_of("v6"), 6u);
}

}  // namespace
}  // namespace ov
