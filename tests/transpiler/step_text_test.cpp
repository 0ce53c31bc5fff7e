// Step-list texts, display widths and the key collectors.
#include "transpiler/step_text.hpp"

#include <gtest/gtest.h>

#include "fake_passes.hpp"
#include "transpiler/manager.hpp"

namespace ov {
namespace {

using namespace testing;

TEST(StepTextTest, DescribesEveryKindAndNestedPipelines) {
  // An empty list gives empty text whatever the indent.
  EXPECT_EQ(describe_steps({}, 4).value(), "");
  // A pipeline header is icon, space, name, two spaces and a line break, even when it has no
  // steps.
  EXPECT_EQ(describe_pipeline(*pipeline("p", {}), 0).value(), "🛢️ p  \n");

  auto flow = std::make_shared<FakeControlFlow>();
  flow->name_ = "f";
  const std::vector<PassStep> kinds{transformation("t"), analysis("a", "orvela::a"),
                                    meta_analysis("m", "orvela::m"), flow,
                                    composite("c", "orvela::c")};
  // Indent 1 puts one space before each line. Lines are joined by line breaks with none after the
  // last one.
  EXPECT_EQ(describe_steps(kinds, 1).value(), " ⚙️ t\n 🔎 a\n 🔭 m\n 🔀 f\n 🧩 c");

  const auto outer =
      pipeline("outer", {transformation("t"), pipeline("inner", {analysis("a", "x")})});
  // Steps sit two columns deeper than their pipeline's header: the outer steps at 2, the inner
  // pipeline's steps at 4.
  EXPECT_EQ(describe_pipeline(*outer, 0).value(), "🛢️ outer  \n  ⚙️ t\n  🛢️ inner  \n    🔎 a");
  // An empty nested pipeline still ends its header with a line break.
  const std::vector<PassStep> manager{pipeline("e", {}), analysis("a", "x")};
  // The empty pipeline's own line break plus the joining line break give a blank line.
  EXPECT_EQ(describe_steps(manager, 0).value(), "🛢️ e  \n\n🔎 a");
  // describe() puts "PassManager" and a line break before the step text; with no steps only that
  // header remains.
  EXPECT_EQ(PassManager{manager}.describe().value(), "PassManager\n🛢️ e  \n\n🔎 a");
  EXPECT_EQ(PassManager{}.describe().value(), "PassManager\n");
}

TEST(StepTextTest, DisplayWidths) {
  const std::pair<std::string_view, size_t> cases[] = {
      {"", 0},
      {"abc", 3},
      {"⚙️", 2},
      {"🔎", 2},
      {"🔭", 2},
      {"🔀", 2},
      {"🧩", 2},
      {"🛢️", 2},
      {"❔", 2},
      {"❌", 2},
      {"✔", 1},
      {"└ ✔", 3},
      {"─┐├", 3},
      {"e\u0301", 1},
      {"日本", 4},
      {"a\u200Bb", 2},
      {"⚙️ t", 4},
      // ASCII: controls take no column; "#", "*" and digits widen before U+FE0F.
      {"a\tb", 2},
      {"#\uFE0F", 2},
      {"7\uFE0F", 2},
      {"a\uFE0F", 1},
  };
  // Emoji with or without U+FE0F count 2, CJK characters 2 each, and a combining accent or
  // zero-width space adds nothing.
  for (const auto& [text, width] : cases) EXPECT_EQ(display_width(text), width) << text;
}

TEST(StepTextTest, CollectorsTakeWhatStepsDeclare) {
  auto flow = std::make_shared<FakeControlFlow>();
  flow->name_ = "f";
  flow->requires_ = {"orvela::r"};
  flow->provides_ = {"orvela::p2", "orvela::p1"};
  flow->invalidates_ = {"orvela::i"};
  const std::vector<PassStep> steps{
      analysis("s1", "orvela::specs", {"orvela::specs"}),
      transformation("t", {"orvela::specs"}, {"orvela::specs"}),
      meta_analysis("m", "orvela::meta"),
      pipeline("p", {analysis("mb", "orvela::max-bias", {"orvela::max-bias"}), flow}),
      composite("c", "orvela::c", {"orvela::cr"}, {"orvela::ci"}),
  };
  KeySet required, provided, invalidated;
  // Collectors reach into pipelines and into the control flow's declared keys, and the sets merge
  // duplicates such as orvela::specs.
  ASSERT_TRUE(collect_step_requires(steps, required));
  ASSERT_TRUE(collect_step_provides(steps, provided));
  ASSERT_TRUE(collect_step_invalidates(steps, invalidated));
  // string_set_to_vec yields the keys sorted, whatever order the flow declared them in.
  EXPECT_EQ(string_set_to_vec(required),
            (Ids{"orvela::cr", "orvela::max-bias", "orvela::r", "orvela::specs"}));
  EXPECT_EQ(string_set_to_vec(provided), (Ids{"orvela::c", "orvela::max-bias", "orvela::meta",
                                              "orvela::p1", "orvela::p2", "orvela::specs"}));
  EXPECT_EQ(string_set_to_vec(invalidated), (Ids{"orvela::ci", "orvela::i", "orvela::specs"}));
  // Byte order: upper case before lower case.
  KeySet bytes{"b", "B", "a"};
  EXPECT_EQ(string_set_to_vec(bytes), (Ids{"B", "a", "b"}));
}

TEST(StepTextTest, TextsPastTheLimitFail) {
  // 2^40 lines: refused once the writing passes the limit.
  PassStep shared = analysis("a", "orvela::a");
  // 40 doubling levels give 2^40 analysis lines from one shared step, so writing must stop once
  // the size passes the limit.
  for (int i = 0; i < 40; ++i) shared = pipeline("p", {shared, shared});
  // 67108864 is 2^26 bytes.
  const std::string message =
      "formatting failed: the step text takes more than 67108864 bytes to write";
  EXPECT_EQ(describe_steps(std::vector<PassStep>{shared}, 0).error().display(), message);
  // The manager reports the same failure, with no "PassManager" header left in front.
  EXPECT_EQ(PassManager{{shared}}.describe().error().display(), message);
  // Trees holding one tree in both branches double at every level.
  PassStep tree = analysis("a", "orvela::a");
  // 30 levels of if-else, each holding the tree in both branches, reach 2^30 leaves.
  for (int i = 0; i < 30; ++i) tree = if_else({tree}, {tree});
  EXPECT_EQ(describe_steps(std::vector<PassStep>{tree}, 0).error().display(), message);
}

TEST(StepTextTest, ListsNestedPastTheLimitFail) {
  // Built without the checks the Python layer makes; the text goes no deeper than the limit.
  PassStep step = transformation("t");
  // 300 pipeline levels; the error arises at the 100-level limit.
  for (int i = 0; i < 300; ++i) step = pipeline("p", {step});
  EXPECT_EQ(describe_steps(std::vector<PassStep>{step}, 0).error().display(),
            "transformation error: pass steps nest deeper than 100 levels");
  PassStep tree = transformation("t");
  // Nesting through an if-else branch counts toward the same limit as pipelines.
  for (int i = 0; i < 300; ++i) tree = if_else({}, {tree});
  EXPECT_EQ(describe_steps(std::vector<PassStep>{tree}, 0).error().display(),
            "transformation error: pass steps nest deeper than 100 levels");
  KeySet available;
  // Validation refuses the same deep list, with the NestingTooDeep kind.
  EXPECT_EQ(PassManager::validate(std::vector<PassStep>{step}, available).error().kind(),
            TranspileError::Kind::NestingTooDeep);
}

}  // namespace
}  // namespace ov
