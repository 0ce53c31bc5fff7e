// Tests of constraint construction and constraint collections.
#include "core/model/constraint.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "../../base/interrupt_scope.hpp"
#include "core/expression/debug_writer.hpp"
#include "core/model/constraint_collection.hpp"

namespace ov {
namespace {

// Fixture with one environment holding a single integer variable x. The helpers build constraints
// on x and dereference create's result unchecked, so they take only names the rules accept.
class ConstraintTest : public ::testing::Test {
 protected:
  // x + offset.
  Expression x_plus(double offset) const {
    Expression e(env_, offset);
    e.linear.add_term(x_, 1.0);
    return e;
  }
  Constraint named(const std::string& name, Comparator cmp = Comparator::Le) const {
    return *Constraint::create(x_plus(0.0), cmp, 1.0, name);
  }
  // Passing {} gives no name, so create hands out an automatic one, as
  // AutomaticNamesCountAcrossTheProcess checks.
  Constraint unnamed() const { return *Constraint::create(x_plus(0.0), Comparator::Le, 1.0, {}); }

  EnvHandle env_ = Environment::create();
  // Relies on env_ being declared, and so initialized, before x_. x_ keeps the variable's index.
  uint32_t x_ = Environment::add_variable(env_, "x", Vtype::Integer, std::nullopt)->idx();
};

// x + 3 <= 5 becomes x <= 2: the constant is subtracted from the right side, the left keeps offset
// 0 and the coefficient of x, and neither Le nor Ge is flipped.
TEST_F(ConstraintTest, OffsetMovesToTheRightAndComparatorStays) {
  const Constraint le = *Constraint::create(x_plus(3.0), Comparator::Le, 5.0, std::nullopt);
  EXPECT_EQ(le.lhs.offset, 0.0);
  EXPECT_EQ(le.rhs, 2.0);
  EXPECT_EQ(le.comparator, Comparator::Le);
  EXPECT_EQ(le.lhs.linear.get(x_), 1.0);
  const Constraint ge = *Constraint::create(x_plus(3.0), Comparator::Ge, 5.0, "g");
  EXPECT_EQ(ge.comparator, Comparator::Ge);
  EXPECT_EQ(ge.rhs, 2.0);
}

// The left side keeps no constant, finite or not: x + inf <= 5 is x <= -inf, never met as
// before, and moving the constant again (as decoding does) changes nothing.
TEST_F(ConstraintTest, NonFiniteOffsetsMoveWhole) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  struct Case {
    double offset;
    double rhs;
    double moved;
  };
  // Each row is rhs minus offset: 5 - inf = -inf, 5 - -inf = inf, inf - inf = NaN, -inf - 3 =
  // -inf, and -0.0 - -0.0 = +0.0. Only the bit comparison tells +0.0 apart from -0.0, and the left
  // offset must come out as +0.0 bit for bit.
  for (const Case& c : {Case{inf, 5.0, -inf}, Case{-inf, 5.0, inf}, Case{nan, 5.0, nan},
                        Case{inf, inf, nan}, Case{-0.0, -0.0, 0.0}, Case{3.0, -inf, -inf}}) {
    const Constraint once = *Constraint::create(x_plus(c.offset), Comparator::Le, c.rhs, "k");
    EXPECT_EQ(bits(once.lhs.offset), bits(0.0)) << c.offset;
    // NaN is checked with isnan because its bits need not match a given NaN.
    if (std::isnan(c.moved)) {
      EXPECT_TRUE(std::isnan(once.rhs)) << c.offset;
    } else {
      EXPECT_EQ(bits(once.rhs), bits(c.moved)) << c.offset;
    }
    Expression lhs = once.lhs.clone();
    const Constraint twice = *Constraint::create(std::move(lhs), Comparator::Le, once.rhs, "k");
    EXPECT_EQ(bits(twice.lhs.offset), bits(0.0));
    EXPECT_EQ(bits(twice.rhs), bits(once.rhs)) << c.offset;
  }
}

// The counter behind automatic names is shared by the whole process. The test reads the number the
// first constraint got and expects the next two to follow it directly, with the explicitly named
// constraint taking no number.
TEST_F(ConstraintTest, AutomaticNamesCountAcrossTheProcess) {
  const Constraint first = unnamed();
  ASSERT_TRUE(first.auto_name);
  ASSERT_EQ(first.name[0], 'c');
  const uint64_t n = std::stoull(first.name.substr(1));
  const Constraint explicit_name = named("kept");
  EXPECT_FALSE(explicit_name.auto_name);
  EXPECT_EQ(explicit_name.name, "kept");
  EXPECT_EQ(unnamed().name, "c" + std::to_string(n + 1));
  EXPECT_EQ(unnamed().name, "c" + std::to_string(n + 2));
}

TEST_F(ConstraintTest, InvalidNameIsRefused) {
  // Refused because the name starts with nan.
  const Result<Constraint> r = Constraint::create(x_plus(0.0), Comparator::Eq, 0.0, "nan_x");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), ErrorKind::ConstraintNameInvalid);
}

