// Term stores: linear adds and batches, quadratic entries, higher-order keys, copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "../../base/interrupt_scope.hpp"
#include "../environment/fixture.hpp"
#include "base/panic.hpp"
#include "core/expression/expression.hpp"

namespace ov {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Flattens the linear store into (index, bias) pairs in its iteration order, so comparing vectors
// checks the order too.
std::vector<std::pair<uint32_t, double>> stored(const Linear& linear) {
  std::vector<std::pair<uint32_t, double>> out;
  for (const auto& t : linear.biases) out.emplace_back(t.idx, t.bias);
  return out;
}

TEST(LinearStoreTest, AddTermRules) {
  Linear l;
  l.add_term(4, 0.0);
  l.add_term(4, -0.0);
  EXPECT_TRUE(l.biases.empty());
  l.add_term(4, 2.0);
  l.add_term(4, -2.0);
  EXPECT_EQ(stored(l), (std::vector<std::pair<uint32_t, double>>{{4, 0.0}}));
  Linear order;
  for (const uint32_t i : {9u, 2u, 5u}) order.add_term(i, 1.0);
  EXPECT_EQ(stored(order),
            (std::vector<std::pair<uint32_t, double>>{{2, 1.0}, {5, 1.0}, {9, 1.0}}));
  EXPECT_EQ(order.get(5), 1.0);
  EXPECT_EQ(order.get(6), 0.0);
  Linear nan;
  nan.add_term(1, kNan);
  ASSERT_EQ(nan.biases.size(), 1u);
  EXPECT_TRUE(std::isnan(nan.get(1)));
}

// add_terms on a whole vector must leave the same indices and the same bias bits as calling
// add_term for each term in turn. Comparing through bit_cast tells -0.0 from 0.0, which EXPECT_EQ
// on doubles would treat as equal.
TEST(LinearStoreTest, BatchMatchesOneByOneBitForBit) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> index(0, 300);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  // Sizes 0 and 2000 are special cases. At 2000 the prefill loop is skipped, so the batch lands in
  // an empty store. At 0 only the fixed terms below are added.
  for (const size_t size : {5u, 40u, 1000u, 0u, 2000u}) {
    Linear seq, batch;
    // Both stores first hold indices 0, 3, ..., 198 with bias 0.1 * i, so the batch has to merge
    // into existing entries.
    for (uint32_t i = 0; size != 2000 && i < 200; i += 3) {  // 2000: into an empty store
      seq.add_term(i, 0.1 * i);
      batch.add_term(i, 0.1 * i);
    }
    std::vector<OneVarTerm> terms;
    for (size_t k = 0; k < size; ++k) {
      // Magnitudes grow with k. Every 17th term is 0.0 and every 29th is -0.0, and k = 0 hits
      // both, ending as -0.0. This checks zero and sign handling at absent indices.
      double b = value(rng) * 1e-3 * static_cast<double>(k);
      if (k % 17 == 0) b = 0.0;
      if (k % 29 == 0) b = -0.0;
      terms.push_back({b, index(rng)});
    }
    terms.push_back({-seq.get(3), 3});  // cancels to a stored zero
    if (size == 0) {
      // For size 0, the terms are 100 indices all above the prefilled 0..198, which exercises
      // appending past the last stored entry.
      for (uint32_t i = 500; i < 600; ++i) terms.push_back({1.0, i});  // all beyond the stored ones
    }
    for (const auto& t : terms) seq.add_term(t.idx, t.bias);
    batch.add_terms(terms);
    ASSERT_EQ(seq.biases.size(), batch.biases.size());
    const auto a = seq.biases.to_vector(), b = batch.biases.to_vector();
    for (size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a[k].idx, b[k].idx);
      EXPECT_EQ(std::bit_cast<uint64_t>(a[k].bias), std::bit_cast<uint64_t>(b[k].bias));
    }
  }
}

