// Tests of the text translators under the interrupt hook: every poll of the readers and writers
// stops them with `Interrupted`, returns no model and leaves a file as it was.
#include <gtest/gtest.h>

#include <string>

#include "../../base/interrupt_scope.hpp"
#include "../../core/large_inputs.hpp"
#include "temp_dir.hpp"
#include "translate/model/lp/back_translate.hpp"
#include "translate/model/lp/reader.hpp"
#include "translate/model/lp/translator.hpp"
#include "translate/model/mps/back_translate.hpp"
#include "translate/model/mps/reader.hpp"
#include "translate/model/mps/translator.hpp"

namespace ov {
namespace {

using translate_testing::content;
using translate_testing::TempDir;

// Sets the size of both texts; the tests below require more than three polls from each reader and
// writer over them.
constexpr int kRows = 8000;

std::string lp_text() {
  std::string text = "Minimize\n obj:";
  // Objective coefficients cycle from 1 to 7: x0 gets 1, x6 gets 7, and x7 gets 1 again.
  for (int k = 0; k < kRows; ++k)
    text += " + " + std::to_string(k % 7 + 1) + " x" + std::to_string(k);
  text += "\nSubject To\n";
  for (int k = 0; k < kRows; ++k) {
    // The second variable wraps by modulo, so the last row c7999 pairs x7999 with x0 and every
    // variable stands in two rows; right sides cycle from 0 to 10.
    text += " c" + std::to_string(k) + ": x" + std::to_string(k) + " + 2 x" +
            std::to_string((k + 1) % kRows) + " <= " + std::to_string(k % 11) + "\n";
  }
  text += "Bounds\n";
  // Only even variables get an upper bound, 4000 lines in all.
  for (int k = 0; k < kRows; k += 2) text += " x" + std::to_string(k) + " <= 4\n";
  return text + "Generals\n x1 x3 x5\nEnd";
}

std::string mps_text() {
  std::string text = "NAME big\nROWS\n N  OBJ\n";
  for (int k = 0; k < kRows; ++k) text += " L  c" + std::to_string(k) + "\n";
  text += "COLUMNS\n";
  for (int k = 0; k < kRows; ++k)
    text += "    x" + std::to_string(k) + "  OBJ  1.0  c" + std::to_string(k) + "  2.0\n";
  text += "RHS\n";
  for (int k = 0; k < kRows; ++k) text += "    RHS1  c" + std::to_string(k) + "  3.0\n";
  return text + "BOUNDS\n UP BND1 x0 4.0\nENDATA";
}

TEST(TranslatorInterruptTest, ReadersStopAtEveryPoll) {
  const std::string lp = lp_text();
  const std::string mps = mps_text();
  // The second of the returned pair is the count bound as the poll count further down; it must
  // exceed 3.
  EXPECT_GT(testing::stop_at_every_poll([&] { return read_lp(lp); }).second, 3);
  EXPECT_GT(testing::stop_at_every_poll([&] { return read_mps(mps); }).second, 3);
}

TEST(TranslatorInterruptTest, WritersStopAtEveryPollAndLeaveTheFile) {
  const Model lp_model = read_lp(lp_text()).value();
  const Model mps_model = read_mps(mps_text()).value();
  TempDir dir;
  const auto out = dir.write("out", "old");
  // Run after each stopped write: the file keeps its old content and the directory holds no entry
  // besides it.
  const auto unchanged = [&] {
    EXPECT_EQ(content(out), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out"});
  };
  EXPECT_GT(testing::stop_at_every_poll([&] { return write_lp(lp_model); }).second, 3);
  EXPECT_GT(testing::stop_at_every_poll([&] { return write_mps(mps_model); }).second, 3);
  EXPECT_GT(
      testing::stop_at_every_poll([&] { return write_lp_file(lp_model, out); }, unchanged).second,
      3);
  // The pass let through writes the file, so its content is no longer "old".
  EXPECT_NE(content(out), "old");
  // Restores "old", since the MPS writer's stopped passes are checked against it.
  dir.write("out", "old");
  EXPECT_GT(
      testing::stop_at_every_poll([&] { return write_mps_file(mps_model, out); }, unchanged).second,
      3);
  EXPECT_NE(content(out), "old");
}

// Names of hundreds of bytes outgrow the texts' first room many times over: the texts are grown
// between polls, and the objective's row of megabytes is spaced in pieces. Stopped at every poll
// and then let through, the writers give the text they give without a hook.
TEST(TranslatorInterruptTest, LongTextsAreWrittenWholeAfterStops) {
  Model m = Model::with_new_environment("long");
  const std::vector<uint32_t> x =
      testing::add_variables(m.environment, 6000, Vtype::Integer, std::string(300, 'v'));
  // i is unsigned, so i % 7 - 3.0 spans -3 to 3: i = 2 gives -1 and i = 3 gives 0.
  for (size_t i = 0; i < x.size(); ++i) m.objective.linear.add_term(x[i], i % 7 - 3.0);
  // The k + 1 < size test keeps each pair in range: 6000 variables give 3000 constraints, c0, c2,
  // ..., c5998.
  for (size_t k = 0; k + 1 < x.size(); k += 2) {
    Expression lhs(m.environment);
    lhs.linear.add_term(x[k], 1.0);
    lhs.linear.add_term(x[k + 1], -2.0);
    (void)m.constraints
        .add(Constraint::create(std::move(lhs), Comparator::Le, 4.0, "c" + std::to_string(k))
                 .value())
        .value();
  }
  const std::string lp = write_lp(m).value();
  const std::string mps = write_mps(m).value();
  // Checks that the LP text is over 6 << 20 bytes (6291456), so it is long enough for the growth
  // described above.
  ASSERT_GT(lp.size(), size_t{6} << 20);
  const auto [lp_stopped, lp_polls] = testing::stop_at_every_poll([&] { return write_lp(m); });
  // The texts written without a hook are the expected output of the stopped runs.
  EXPECT_TRUE(*lp_stopped == lp);
  EXPECT_GT(lp_polls, 3);
  const auto [mps_stopped, mps_polls] = testing::stop_at_every_poll([&] { return write_mps(m); });
  EXPECT_TRUE(*mps_stopped == mps);
  EXPECT_GT(mps_polls, 3);
}

TEST(TranslatorInterruptTest, ShortTextsNeverAsk) {
  // Allows one poll; left() still being 1 afterwards shows that neither short read polled at all.
  testing::InterruptAfter stop(1);
  EXPECT_TRUE(read_lp("Minimize\n obj: x + y\nSubject To\n c: x <= 1\nEnd"));
  EXPECT_TRUE(read_mps("ROWS\n N obj\nCOLUMNS\n x obj 1\nENDATA"));
  EXPECT_EQ(testing::InterruptAfter::left(), 1);
}

}  // namespace
}  // namespace ov