TEST_F(ConstraintTest, CollectionAddNaming) {
  ConstraintCollection cc;
  // The collection stores an unnamed constraint under its own next automatic key, here c0 in an
  // empty collection, and the stored copy then counts as explicitly named.
  EXPECT_EQ(*cc.add(unnamed()), "c0");  // whatever number the constraint got
  EXPECT_EQ(*cc.add(unnamed(), "explicit"), "explicit");
  EXPECT_EQ(*cc.add(named("own")), "own");
  const Constraint& stored = cc.data.at("c0");
  EXPECT_EQ(stored.name, "c0");
  EXPECT_FALSE(stored.auto_name);
  EXPECT_EQ(cc.data.at("explicit").name, "explicit");

  const Result<std::string> dup = cc.add(named("own"));
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(dup.error().display(), "duplicate constraint name: own");
  // The duplicate test comes before the name rules.
  ConstraintCollection holding_inf;
  // Inserting straight into data puts inf in the map, which add would refuse. Since add then
  // reports a duplicate rather than an invalid name, the duplicate check runs first.
  holding_inf.data.insert({"inf", named("x")});
  EXPECT_EQ(holding_inf.add(named("y"), "inf").error().kind(), ErrorKind::DuplicateConstraintName);
  const Result<std::string> bad = cc.add(named("z"), "1z");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind(), ErrorKind::ConstraintNameInvalid);
  // The three refused adds left the collection as it was.
  EXPECT_EQ(cc.size(), 3u);
}

TEST_F(ConstraintTest, AutomaticNameSkipsTakenNames) {
  ConstraintCollection cc;
  ASSERT_EQ(*cc.add(unnamed()), "c0");
  ASSERT_EQ(*cc.add(unnamed()), "c1");
  ASSERT_TRUE(cc.remove("c0"));
  // The removed c0 is not handed out again here, and the next name is c2.
  EXPECT_EQ(*cc.add(unnamed()), "c2");

  ConstraintCollection only_c1;
  ASSERT_TRUE(only_c1.add(named("c1")));
  // With c1 already taken explicitly, the automatic name skips it too.
  EXPECT_EQ(*only_c1.add(unnamed()), "c2");
}

TEST_F(ConstraintTest, FromEntriesWithPrefixStopsAtFirstError) {
  ConstraintCollection source;
  ASSERT_TRUE(source.add(named("a")));
  ASSERT_TRUE(source.add(named("b")));
  ASSERT_TRUE(source.add(named("c")));

  ConstraintCollection target;
  // Keys and stored names both get the prefix, and the result lists the new keys in the source's
  // order.
  const Result<std::vector<std::string>> names = target.from_entries(source, "p_");
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, (std::vector<std::string>{"p_a", "p_b", "p_c"}));
  EXPECT_EQ(target.data.at("p_b").name, "p_b");

  ConstraintCollection colliding;
  ASSERT_TRUE(colliding.add(named("b")));
  const Result<std::vector<std::string>> failed = colliding.from_entries(source);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().display(), "duplicate constraint name: b");
  // The batch stops at b but keeps the a it added before, appended after the existing b. Only an
  // interrupt takes entries back, as the next test shows.
  ASSERT_EQ(colliding.size(), 2u);
  EXPECT_EQ(colliding.data.begin()->first, "b");
  EXPECT_EQ(colliding.data.nth(1).first, "a");
}

