// Tests of the MPS translator's entry points: str or file input, file output, and fixture files
// written the way solvers and modelling tools write them.
#include "translate/model/mps/translator.hpp"

#include <gtest/gtest.h>

#include "../model_dump.hpp"
#include "../temp_dir.hpp"
#include "translate/model/mps/back_translate.hpp"
#include "translate/model/mps/reader.hpp"

namespace ov {
namespace {

using translate_testing::content;
using translate_testing::dump;
using translate_testing::dumped;
using translate_testing::TempDir;

const std::filesystem::path kFixtures =
    std::filesystem::path(OV_TEST_DATA_DIR) / "translate/model/mps/fixtures";

// A string is read as a file when an entry of that name exists, and as MPS text otherwise.
TEST(MpsTranslatorTest, StrIsAFileWhenAnEntryHasThatName) {
  TempDir dir;
  const std::string text = "ROWS\n N  obj";
  EXPECT_EQ(dumped(read_mps_str(text)), "model unnamed Min\nobjective 0;; -\n");
  // The file is named by the very text parsed above, so the same string now reads that file's
  // contents instead.
  const auto file = dir.write(text, "NAME from_file\nROWS\n N obj\n");
  EXPECT_EQ(dumped(read_mps_str(file.string())), "model from_file Min\nobjective 0;; -\n");
  // With no such entry, "model.mps" is parsed as MPS text and fails at its first character.
  EXPECT_EQ(dumped(read_mps_str("model.mps")),
            "error: translation error: Unexpected content before first section: model.mps, MPS "
            "text at 1:1");
  // read_mps_file never falls back to parsing its argument as text, so a missing file is an error.
  EXPECT_EQ(read_mps_file("model.mps").error().display(),
            "compression failed: No such file or directory (os error 2)");
  // A directory counts as an existing entry, so it fails as a read rather than being parsed as
  // text.
  EXPECT_EQ(read_mps_str(dir.path.string()).error().display(),
            "compression failed: Is a directory (os error 21)");
  // The expected message shows these bytes are rejected as invalid UTF-8 when the file is read.
  const auto bad = dir.write("bad.mps", "NAME \xc3\x28\n");
  EXPECT_EQ(read_mps_str(bad.string()).error().display(),
            "compression failed: stream did not contain valid UTF-8");
}

TEST(MpsTranslatorTest, WritesFiles) {
  TempDir dir;
  Model m =
      read_mps("NAME m\nOBJSENSE MAX\nROWS\n N obj\n L c\nCOLUMNS\n x obj 2 c 1\nRHS\n r c 3\n")
          .value();
  // The file starts with other content, so the check below shows a write replaces it rather than
  // appending.
  const auto path = dir.write("out.mps", "older content");
  ASSERT_TRUE(write_mps_file(m, path));
  EXPECT_EQ(content(path), write_mps(m).value());
  // The written file reads back to a model that dumps the same as the one written.
  EXPECT_EQ(dump(read_mps_file(path).value()), dump(m));
  (void)Environment::add_variable(m.environment, "s", Vtype::Spin, std::nullopt).value();
  // Adding a Spin variable makes the writer refuse the model.
  EXPECT_EQ(write_mps_file(m, path).error().display(),
            "translation error: MPS files cannot contain variables of type Spin");
  // After the refused write, the file still ends with ENDATA, so the earlier complete write is
  // left in place.
  EXPECT_EQ(content(path).substr(content(path).size() - 6), "ENDATA");
  m = read_mps("ROWS\n N obj\n").value();
  // Missing parent directories are not created, and the write fails.
  EXPECT_EQ(write_mps_file(m, dir.path / "no/such/dir/out.mps").error().display(),
            "translation error: No such file or directory (os error 2)");
}

TEST(MpsTranslatorTest, ModellingToolFile) {
  // Dump lines give index, name, type and [lower, upper] bounds, with U for no bound, then offset;
  // linear terms; quadratic terms.
  EXPECT_EQ(dumped(read_mps_file(kFixtures / "production.mps")),
            "model PRODUCTION Max\n"
            "var 0 b1 Binary [0, 1]\n"
            "var 1 n1 Integer [0, 8]\n"
            "var 2 n2 Integer [U, U]\n"
            "var 3 x1 Real [0, 40]\n"
            "var 4 x2 Real [-10, 10]\n"
            "objective 10; b1:2 n1:4 n2:3 x1:5 x2:-0.5; -\n"
            "constraint lim1 0; b1:1 n1:3 x1:2; - <= 5\n"
            "constraint lim2 0; n2:1 x1:4; - <= 11\n"
            "constraint mix 0; x1:1 x2:-1; - >= -3\n"
            "constraint balance 0; n1:1 x2:-1; - == 0\n");
}

TEST(MpsTranslatorTest, QuadraticFile) {
  // The fixture holds both a quadratic objective and a quadratic constraint, qc0.
  EXPECT_EQ(dumped(read_mps_file(kFixtures / "quadratic.mps")),
            "model portfolio Min\n"
            "var 0 r1 Real [0, 0.6]\n"
            "var 1 r2 Real [0, U]\n"
            "var 2 r3 Real [0, U]\n"
            "objective 0;; r1*r1:0.02 r1*r2:0.006 r2*r2:0.01 r2*r3:-0.002 r3*r3:0.045\n"
            "constraint budget 0; r1:1 r2:1 r3:1; - == 1\n"
            "constraint return 0; r1:0.08 r2:0.1 r3:0.15; - >= 0.1\n"
            "constraint qc0 0; r1:1; r1*r1:1 r2*r2:1 <= 0.5\n");
}

TEST(MpsTranslatorTest, CrLfFile) {
  // With CRLF line endings, the file parses to the same kind of model as LF text.
  EXPECT_EQ(dumped(read_mps_file(kFixtures / "crlf.mps")),
            "model crlf Max\nvar 0 x Real [0, U]\nvar 1 y Real [0, 3]\n"
            "objective 0; x:1 y:2; -\nconstraint c1 0; x:1 y:1; - <= 4\n");
}

TEST(MpsTranslatorTest, RangesAreRefused) {
  // The error points at 9:1, where the RANGES header opens its section.
  EXPECT_EQ(dumped(read_mps_file(kFixtures / "ranges.mps")),
            "error: translation error: Invalid RHS line: RANGES, MPS text at 9:1: it opens the "
            "RANGES section, which is not supported");
}

// The writer's own text reads back and is written again byte for byte.
TEST(MpsTranslatorTest, CanonicalTextRoundTrips) {
  // The fixture is text in the writer's own layout, so it must come back byte for byte.
  const std::string text = content(kFixtures / "canonical.mps");
  const auto model = read_mps(text);
  ASSERT_TRUE(model) << model.error().display();
  EXPECT_EQ(dump(*model), content(kFixtures / "canonical.model"));
  // Writing the parsed model must reproduce the input text exactly, not just an equal model.
  EXPECT_EQ(write_mps(*model).value(), text);
}

}  // namespace
}  // namespace ov
