// Record searches: depth-first order, exact and partial matching, and their failures.
#include "transpiler/record.hpp"

#include <gtest/gtest.h>

namespace ov {
namespace {

ErasedArtifact tagged(std::string tag) { return ErasedArtifact{std::move(tag), {}}; }

// [Pipeline p [Transform binary-spin #1], Transform binary-spin #2, ControlFlow if-x/plan [Analysis
// Größe]]
TransformationRecord sample() {
  TransformationRecord inner{
      {PassEntry::transform("orvela::binary-spin", "binary-spin", tagged("first"))}};
  TransformationRecord branch{{PassEntry::analysis("Größe")}};
  return TransformationRecord{{
      PassEntry::pipeline("p", inner),
      PassEntry::transform("orvela::binary-spin", "binary-spin", tagged("second")),
      PassEntry::control_flow("if-x", "if-x-then", branch),
  }};
}

TEST(RecordTest, ExactSearchIsDepthFirst) {
  const TransformationRecord record = sample();
  const PassEntry* nested = record.find_exact("binary-spin");
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->artifact.type_tag, "first");
  EXPECT_EQ(record.find_exact("p"), &record.entries[0]);
  // The pass id is tried after the pass name.
  EXPECT_EQ(record.find_exact("orvela::binary-spin")->artifact.type_tag, "first");
  // A control-flow entry matches by its pass name and by its plan's name.
  EXPECT_EQ(record.find_exact("if-x"), &record.entries[2]);
  EXPECT_EQ(record.find_exact("if-x-then"), &record.entries[2]);
  EXPECT_EQ(record.find_exact("Größe"), &record.entries[2].record.entries[0]);
  EXPECT_EQ(record.find_exact("BINARY-SPIN"), nullptr);
}

TEST(RecordTest, FindChecksTheQuery) {
  const TransformationRecord record = sample();
  auto partial = record.find("BINARY", false);
  ASSERT_TRUE(partial);
  EXPECT_EQ((*partial)->artifact.type_tag, "first");
  // Names are lower-cased with full Unicode rules.
  auto unicode = record.find("GRÖSSE", false);
  ASSERT_FALSE(unicode);  // "größe" does not contain "grösse"
  EXPECT_TRUE(record.find("GRÖ", false));

  const std::tuple<std::string, bool, std::string> failures[] = {
      {"", true, "query failed: must not be empty"},
      {"", false, "query failed: must not be empty"},
      {"BINARY", true, "query failed: no exact entry match found for 'BINARY'"},
      {"Nope", false, "query failed: no partial entry match found for 'Nope'"},
  };
  for (const auto& [query, exact, text] : failures) {
    auto found = record.find(query, exact);
    ASSERT_FALSE(found) << query;
    EXPECT_EQ(found.error().display(), text);
  }
}

TEST(RecordTest, RecordOfLooksBeneathCauses) {
  EXPECT_EQ(record_of(Error::internal("x")), nullptr);
  EXPECT_EQ(record_of(Error::transformation("x")), nullptr);
  auto holder = std::make_shared<const RecordHolder>(sample());
  Error wrapped =
      Error::with_cause(Error::with_cause(Error::transformation("x", holder), nullptr), nullptr);
  ASSERT_NE(record_of(wrapped), nullptr);
  EXPECT_EQ(record_of(wrapped)->entries.size(), 3u);
}

}  // namespace
}  // namespace ov
