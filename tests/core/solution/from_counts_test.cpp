// Tests of solutions from bit-string counts: bit orders, column order and refusals.
#include "core/solution/from_counts.hpp"

#include <gtest/gtest.h>

#include "build_fixture.hpp"

namespace ov {
namespace {

using testing::add_var;
using testing::failure_text;

using Counts = std::vector<std::pair<std::string, uint64_t>>;

struct FromCountsTest : ::testing::Test {
  EnvHandle env = make_env();
  BuildContext context{env, Sense::Min, std::nullopt, std::nullopt, std::nullopt};
  static EnvHandle make_env() {
    EnvHandle env = Environment::create();
    (void)add_var(env, "a", Vtype::Binary);
    (void)add_var(env, "b", Vtype::Binary);
    (void)add_var(env, "c", Vtype::Spin);
    return env;
  }
  // Wraps solution_from_counts so a test can compare refusal text directly, returning "built" on
  // success. The call takes energies before var_order, which is the reverse of this helper's
  // parameter order.
  std::string refusal(const Counts& data, std::string_view order = "LTR",
                      std::optional<std::vector<std::string>> var_order = {},
                      std::optional<std::vector<double>> energies = {}) {
    const BuildResult<Solution> r = solution_from_counts(context, data, order, energies, var_order);
    return r ? "built" : failure_text(r.error());
  }
};

TEST_F(FromCountsTest, BitOrders) {
  // With LTR the first character goes to the first variable, so "110" gives a=1, b=1, c bit 0. The
  // expected spin values show bit 0 becoming +1 and bit 1 becoming -1. A count of 0 is kept as its
  // own row.
  const Solution ltr =
      *solution_from_counts(context, {{"110", 3}, {"011", 0}}, "LTR", std::nullopt, std::nullopt);
  EXPECT_EQ(ltr.samples.at("a"), SampleColumn(ColumnKind::Binary, {1, 0}));
  EXPECT_EQ(ltr.samples.at("c"), SampleColumn(ColumnKind::Spin, {1, -1}));
  EXPECT_EQ(ltr.counts, (std::vector<uint64_t>{3, 0}));
  // RTL reads from the right end, so "110" gives a=0, b=1 and a c bit of 1, which becomes spin -1.
  const Solution rtl =
      *solution_from_counts(context, {{"110", 1}}, "RTL", std::vector<double>{2.5}, std::nullopt);
  EXPECT_EQ(rtl.samples.at("a")[0], 0.0);
  EXPECT_EQ(rtl.samples.at("c")[0], -1.0);
  EXPECT_EQ(*rtl.raw_energies, std::vector<double>{2.5});
  // With no data there are no rows, but each of the three environment variables still gets an
  // empty column.
  const Solution none = *solution_from_counts(context, {}, "LTR", std::nullopt, std::nullopt);
  EXPECT_EQ(none.samples.size(), 3u);
}

// Characters follow var_order, so '0' goes to b and '1' goes to a. The columns are still stored in
// environment order a, b, and c gets no column because the list leaves it out.
TEST_F(FromCountsTest, VarOrderReadsInListOrderAndStoresInIndexOrder) {
  const Solution s = *solution_from_counts(context, {{"01", 1}}, "LTR", std::nullopt,
                                           std::vector<std::string>{"b", "a"});
  EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.samples.at("b")[0], 0.0);
  EXPECT_EQ(s.samples.at("a")[0], 1.0);
}

TEST_F(FromCountsTest, Refusals) {
  // With a lower-case bit order and the unknown name q, the unknown name is the refusal that gets
  // reported.
  EXPECT_EQ(refusal({{"1", 1}}, "ltr", std::vector<std::string>{"a", "q"}),
            "sample contains unexpected variable: q");
  (void)add_var(env, "r", Vtype::Real);
  EXPECT_EQ(refusal({{"1", 1}}, "LTR", std::vector<std::string>{"r"}),
            "translation error: solution contains reference to non-binary or non-spin variables.");
  // The trailing space makes the bit order invalid, so "LTR " is not read as "LTR".
  EXPECT_EQ(refusal({{"1", 1}}, "LTR ", std::vector<std::string>{"a"}),
            "translation error: `bit_order` must be 'RTL' or 'LTR'.");
  // Each string's length is checked against var_order, and the message gives the 0-based position
  // of the first string that does not match.
  EXPECT_EQ(refusal({{"1", 1}, {"10", 1}}, "LTR", std::vector<std::string>{"a"}),
            "sample incorrect length: sample at index '1' has an unexpected length");
  // This string is three bytes long against three names, so the length check passes and the bytes
  // other than '0' and '1' are refused.
  EXPECT_EQ(refusal({{"1\xc3\xa9", 1}}, "LTR", std::vector<std::string>{"a", "b", "c"}),
            "translation error: unexpected char in bitstring.");
  EXPECT_EQ(refusal({{"12", 1}}, "LTR", std::vector<std::string>{"a", "b"}),
            "translation error: unexpected char in bitstring.");
  // A name listed twice in var_order is refused even when the bit string's length matches the
  // list.
  EXPECT_EQ(refusal({{"11", 1}}, "LTR", std::vector<std::string>{"a", "a"}),
            "ValueError: variable 'a' is named twice in `var_order`.");
  EXPECT_EQ(refusal({{"1", 1}}, "LTR", std::vector<std::string>{"a"}, std::vector<double>{1, 2}),
            "ValueError: energies length does not match number of samples.");
  // The environment's inverted twin is part of the default variable list.
  (void)Environment::get(env, "a").value().invert().value();
  // Once a has an inverted twin, the default variable list includes it, and the list is refused
  // even with no data.
  EXPECT_EQ(refusal({}, "LTR"),
            "translation error: solution contains reference to non-binary or non-spin variables.");
}

}  // namespace
}  // namespace ov
