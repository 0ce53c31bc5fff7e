// The chunked linear terms against a flat reference: random inserts, sums, removals.
#include "core/expression/term/linear_terms.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <random>

#include "../../base/interrupt_scope.hpp"
#include "core/expression/term/linear.hpp"

namespace ov {
namespace {

// Turns the expected map into a store sorted by index. The `OneVarTerm` initializer takes the bias
// before the index.
std::vector<OneVarTerm> reference(const std::map<uint32_t, double>& m) {
  std::vector<OneVarTerm> out;
  for (const auto& [idx, bias] : m) out.push_back({bias, idx});
  return out;
}

// Compares count, index order and the exact bits of each bias, so a sign of zero or a rounding
// difference fails. It then checks point lookups through `get`.
void expect_same(const LinearTerms& got, const std::map<uint32_t, double>& want) {
  const auto a = got.to_vector();
  const auto b = reference(want);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(got.size(), b.size());
  for (size_t k = 0; k < a.size(); ++k) {
    ASSERT_EQ(a[k].idx, b[k].idx) << k;
    ASSERT_EQ(std::bit_cast<uint64_t>(a[k].bias), std::bit_cast<uint64_t>(b[k].bias)) << k;
  }
  for (const auto& [idx, bias] : want) ASSERT_EQ(got.get(idx), bias);
}

TEST(LinearTermsTest, RandomAddsMatchAFlatStore) {
  for (const uint32_t range : {100u, 5'000u, 200'000u}) {
    SCOPED_TRACE(range);
    // Seeding by range makes each case's draws repeatable.
    std::mt19937 rng(range);
    Linear l;
    std::map<uint32_t, double> want;
    for (int k = 0; k < 20'000; ++k) {
      const uint32_t idx = rng() % range;
      // The biases are multiples of 1/7 in [-1000/7, 1000/7], and a zero is drawn about once in
      // 2001.
      const double bias = static_cast<double>(static_cast<int>(rng() % 2001) - 1000) / 7.0;
      l.add_term(idx, bias);
      // Adding zero leaves the reference untouched. A sum that cancels to zero stays in the
      // reference, so the store must keep that entry too.
      if (bias == 0.0) continue;
      auto [it, fresh] = want.try_emplace(idx, bias);
      if (!fresh) it->second = bias + it->second;
    }
    expect_same(l.biases, want);
    // More than one chunk is expected only when the index range exceeds what one chunk holds.
    if (range > LinearTerms::kChunkTerms) {
      EXPECT_GT(l.biases.chunk_count(), 1u);
    }
    // A batch merged in gives the term-by-term result.
    std::vector<OneVarTerm> batch;
    // The biases 1.0 + k are never zero, but the indices may repeat. `add_terms` must therefore
    // combine duplicates exactly as `add_term` does one by one.
    for (int k = 0; k < 3000; ++k) batch.push_back({1.0 + k, static_cast<uint32_t>(rng() % range)});
    Linear one_by_one = l;
    for (const auto& t : batch) one_by_one.add_term(t.idx, t.bias);
    l.add_terms(batch);
    EXPECT_TRUE(l.biases == one_by_one.biases);
  }
}

TEST(LinearTermsTest, RemovalAndRetainKeepLookupsRight) {
  LinearTerms t;
  std::map<uint32_t, double> want;
  std::mt19937 rng(5);
  for (int k = 0; k < 5000; ++k) {
    const uint32_t idx = rng() % 20'000;
    t.entry(idx) = 1.0 + idx;
    want[idx] = 1.0 + idx;
  }
  // Drop whole stretches, so that some chunks empty out.
  t.retain([](OneVarTerm& term) noexcept { return term.idx % 4000 >= 1500; });
  std::erase_if(want, [](const auto& e) { return e.first % 4000 < 1500; });
  expect_same(t, want);
  // At every seventh index, multiples of 3 are erased whether present or not. The others get +2.0,
  // which creates an entry of 2.0 where none existed, on both sides.
  for (uint32_t idx = 0; idx < 20'000; idx += 7) {
    if (idx % 3 == 0) {
      t.erase(idx);
      want.erase(idx);
    } else {
      t.entry(idx) += 2.0;
      want[idx] += 2.0;
    }
  }
  expect_same(t, want);
  t.clear();
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t.begin(), t.end());
}

TEST(LinearTermsTest, AscendingAppendsFillChunksToTheBrim) {
  Linear l;
  constexpr uint32_t n = 100'000;
  for (uint32_t i = 0; i < n; ++i) l.add_term(i, 1.0);
  // The chunk count is n over `kChunkTerms` rounded up, so every chunk but the last is full.
  EXPECT_EQ(l.biases.chunk_count(), (n + LinearTerms::kChunkTerms - 1) / LinearTerms::kChunkTerms);
  // Capacity may exceed the exact term bytes by at most n/4 bytes.
  EXPECT_LE(l.biases.capacity_bytes(), n * sizeof(OneVarTerm) + n / 4);
}

TEST(LinearTermsTest, CopiesAreIndependent) {
  LinearTerms many;
  std::map<uint32_t, double> want;
  for (uint32_t i = 0; i < 3 * LinearTerms::kChunkTerms; ++i) {
    many.entry(7 * i) = 1.0 + i;
    want[7 * i] = 1.0 + i;
  }
  LinearTerms copy = many;
  LinearTerms assigned;
  assigned.entry(3) = 1.0;
  // The assignment must replace the earlier entry 3 completely.
  assigned = many;
  for (LinearTerms* edited : {&copy, &assigned}) {
    expect_same(*edited, want);
    edited->entry(5) = 2.0;
    edited->erase(0);
    edited->retain([](OneVarTerm& t) noexcept { return t.idx % 2 == 1; });
  }
  // After both copies were edited, the original still holds exactly its own terms.
  expect_same(many, want);
  LinearTerms one;
  one.entry(9) = 4.0;
  LinearTerms one_copy = one;
  one_copy.entry(1) = 1.0;
  // A single-entry store is copied independently too.
  expect_same(one, {{9, 4.0}});
  expect_same(one_copy, {{1, 1.0}, {9, 4.0}});
}

// The polled copy goes a chunk at a time: the same terms, independent of the original, and a
// stop at any poll fails with `Interrupted`.
TEST(LinearTermsTest, PolledCopyMatchesTheCopy) {
  LinearTerms many;
  std::map<uint32_t, double> want;
  for (uint32_t i = 0; i < 5 * LinearTerms::kChunkTerms; ++i) {
    many.entry(3 * i) = 0.5 + i;
    want[3 * i] = 0.5 + i;
  }
  const auto [copy, polls] = testing::stop_at_every_poll([&] {
    InterruptPoll poll(4);
    return LinearTerms::copy_of(many, poll);
  });
  // With five chunks' worth of terms, the copy polls at least five times.
  EXPECT_GE(polls, 5);
  expect_same(*copy, want);
  LinearTerms edited = *copy;
  edited.entry(1) = 1.0;
  edited.erase(0);
  expect_same(many, want);
  InterruptPoll poll;
  // Copying an empty store gives an empty store.
  expect_same(LinearTerms::copy_of(LinearTerms(), poll).value(), {});
}

}  // namespace
}  // namespace ov
