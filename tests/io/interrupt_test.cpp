// Tests of the texts under the interrupt hook: each stops at every poll with `Interrupted` and
// leaves the text it appends to as it was, and once let through writes what it writes without a
// hook; small values never ask.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../base/interrupt_scope.hpp"
#include "../core/large_inputs.hpp"
#include "io/constraint_text.hpp"
#include "io/expression_text.hpp"
#include "io/model_text.hpp"
#include "io/row_order.hpp"
#include "io/solution_repr.hpp"
#include "io/solution_table.hpp"

namespace ov {
namespace {

// Appends to `out`, which holds "before: " when the call begins.
struct Text {
  const char* name;
  std::function<Status(std::string& out)> write;
};

// `wide` has a column per variable and few samples: its row table has a line per variable.
std::vector<Text> texts(const Expression& e, const Model& m, const Solution& s,
                        const Solution& wide) {
  PrintOptions rows;
  rows.layout = TableLayout::Row;
  rows.max_lines = 3000;
  rows.max_line_len = 1u << 20;
  PrintOptions every_line = rows;
  every_line.max_lines = 1u << 20;
  return {
      {"expression", [&](std::string& out) { return fmt_display(out, e); }},
      {"model", [&](std::string& out) { return fmt_display(out, m, PyFmtOpts::display()); }},
      {"model repr", [&](std::string& out) { return fmt_repr(out, m, PyFmtOpts::display()); }},
      {"constraints",
       [&](std::string& out) { return fmt_display(out, m.constraints, PyFmtOpts::display()); }},
      {"solution", [&](std::string& out) { return fmt_text(out, s, PyFmtOpts::display()); }},
      {"solution rows",
       [&, rows](std::string& out) { return fmt_text(out, s, PyFmtOpts::py_sol(rows)); }},
      {"wide solution rows",
       [&, every_line](std::string& out) {
         return fmt_text(out, wide, PyFmtOpts::py_sol(every_line));
       }},
      {"solution repr", [&](std::string& out) { return fmt_repr(out, s, PyFmtOpts::display()); }},
      {"row order",
       [&](std::string& out) -> Status {
         for (const size_t row : OV_TRY(row_order(s))) out += std::to_string(row) + ",";
         return {};
       }},
  };
}

TEST(TextInterruptTest, TextsStopAtEveryPollAndLeaveTheirOutput) {
  const EnvHandle env = Environment::create();
  const std::vector<uint32_t> x = testing::add_variables(env, 2000, Vtype::Binary);
  const Expression e = testing::large_expression(env, x, 100);
  const Model m = testing::large_model(6000, 3000);
  const Solution s = testing::large_solution(20000, 6, 2, 5000);
  const Solution wide = testing::large_solution(3, 20000, 2, 3);
  for (const Text& text : texts(e, m, s, wide)) {
    SCOPED_TRACE(text.name);
    std::string expected = "before: ";
    ASSERT_TRUE(text.write(expected));
    std::string out = "before: ";
    const auto [done, polls] = testing::stop_at_every_poll([&] { return text.write(out); },
                                                           [&] { EXPECT_EQ(out, "before: "); });
    EXPECT_TRUE(out == expected);
    EXPECT_GT(polls, 0);
  }
}

TEST(TextInterruptTest, SmallValuesNeverAsk) {
  const EnvHandle env = Environment::create();
  const std::vector<uint32_t> x = testing::add_variables(env, 12, Vtype::Binary);
  const Expression e = testing::large_expression(env, x, 6);
  const Model m = testing::large_model(30, 10);
  const Solution s = testing::large_solution(30, 3, 2, 7);
  testing::InterruptAfter stop(1);
  for (const Text& text : texts(e, m, s, s)) {
    std::string out;
    EXPECT_TRUE(text.write(out)) << text.name;
  }
  EXPECT_EQ(testing::InterruptAfter::left(), 1);
}

}  // namespace
}  // namespace ov