// add_term_back appends without merging and keeps even a 0.0 bias, unlike add_term at an absent
// index. An index equal to the last one throws InternalFailure, so indices must strictly increase.
TEST(LinearStoreTest, AppendBackChecksOrder) {
  Linear l;
  l.add_term_back(1, 0.0);
  l.add_term_back(3, 2.0);
  EXPECT_EQ(stored(l), (std::vector<std::pair<uint32_t, double>>{{1, 0.0}, {3, 2.0}}));
  EXPECT_THROW(l.add_term_back(3, 1.0), InternalFailure);
}

// entry(i, j) stores under row min(i, j) and column max(i, j). So (5, 2) and (2, 5) both add into
// row 2, column 5 (1.5 + 1.0 = 2.5), and get(5, 2) reads the same cell. Diagonal entries such as
// (3, 3) keep one row.
TEST(QuadraticStoreTest, EntriesAreUpperTriangular) {
  Quadratic q;
  q.entry(5, 2) += 1.5;
  q.entry(2, 5) += 1.0;
  ASSERT_EQ(q.adj.size(), 1u);
  EXPECT_EQ(q.adj.begin()->idx, 2u);
  ASSERT_EQ(q.adj.begin()->neighborhood.size(), 1u);
  EXPECT_EQ(q.adj.begin()->neighborhood.terms[0].idx, 5u);
  EXPECT_EQ(q.get(5, 2), 2.5);
  q.entry(3, 3) += 4.0;
  q.entry(0, 9) += 1.0;
  std::vector<uint32_t> rows;
  for (const auto& row : q.adj) rows.push_back(row.idx);
  EXPECT_EQ(rows, (std::vector<uint32_t>{0, 2, 3}));
  EXPECT_EQ(q.get(3, 3), 4.0);
  // Row 7 is absent, since (7, 1) maps to row 1, which was never created.
  EXPECT_EQ(q.get(7, 1), 0.0);  // missing row
  // Row 2 exists but has no column 9.
  EXPECT_EQ(q.get(9, 2), 0.0);  // missing entry
  // A default-constructed store has no rows and reads 0.0 everywhere.
  EXPECT_EQ(Quadratic{}.get(7, 1), 0.0);
}

std::vector<uint32_t> row_indices(const QuadraticRows& rows) {
  std::vector<uint32_t> out;
  for (const TwoVarTerm& row : rows) out.push_back(row.idx);
  return out;
}

// The row iterators must model std::forward_iterator so that standard algorithms and range-for
// work over the chunked rows.
static_assert(std::forward_iterator<QuadraticRows::iterator>);
static_assert(std::forward_iterator<QuadraticRows::const_iterator>);

// 5000 random find_or_insert calls over 0..3999 are checked against a std::set used as a model.
TEST(QuadraticRowsTest, RandomCreationsStayAscendingAcrossSplits) {
  QuadraticRows rows;
  std::set<uint32_t> expected;
  std::mt19937 rng(5);
  for (int n = 0; n < 5000; ++n) {
    const uint32_t idx = rng() % 4000;  // repeats find the existing row
    TwoVarTerm& row = rows.find_or_insert(idx);
    ASSERT_EQ(row.idx, idx);
    // Only on first creation: a new row must start empty. Rows whose index is a multiple of 3 stay
    // empty, to show that empty rows survive later splits.
    if (expected.insert(idx).second) {
      EXPECT_TRUE(row.neighborhood.empty());                      // created empty
      if (idx % 3 != 0) row.neighborhood.entry(idx) = 0.5 * idx;  // every third row stays empty
    }
  }
  // There must be at least one chunk more than size / kChunkRows rounds down to, as a limit of
  // kChunkRows rows per chunk requires.
  EXPECT_GT(rows.chunk_count(), expected.size() / QuadraticRows::kChunkRows);
  EXPECT_EQ(rows.size(), expected.size());
  EXPECT_EQ(row_indices(rows), std::vector<uint32_t>(expected.begin(), expected.end()));
  for (const TwoVarTerm& row : rows) {
    if (row.idx % 3 == 0) {
      EXPECT_TRUE(row.neighborhood.empty());
    } else {
      EXPECT_EQ(row.neighborhood.get(row.idx), 0.5 * row.idx);
    }
  }
  // Every index from 0 to 4001, past the largest possible 3999, is checked. find must agree with
  // the set's membership, and lower_bound with the set's lower_bound, including end() beyond the
  // last row.
  for (uint32_t idx = 0; idx <= 4001; ++idx) {
    const TwoVarTerm* found = rows.find(idx);
    const auto next = expected.lower_bound(idx);
    ASSERT_EQ(found != nullptr, expected.count(idx) == 1) << idx;
    if (found != nullptr) {
      EXPECT_EQ(found->idx, idx);
    }
    const auto it = rows.lower_bound(idx);
    if (next == expected.end()) {
      EXPECT_TRUE(it == rows.end()) << idx;
    } else {
      ASSERT_TRUE(it != rows.end()) << idx;
      EXPECT_EQ(it->idx, *next);
    }
  }
}

