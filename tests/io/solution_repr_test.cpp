// Tests of the one-line representation of solutions and the timing text.
#include "io/solution_repr.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "io/timing_text.hpp"

namespace ov {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Renders the one-line form with display options and fails the test if fmt_repr reports an error.
std::string repr(const Solution& s) {
  std::string out;
  EXPECT_TRUE(fmt_repr(out, s, PyFmtOpts::display()));
  return out;
}

// Two binary columns over two samples, with counts 1 and 2, so the total sample count is 3.
Solution xy() {
  Solution s;
  EXPECT_TRUE(s.add_binary_column("x", std::vector<double>{0, 1}, {}));
  EXPECT_TRUE(s.add_binary_column("y", std::vector<double>{1, 1}, {}));
  s.counts = {1, 2};
  return s;
}

// Samples print as per-row lists, and reals keep a ".0". Objective values print in short form (2,
// not 2.0). Constraints and variable bounds become one entry per sample, runtime is the timing
// total, and the sense is spelled out.
TEST(SolutionReprTest, WorkedTexts) {
  Solution full = xy();
  full.add_real_column("r", std::vector<double>{2.0, -0.0});
  full.obj_values = std::vector<double>{2.0, 0.5};
  full.raw_energies = std::vector<double>{kNaN, -kInf};
  full.feasible = FlagList{1, 0};
  full.constraints["c0"] = {1, 0};
  full.variable_bounds["x"] = {1, 0};
  full.variable_bounds["y"] = {1, 1};
  full.variable_bounds["r"] = {1, 1};
  full.timing = Timing{};
  full.timing->total = kInf;
  full.sense = Sense::Max;

  // A constraint entry without flags and without columns still prints constraints=[], because the
  // per-sample lists follow a sample count of zero.
  Solution no_columns;
  no_columns.constraints["c0"] = {};

  Solution missing_bounds = xy();
  // Only y has bound flags, so x's slot prints None in each sample's list.
  missing_bounds.variable_bounds["y"] = {0, 1};

  const std::pair<Solution, std::string> cases[] = {
      {xy(),
       "Solution(samples=[[0, 1], [1, 1]], obj_values=None, raw_energies=None, counts=[1, 2], "
       "constraints=[], variable_bounds=[], feasible=None, runtime=None, n_samples=3, "
       "variable_names=[x, y], sense=Minimize)"},
      {full,
       "Solution(samples=[[0, 1, 2.0], [1, 1, -0.0]], obj_values=[2, 0.5], "
       "raw_energies=[NaN, -inf], counts=[1, 2], constraints=[{c0: True}, {c0: False}], "
       "variable_bounds=[[True, True, True], [False, True, True]], feasible=[True, False], "
       "runtime=inf, n_samples=3, variable_names=[x, y, r], sense=Maximize)"},
      {no_columns,
       "Solution(samples=[], obj_values=None, raw_energies=None, counts=[], constraints=[], "
       "variable_bounds=[], feasible=None, runtime=None, n_samples=0, variable_names=[], "
       "sense=Minimize)"},
      {missing_bounds,
       "Solution(samples=[[0, 1], [1, 1]], obj_values=None, raw_energies=None, counts=[1, 2], "
       "constraints=[], variable_bounds=[[None, False], [None, True]], feasible=None, "
       "runtime=None, n_samples=3, variable_names=[x, y], sense=Minimize)"},
  };
  for (const auto& [solution, text] : cases) EXPECT_EQ(repr(solution), text);
}

// The sample total saturates: the maximum uint64 plus 2 stays at 18446744073709551615.
TEST(SolutionReprTest, SampleCountStopsAtTheLargestCount) {
  Solution s = xy();
  s.counts = {std::numeric_limits<uint64_t>::max(), 2};
  EXPECT_NE(repr(s).find("n_samples=18446744073709551615,"), std::string::npos);
}

// Each named timing prints the sum of its list, so 0.5 + 0.5 prints as 1.0, and an empty list
// prints -0.0. The total uses a short form that switches to an exponent for 1e-5 and 1e16. ", "
// follows the total even when no names follow.
TEST(TimingTextTest, WorkedTexts) {
  const auto text = [](double total,
                       std::vector<std::pair<std::string, std::vector<double>>> named) {
    Timing t;
    t.total = total;
    for (auto& [name, durations] : named) t.timings[name] = durations;
    std::string out;
    fmt_repr(out, t);
    return out;
  };
  EXPECT_EQ(text(1.5, {{"qpu", {0.25}}, {"solve", {0.5, 0.5}}}),
            "Timing(total=1.5, qpu=0.25, solve=1.0)");
  EXPECT_EQ(text(1.5, {}), "Timing(total=1.5, )");
  EXPECT_EQ(text(2.0, {{"empty", {}}}), "Timing(total=2.0, empty=-0.0)");
  EXPECT_EQ(text(0.00001, {}), "Timing(total=1e-5, )");
  EXPECT_EQ(text(1e16, {}), "Timing(total=1e16, )");
  EXPECT_EQ(text(-0.0, {{"a", {kNaN}}, {"b", {kInf}}, {"c", {-kInf}}}),
            "Timing(total=-0.0, a=NaN, b=inf, c=-inf)");
}

}  // namespace
}  // namespace ov
