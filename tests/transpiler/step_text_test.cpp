// Step-list texts, display widths and the key collectors.
#include "transpiler/step_text.hpp"

#include <gtest/gtest.h>

#include "fake_passes.hpp"
#include "transpiler/manager.hpp"

namespace ov {
namespace {

using namespace testing;

TEST(StepTextTest, DescribesEveryKindAndNestedPipelines) {
  EXPECT_EQ(describe_steps({}, 4), "");
  EXPECT_EQ(describe_pipeline(*pipeline("p", {}), 0), "🛢️ p  \n");

  auto flow = std::make_shared<FakeControlFlow>();
  flow->name_ = "f";
  const std::vector<PassStep> kinds{transformation("t"), analysis("a", "orvela::a"),
                                    meta_analysis("m", "orvela::m"), flow,
                                    composite("c", "orvela::c")};
  EXPECT_EQ(describe_steps(kinds, 1), " ⚙️ t\n 🔎 a\n 🔭 m\n 🔀 f\n 🧩 c");

  const auto outer =
      pipeline("outer", {transformation("t"), pipeline("inner", {analysis("a", "x")})});
  EXPECT_EQ(describe_pipeline(*outer, 0), "🛢️ outer  \n  ⚙️ t\n  🛢️ inner  \n    🔎 a");
  // An empty nested pipeline still ends its header with a line break.
  const std::vector<PassStep> manager{pipeline("e", {}), analysis("a", "x")};
  EXPECT_EQ(describe_steps(manager, 0), "🛢️ e  \n\n🔎 a");
  EXPECT_EQ(PassManager{manager}.describe(), "PassManager\n🛢️ e  \n\n🔎 a");
  EXPECT_EQ(PassManager{}.describe(), "PassManager\n");
}

TEST(StepTextTest, DisplayWidths) {
  const std::pair<std::string_view, size_t> cases[] = {
      {"", 0},    {"abc", 3},     {"⚙️", 2},    {"🔎", 2},       {"🔭", 2},  {"🔀", 2},
      {"🧩", 2},  {"🛢️", 2},       {"❔", 2},   {"❌", 2},       {"✔", 1},   {"└ ✔", 3},
      {"─┐├", 3}, {"e\u0301", 1}, {"日本", 4}, {"a\u200Bb", 2}, {"⚙️ t", 4},
  };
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
  collect_step_requires(steps, required);
  collect_step_provides(steps, provided);
  collect_step_invalidates(steps, invalidated);
  EXPECT_EQ(string_set_to_vec(required),
            (Ids{"orvela::cr", "orvela::max-bias", "orvela::r", "orvela::specs"}));
  EXPECT_EQ(string_set_to_vec(provided), (Ids{"orvela::c", "orvela::max-bias", "orvela::meta",
                                              "orvela::p1", "orvela::p2", "orvela::specs"}));
  EXPECT_EQ(string_set_to_vec(invalidated), (Ids{"orvela::ci", "orvela::i", "orvela::specs"}));
  // Byte order: upper case before lower case.
  KeySet bytes{"b", "B", "a"};
  EXPECT_EQ(string_set_to_vec(bytes), (Ids{"B", "a", "b"}));
}

}  // namespace
}  // namespace ov
