// Index marks: one walk's marks never leak into the next, nested walks keep their own, and far
// indices allocate no array in proportion to them.
#include "core/utils/index_marks.hpp"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(IndexMarksTest, WalksAreIndependent) {
  {
    IndexMarks first;
    EXPECT_TRUE(first.insert(5));
    EXPECT_FALSE(first.insert(5));
    IndexMarks nested;
    EXPECT_TRUE(nested.insert(5));
    EXPECT_TRUE(first.contains(5));
  }
  for (int walk = 0; walk < 3; ++walk) {
    IndexMarks again;  // reuses an array the walks above stamped
    EXPECT_FALSE(again.contains(5));
    EXPECT_TRUE(again.insert(5));
    EXPECT_TRUE(again.insert(70'000));
    EXPECT_FALSE(again.insert(70'000));
  }
  IndexMarks moved_from;
  EXPECT_TRUE(moved_from.insert(9));
  IndexMarks moved = std::move(moved_from);
  EXPECT_TRUE(moved.contains(9));
  moved = IndexMarks();
  EXPECT_FALSE(moved.contains(9));
}

TEST(IndexMarksTest, FarIndicesUseNoArray) {
  IndexMarks marks;
  EXPECT_TRUE(marks.insert(4'000'000'000u));
  EXPECT_FALSE(marks.insert(4'000'000'000u));
  EXPECT_TRUE(marks.contains(4'000'000'000u));
  EXPECT_FALSE(marks.contains(IndexMarks::kDirectLimit));
  EXPECT_TRUE(marks.insert(IndexMarks::kDirectLimit - 1));
}

}  // namespace
}  // namespace ov