// With 256 rows per chunk, the full chunk holds 10, 12, ..., 520. 9 lands before it, 11 and 519
// near its ends, 265 and 267 just either side of its middle row 266, and 521 after 520.
TEST(QuadraticRowsTest, CreationInAFullChunkSplitsIt) {
  // One full chunk of rows 10, 12, ..., then a row created before, inside and after it.
  for (const uint32_t idx : {9u, 11u, 265u, 267u, 519u, 521u}) {
    QuadraticRows rows;
    std::vector<uint32_t> expected;
    for (uint32_t k = 0; k < QuadraticRows::kChunkRows; ++k) {
      // push_back returns the appended row. Setting each row's diagonal to k lets the test check
      // that a split moved rows with their contents.
      rows.push_back({10 + 2 * k, {}}).neighborhood.entry(10 + 2 * k) = 1.0 * k;
      expected.push_back(10 + 2 * k);
    }
    ASSERT_EQ(rows.chunk_count(), 1u);
    rows.find_or_insert(idx).neighborhood.entry(idx) = -1.0;
    // The model vector gets idx at its sorted position.
    expected.insert(std::lower_bound(expected.begin(), expected.end(), idx), idx);
    EXPECT_EQ(rows.chunk_count(), 2u) << idx;  // split, or a new last chunk for 521
    EXPECT_EQ(row_indices(rows), expected) << idx;
    // Every original row is still found with its own value after the split.
    for (uint32_t k = 0; k < QuadraticRows::kChunkRows; ++k) {
      ASSERT_NE(rows.find(10 + 2 * k), nullptr);
      EXPECT_EQ(rows.find(10 + 2 * k)->neighborhood.get(10 + 2 * k), 1.0 * k);
    }
    EXPECT_EQ(rows.find(idx)->neighborhood.get(idx), -1.0);
  }
}

