// Tests of the text translators under the interrupt hook: every poll of the readers and writers
// stops them with `Interrupted`, returns no model and leaves a file as it was.
#include <gtest/gtest.h>

#include <string>

#include "../../base/interrupt_scope.hpp"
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

constexpr int kRows = 8000;

std::string lp_text() {
  std::string text = "Minimize\n obj:";
  for (int k = 0; k < kRows; ++k)
    text += " + " + std::to_string(k % 7 + 1) + " x" + std::to_string(k);
  text += "\nSubject To\n";
  for (int k = 0; k < kRows; ++k) {
    text += " c" + std::to_string(k) + ": x" + std::to_string(k) + " + 2 x" +
            std::to_string((k + 1) % kRows) + " <= " + std::to_string(k % 11) + "\n";
  }
  text += "Bounds\n";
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
  EXPECT_GT(testing::stop_at_every_poll([&] { return read_lp(lp); }).second, 3);
  EXPECT_GT(testing::stop_at_every_poll([&] { return read_mps(mps); }).second, 3);
}

TEST(TranslatorInterruptTest, WritersStopAtEveryPollAndLeaveTheFile) {
  const Model lp_model = read_lp(lp_text()).value();
  const Model mps_model = read_mps(mps_text()).value();
  TempDir dir;
  const auto out = dir.write("out", "old");
  const auto unchanged = [&] {
    EXPECT_EQ(content(out), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out"});
  };
  EXPECT_GT(testing::stop_at_every_poll([&] { return write_lp(lp_model); }).second, 3);
  EXPECT_GT(testing::stop_at_every_poll([&] { return write_mps(mps_model); }).second, 3);
  EXPECT_GT(
      testing::stop_at_every_poll([&] { return write_lp_file(lp_model, out); }, unchanged).second,
      3);
  EXPECT_NE(content(out), "old");
  dir.write("out", "old");
  EXPECT_GT(
      testing::stop_at_every_poll([&] { return write_mps_file(mps_model, out); }, unchanged).second,
      3);
  EXPECT_NE(content(out), "old");
}

TEST(TranslatorInterruptTest, ShortTextsNeverAsk) {
  testing::InterruptAfter stop(1);
  EXPECT_TRUE(read_lp("Minimize\n obj: x + y\nSubject To\n c: x <= 1\nEnd"));
  EXPECT_TRUE(read_mps("ROWS\n N obj\nCOLUMNS\n x obj 1\nENDATA"));
  EXPECT_EQ(testing::InterruptAfter::left(), 1);
}

}  // namespace
}  // namespace ov
