// Tests of the LP translator's entry points: str or file input, file output, and fixture files
// written the way solvers and modelling tools write them.
#include "translate/model/lp/translator.hpp"

#include <gtest/gtest.h>

#include "../model_dump.hpp"
#include "../temp_dir.hpp"
#include "translate/model/lp/back_translate.hpp"
#include "translate/model/lp/reader.hpp"
#include "translate/model/model_file.hpp"

namespace ov {
namespace {

using translate_testing::content;
using translate_testing::dump;
using translate_testing::dumped;
using translate_testing::TempDir;

// Every fixture read below lives under this directory, rooted at the OV_TEST_DATA_DIR macro.
const std::filesystem::path kFixtures =
    std::filesystem::path(OV_TEST_DATA_DIR) / "translate/model/lp/fixtures";

// read_lp_str takes its argument as a path when a file of that name exists, and otherwise parses
// it as LP text.
TEST(LpTranslatorTest, StrIsAFileWhenAnEntryHasThatName) {
  TempDir dir;
  // No file has this name, so it is parsed directly; the lone variable gets the default bounds [0,
  // U] and coefficient 1.
  const std::string text = "Minimize\n obj: x\nEnd";
  EXPECT_EQ(dumped(read_lp_str(text)),
            "model unnamed Min\nvar 0 x Real [0, U]\nobjective 0; x:1; -\n");
  // The file's own text is read here, not the path string itself.
  const auto file = dir.write("model.lp", "Maximize\n y\nEnd");
  EXPECT_EQ(dumped(read_lp_str(file.string())),
            "model unnamed Max\nvar 0 y Real [0, U]\nobjective 0; y:1; -\n");
  // A missing file's name is LP text without any section: refused, saying so.
  const std::string missing = (dir.path / "missing.lp").string();
  // The refusal names both readings: no such file, and as text it has no section header.
  EXPECT_EQ(dumped(read_lp_str(missing)),
            "error: translation error: no file named '" + missing +
                "' exists, and as LP text it holds no section: no header such as Minimize, "
                "Subject To or End");
  // A directory exists but cannot be read, so the operating system's error comes back rather than
  // a parse error.
  EXPECT_EQ(read_lp_str(dir.path.string()).error().display(),
            "compression failed: Is a directory (os error 21)");
  // read_lp_file has no text fallback, so a missing path fails with the operating system's error.
  EXPECT_EQ(read_lp_file(dir.path / "missing.lp").error().display(),
            "compression failed: No such file or directory (os error 2)");
}

// The file is written only after the model passes the writer's checks, so a refused model never
// truncates or half-writes an existing file.
TEST(LpTranslatorTest, WritesFilesWholeOrNotAtAll) {
  TempDir dir;
  Model m = read_lp("Minimize\n obj: 2 x + 3\nSubject To\n c: x >= 1\nEnd").value();
  const auto path = dir.path / "out.lp";
  ASSERT_TRUE(write_lp_file(m, path));
  EXPECT_EQ(content(path), write_lp(m).value());
  // The written text ends with "End" and no trailing newline.
  EXPECT_EQ(content(path).substr(content(path).size() - 3), "End");
  EXPECT_EQ(dump(read_lp_file(path).value()), dump(m));
  // A refused model leaves the old file untouched.
  (void)Environment::add_variable(m.environment, "s", Vtype::Spin, std::nullopt).value();
  // The Spin variable makes the writer refuse the model.
  EXPECT_EQ(write_lp_file(m, path).error().display(),
            "translation error: LP files cannot contain variables of type SPIN");
  // The old file still reads and rewrites to itself, so the failed write left it whole.
  EXPECT_EQ(content(path), write_lp(read_lp(content(path)).value()).value());
  // With a missing directory, the model's fault is reported rather than a path error, so the model
  // is checked before the path is used.
  EXPECT_EQ(write_lp_file(m, dir.path / "no/such/dir/out.lp").error().display(),
            "translation error: LP files cannot contain variables of type SPIN");
}

TEST(LpTranslatorTest, CplexStyleFile) {
  // Bounds read as [U, U] for a free variable and [2, 2] for a fixed one.
  EXPECT_EQ(dumped(read_lp_file(kFixtures / "production.lp")),
            "model production Max\n"
            "var 0 b1 Binary [0, 1]\n"
            "var 1 x1 Real [0, 40]\n"
            "var 2 x2 Integer [0, U]\n"
            "var 3 x3 Integer [0, U]\n"
            "var 4 x4 Real [-10, 10]\n"
            "var 5 x5 Real [U, U]\n"
            "var 6 x6 Real [U, U]\n"
            "var 7 x7 Real [2, 2]\n"
            "var 8 x8 Real [U, 100]\n"
            "var 9 x9 Real [0.001, U]\n"
            "objective 0; b1:2 x1:5 x2:4 x3:3 x4:-0.5; -\n"
            "constraint r1 0; x1:2 x2:3 x3:1; - <= 5\n"
            "constraint r2 0; x1:4 x2:1 x3:2; - <= 11\n"
            "constraint r3 0; x1:3 x2:4 x3:2 x5:1 x6:1 x7:1 x8:1 x9:1; - <= 8\n"
            "constraint r4 0; x1:1 x4:-1; - >= -3\n"
            "constraint r5 0; x2:1 x3:1; - == 1.5\n"
            "constraint c5 0; b1:1 x1:-1; - <= 0\n");
}

TEST(LpTranslatorTest, GurobiStyleQuadraticFileWithCrLf) {
  // The file uses CRLF line ends; an empty linear part shows as ";;" before the quadratic terms,
  // and qc0 holds both kinds.
  EXPECT_EQ(dumped(read_lp_file(kFixtures / "portfolio_crlf.lp")),
            "model unnamed Min\n"
            "var 0 r1 Real [0, 0.6]\n"
            "var 1 r2 Real [0, U]\n"
            "var 2 r3 Real [0, U]\n"
            "objective 0;; r1*r1:0.02 r1*r2:0.006 r2*r2:0.01 r2*r3:-0.002 r3*r3:0.045\n"
            "constraint budget 0; r1:1 r2:1 r3:1; - == 1\n"
            "constraint ret 0; r1:0.08 r2:0.1 r3:0.15; - >= 0.1\n"
            "constraint qc0 0; r1:1; r1*r1:1 r2*r2:1 <= 0.5\n");
}

// The writer's own text reads back and is written again byte for byte.
TEST(LpTranslatorTest, CanonicalTextRoundTrips) {
  const std::string text = content(kFixtures / "canonical.lp");
  const auto model = read_lp(text);
  ASSERT_TRUE(model) << model.error().display();
  EXPECT_EQ(write_lp(*model).value(), text);
  // The parsed model is also checked against a stored dump, so a reader fault that the writer
  // undoes cannot pass.
  const std::string expected = content(kFixtures / "canonical.model");
  EXPECT_EQ(dump(*model), expected);
}

}  // namespace
}  // namespace ov