// An empty collection has begin equal to end, find returns nullptr, and lower_bound returns end.
// Rows 3, 6, ..., 3000 are then appended.
TEST(QuadraticRowsTest, AppendFillsChunksAndChecksOrder) {
  QuadraticRows rows;
  EXPECT_TRUE(rows.empty());
  EXPECT_TRUE(rows.begin() == rows.end());
  EXPECT_EQ(rows.find(0), nullptr);
  EXPECT_TRUE(rows.lower_bound(0) == rows.end());
  for (uint32_t idx = 1; idx <= 1000; ++idx) rows.push_back({3 * idx, {}});
  EXPECT_EQ(rows.size(), 1000u);
  EXPECT_EQ(rows.chunk_count(), 4u);  // 256 + 256 + 256 + 232
  EXPECT_EQ(rows.back().idx, 3000u);
  // push_back needs an index above the last one: 3000 (equal) and 7 (smaller) both throw, and the
  // size check shows that neither failed call added a row.
  EXPECT_THROW(rows.push_back({3000, {}}), InternalFailure);
  EXPECT_THROW(rows.push_back({7, {}}), InternalFailure);
  EXPECT_EQ(rows.size(), 1000u);
  // 4 falls between 3 and 6 inside the full first chunk, so find_or_insert has to make room there.
  // 3001 goes after the last row.
  rows.find_or_insert(4);  // into the full first chunk
  rows.find_or_insert(3001);
  EXPECT_EQ(rows.size(), 1002u);
  std::vector<uint32_t> expected{3, 4};
  for (uint32_t idx = 2; idx <= 1000; ++idx) expected.push_back(3 * idx);
  expected.push_back(3001);
  EXPECT_EQ(row_indices(rows), expected);
  // Rows are mutable through the walk, and a copy is independent.
  for (TwoVarTerm& row : rows) row.neighborhood.entry(row.idx) += 1.0;
  // The copy is taken after the +1.0 writes. Clearing the original leaves the copy's rows and
  // values, e.g. 1.0 on 3001's diagonal, intact.
  QuadraticRows copy = rows;
  rows.clear();
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(rows.size(), 0u);
  EXPECT_EQ(rows.chunk_count(), 0u);
  EXPECT_EQ(row_indices(copy), expected);
  EXPECT_EQ(copy.find(3001)->neighborhood.get(3001), 1.0);
  // A cleared collection, with zero chunks, accepts appends again.
  rows.push_back({2, {}});  // usable again after clearing
  EXPECT_EQ(row_indices(rows), std::vector<uint32_t>{2});
}

// from_indices sorts numerically, not as text (12, 3, 7 gives "3-7-12"), keeps repeats, joins with
// '-', and gives "" for no indices. parse takes one optional leading '+', allows up to 4294967295,
// and throws InternalFailure on overflow, empty fields, a stray sign, a trailing '-' or a space.
TEST(HigherOrderKeyTest, BuildAndParse) {
  EXPECT_EQ(HigherOrderKey::from_indices(std::vector<uint32_t>{12, 3, 7}), "3-7-12");
  EXPECT_EQ(HigherOrderKey::from_indices(std::vector<uint32_t>{7, 3, 7}), "3-7-7");
  EXPECT_EQ(HigherOrderKey::from_indices(std::vector<uint32_t>{}), "");
  EXPECT_EQ(HigherOrderKey::from_indices(std::vector<uint32_t>{4}), "4");
  EXPECT_EQ(HigherOrderKey::parse("3-7-7"), (std::vector<uint32_t>{3, 7, 7}));
  EXPECT_EQ(HigherOrderKey::parse("+3-7"), (std::vector<uint32_t>{3, 7}));
  EXPECT_EQ(HigherOrderKey::parse("4294967295"), (std::vector<uint32_t>{4294967295u}));
  EXPECT_EQ(HigherOrderKey::from_indices(std::vector<uint32_t>{4294967295u, 0, 4294967295u}),
            "0-4294967295-4294967295");
  // Leading zeros, also past ten digits, read as the number they write.
  EXPECT_EQ(HigherOrderKey::parse("007-00000000001-0"), (std::vector<uint32_t>{7, 1, 0}));
  for (const char* bad :
       {"", "3--7", "3-4294967296", "3-x", "3-+", "-3", "3-", "99999999999", "3-7+", "3 -7"}) {
    EXPECT_THROW(HigherOrderKey::parse(bad), InternalFailure) << bad;
  }
}

// entry and get accept the indices in any order and use the sorted key "3-7-12". equal treats a
// stored 0.0 like an absent key, in both directions, until that entry becomes nonzero.
TEST(HigherOrderStoreTest, LookupByAnyOrder) {
  HigherOrder h;
  h.entry(std::vector<uint32_t>{12, 7, 3}) += 2.0;
  EXPECT_EQ(h.get(std::vector<uint32_t>{7, 3, 12}), 2.0);
  EXPECT_EQ(h.entries.count("3-7-12"), 1u);
  EXPECT_EQ(h.entry_by_key("3-7-12"), 2.0);
  EXPECT_EQ(h.get(std::vector<uint32_t>{1, 2, 3}), 0.0);
  HigherOrder other;
  other.entry_by_key("3-7-12") = 2.0;
  other.entry_by_key("1-1-1") = 0.0;  // a stored zero reads like an absent key
  EXPECT_TRUE(h.equal(other).value());
  EXPECT_TRUE(other.equal(h).value());
  other.entry_by_key("1-1-1") = 1.0;
  EXPECT_FALSE(h.equal(other).value());
  EXPECT_FALSE(other.equal(h).value());
}

