// Tests of the byte digest and the word-folding hasher.
#include "hashing/digest.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace ov {
namespace {

TEST(DigestTest, FixedVector) { EXPECT_EQ(digest_bytes("abc"), 0x800f6fadd6111505ull); }

TEST(DigestTest, EveryLengthBranchSeesEveryByte) {
  // Lengths 0..40 cover the short branches and the 16-byte loop with its overlapping tail.
  std::set<uint64_t> seen;
  for (size_t n = 0; n <= 40; ++n) {
    std::string text(n, 'a');
    const uint64_t base = digest_bytes(text);
    EXPECT_TRUE(seen.insert(base).second) << n;
    for (size_t i = 0; i < n; ++i) {
      std::string changed = text;
      changed[i] = 'b';
      EXPECT_NE(digest_bytes(changed), base) << "length " << n << ", byte " << i;
    }
  }
}

TEST(ContentHasherTest, FoldAndFinish) {
  ContentHasher empty;
  EXPECT_EQ(empty.finish(), 0u);
  ContentHasher one;
  one.write(1);
  EXPECT_EQ(one.finish(), std::rotl(0xf1357aea2e62a9c5ull, 26));
  ContentHasher pos, neg;
  pos.write_f64(0.0);
  neg.write_f64(-0.0);
  EXPECT_NE(pos.finish(), neg.finish());
}

}  // namespace
}  // namespace ov