TEST_F(ConstraintTest, InterruptedBatchTakesBackWhatItAdded) {
  ConstraintCollection source;
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(source.add(named("k" + std::to_string(i))));
  ConstraintCollection target;
  ASSERT_TRUE(target.add(named("kept")));
  // When the interrupt fires mid-copy, every entry this batch added is removed again, leaving only
  // kept.
  testing::InterruptAfter stop(1);  // the first poll comes after a few thousand entries
  const auto result = target.from_entries(source, "p_");
  EXPECT_EQ(result.error().kind(), ErrorKind::Interrupted);
  ASSERT_EQ(target.size(), 1u);
  EXPECT_EQ(target.data.begin()->first, "kept");
}

TEST_F(ConstraintTest, RemoveKeepsOrder) {
  ConstraintCollection cc;
  for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(cc.add(named(name)));
  ASSERT_TRUE(cc.remove("b"));
  // Removing a key that is already gone fails and changes nothing.
  const Status again = cc.remove("b");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().display(), "no constraint for key: b");
  EXPECT_EQ(cc.data.begin()->first, "a");
  EXPECT_EQ(cc.data.nth(1).first, "c");
}

TEST_F(ConstraintTest, RemovalsLeaveTheRestInOrder) {
  ConstraintCollection cc;
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) {
    expected.push_back(*cc.add(named("k" + std::to_string(i))));
  }
  // Front to back, every other one: the holes are squeezed out on the way.
  for (int i = 0; i < 300; i += 2) ASSERT_TRUE(cc.remove("k" + std::to_string(i)));
  // Mirror of the removals: drop the even numbers, leaving k1, k3, ..., k299 in order.
  std::erase_if(expected, [](const std::string& k) { return std::stoi(k.substr(1)) % 2 == 0; });
  ASSERT_TRUE(cc.remove("k299"));
  expected.pop_back();
  // A name that was removed is accepted again and placed at the end, after k297.
  EXPECT_EQ(*cc.add(named("k0")), "k0");  // a removed name comes back last
  expected.push_back("k0");
  // An interrupted batch takes back only what it added.
  ConstraintCollection source;
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(source.add(named("s" + std::to_string(i))));
  {
    testing::InterruptAfter stop(1);
    // Runs inside its own block so the interrupt hook is gone before the checks below.
    EXPECT_EQ(cc.from_entries(source).error().kind(), ErrorKind::Interrupted);
  }
  ASSERT_EQ(cc.size(), expected.size());
  std::vector<std::string> walked;
  // Iteration order and nth must both agree with the expected order, and each stored name must
  // equal its key.
  for (const auto& [key, c] : cc.data) walked.push_back(key);
  EXPECT_EQ(walked, expected);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(cc.data.nth(i).first, expected[i]);
    EXPECT_EQ(cc.data.at(expected[i]).name, expected[i]);
  }
}

TEST_F(ConstraintTest, DebugTexts) {
  const Constraint c = *Constraint::create(x_plus(1.0), Comparator::Ge, 2.5, "q\"1");
  const std::string lhs = c.lhs.fmt_debug();
  // rhs is 2.5 - 1.0 = 1.5, and the quote inside the name is escaped in the quoted text.
  EXPECT_EQ(c.fmt_debug(), "Constraint { lhs: " + lhs +
                               ", rhs: 1.5, comparator: Ge, name: \"q\\\"1\", auto_name: false }");
  ConstraintCollection cc;
  EXPECT_EQ(cc.fmt_debug(), "{}");
  ASSERT_TRUE(cc.add(c));
  // A collection prints as a brace map of quoted, escaped keys to each constraint's own debug
  // text.
  EXPECT_EQ(cc.fmt_debug(), "{\"q\\\"1\": " + cc.data.at("q\"1").fmt_debug() + "}");
}

}  // namespace
}  // namespace ov