// A store's buckets and its entries in its order of iteration.
std::string layout_of(const HigherOrder& h) {
  // bucket_count plus the entries in iteration order, so equal strings mean equal buckets, order
  // and printed values.
  std::string out = std::to_string(h.entries.bucket_count()) + ":";
  for (const auto& [key, value] : h.entries) out += key + "=" + std::to_string(value) + ";";
  return out;
}

// Adds in order leave a store as the same adds one at a time leave it: its buckets, its order of
// iteration and its coefficients (those of a repeated key summed in order), from a new store,
// from one holding a term in the buckets a copy keeps, and from one holding many.
TEST(HigherOrderStoreTest, AddsInOrderLeaveTheLayoutOfAddsOneAtATime) {
  // 20000 triples drawn from 60^3 possible keys, so many keys repeat. The coefficients step by
  // 0.25 from -1.0 (k % 9 == 0) to 1.0 (k % 9 == 8).
  std::mt19937 rng(7);
  std::vector<std::string> texts;
  std::vector<double> coefficients;
  for (int k = 0; k < 20'000; ++k) {
    const uint32_t factors[] = {static_cast<uint32_t>(rng() % 60),
                                static_cast<uint32_t>(rng() % 60),
                                static_cast<uint32_t>(rng() % 60)};
    texts.push_back(HigherOrderKey::from_indices(factors));
    coefficients.push_back(0.25 * (k % 9) - 1.0);
  }
  // The views point into texts, which must outlive every use of keys below.
  const std::vector<std::string_view> keys(texts.begin(), texts.end());
  HigherOrder fresh;
  HigherOrder few;
  few.entry_by_key("1-2-3") = 1.5;
  HigherOrder many;
  // many starts with 10000 entries, so add_in_order begins on a store that already has many
  // buckets.
  for (int k = 0; k < 10'000; ++k) many.entry_by_key("7-8-" + std::to_string(k)) = k;
  for (const HigherOrder* start : {&fresh, &few, &many}) {
    // The expected layout comes from the same adds made one at a time with entry_by_key.
    HigherOrder expected = *start;
    for (size_t k = 0; k < keys.size(); ++k) expected.entry_by_key(keys[k]) += coefficients[k];
    const auto [got, polls] = testing::stop_at_every_poll([&]() -> Result<std::string> {
      // Each run copies *start again, so a run stopped at a poll leaves nothing in the next one.
      HigherOrder store = *start;
      InterruptPoll poll;
      OV_TRY(store.add_in_order(keys, coefficients, poll));
      return layout_of(store);
    });
    EXPECT_GT(polls, 1);
    EXPECT_TRUE(*got == layout_of(expected));
  }
}

// clone keeps a present but empty quadratic store distinct from an absent higher-order one, and
// shares the environment handle. Later writes to the copy's stores must not reach the source.
TEST(ExpressionCloneTest, KeepsPresenceAndIsIndependent) {
  testing::Fixture f;
  Expression e(f.env, 1.0);
  e.quadratic.emplace();
  Expression copy = e.clone();
  EXPECT_TRUE(copy.quadratic.has_value());
  EXPECT_TRUE(copy.quadratic->adj.empty());
  EXPECT_FALSE(copy.higher_order.has_value());
  EXPECT_TRUE(copy.environment.same(e.environment));
  copy.linear.add_term(0, 1.0);
  copy.quadratic->entry(0, 1) += 1.0;
  EXPECT_TRUE(e.linear.biases.empty());
  EXPECT_TRUE(e.quadratic->adj.empty());
  EXPECT_EQ(copy.environment_id(), e.environment_id());
}

}  // namespace
}  // namespace ov
