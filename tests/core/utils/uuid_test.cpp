// Tests of version-4 UUID generation.
#include "core/utils/uuid.hpp"

#include <gtest/gtest.h>

#include <set>

namespace ov {
namespace {

TEST(UuidTest, VersionAndVariantBits) {
  for (int i = 0; i < 64; ++i) {
    const Uuid id = new_uuid_v4();
    EXPECT_EQ(static_cast<unsigned>((id >> 76) & 0xf), 4u);  // high nibble of byte 6
    EXPECT_EQ(static_cast<unsigned>((id >> 62) & 0x3), 2u);  // top two bits of byte 8
  }
}

TEST(UuidTest, FreshEachCall) {
  std::set<Uuid> seen;
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(seen.insert(new_uuid_v4()).second);
}

}  // namespace
}  // namespace ov
