// The if-else pass: id lists, default names, the chosen plan and the tree text.
#include "transpiler/if_else.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "fake_passes.hpp"
#include "transpiler/nesting.hpp"
#include "transpiler/step_text.hpp"

namespace ov {
namespace {

using namespace testing;

// The then-branch provides orvela::specs. The otherwise-branch invalidates it, provides orvela::b
// and requires orvela::x. Each list comes out with every id once, with orvela::b listed ahead of
// orvela::specs.
TEST(IfElseTest, IdListsAreUnionsOfBothBranches) {
  const auto specs = analysis("specs", "orvela::specs");
  const auto change_sense = transformation("change-sense", {}, {"orvela::specs"});
  const auto pass =
      if_else({specs}, {change_sense, analysis("b", "orvela::b", {"orvela::x"})}, "ie");
  EXPECT_EQ(Ids(pass->required().begin(), pass->required().end()), (Ids{"orvela::x"}));
  EXPECT_EQ(Ids(pass->provides().begin(), pass->provides().end()),
            (Ids{"orvela::b", "orvela::specs"}));
  EXPECT_EQ(Ids(pass->invalidates().begin(), pass->invalidates().end()), (Ids{"orvela::specs"}));
  // One span per branch, then before otherwise.
  EXPECT_EQ(pass->branches().size(), 2u);
}

// A default name is "if-else-" (8 bytes) followed by 10 alphanumeric characters, 18 in all. Two
// calls give different names.
TEST(IfElseTest, DefaultNames) {
  const std::string a = IfElseControlFlowPass::default_name();
  const std::string b = IfElseControlFlowPass::default_name();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 18u);
  EXPECT_EQ(a.substr(0, 8), "if-else-");
  // The cast to unsigned char keeps `std::isalnum` defined for bytes above 127.
  for (const char c : a.substr(8)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << a;
  auto condition = std::make_shared<const IfElseCondition>(
      [](const Model&, const PassContext&) -> Result<bool> { return true; });
  // Empty branches and no name are both accepted, and the pass then takes a default name.
  const auto unnamed = IfElseControlFlowPass::make(condition, {}, {});
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->name().substr(0, 8), "if-else-");
}

// The plan is named after the pass plus "-then" or "-else" and holds exactly the one step of the
// chosen branch.
TEST(IfElseTest, RunChoosesABranch) {
  const auto t = transformation("t");
  const auto a = analysis("a", "orvela::a");
  const Model model = Model::with_new_environment(std::nullopt);
  const PassContext context;
  for (const bool holds : {true, false}) {
    const auto pass = if_else({t}, {a}, "ie", holds);
    auto plan = pass->run(model, context);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->name, holds ? "ie-then" : "ie-else");
    ASSERT_EQ(plan->steps.size(), 1u);
    // The plan holds the branch's passes themselves.
    const void* chosen =
        holds ? static_cast<const void*>(t.get()) : static_cast<const void*>(a.get());
    // Both pointers are compared as `const void*` because the two passes have different types.
    // `std::get` throws if the step holds the other kind.
    const void* held =
        holds ? static_cast<const void*>(std::get<TransformationPassPtr>(plan->steps[0].pass).get())
              : static_cast<const void*>(std::get<AnalysisPassPtr>(plan->steps[0].pass).get());
    EXPECT_EQ(held, chosen);
  }
  // The condition itself fails, and `run` passes its error back with an "external: " prefix.
  const auto failing = if_else({t}, {a}, "ie", fail(Error::internal("no")));
  auto plan = failing->run(model, context);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().display(), "external: internal Orvela error: 'no'");
}

TEST(IfElseTest, TreeText) {
  const auto specs = analysis("specs", "orvela::specs");
  const auto change_sense = transformation("change-sense");
  const auto describe = [](std::vector<PassStep> then, std::vector<PassStep> otherwise,
                           std::string name = "ie") {
    return describe_control_flow(*if_else(std::move(then), std::move(otherwise), name)).value();
  };
  // With both branches empty, the tree is a single line.
  EXPECT_EQ(describe({}, {}), "❔ ie (empty)");
  // W = 10 bytes ("🔎 specs"), padded to 10 columns.
  EXPECT_EQ(describe({specs}, {change_sense}),
            "❔ ie ──────────────┐\n"
            "   └ ✔           ❌      \n"
            "        └ 🔎 specs    └ ⚙️ change-sense");
  // The shorter left column gets blank lines; padded, they are not empty and get connectors.
  EXPECT_EQ(describe({transformation("t")}, {specs, specs, specs}),
            "❔ ie ────────────┐\n"
            "   └ ✔         ❌    \n"
            "        ├ ⚙️ t      ├ 🔎 specs\n"
            "        ├           ├ 🔎 specs\n"
            "        └           └ 🔎 specs");
  // A nested pipeline's lines go into the column as they are.
  EXPECT_EQ(describe({pipeline("p", {specs})}, {}),
            "❔ ie ────────────────┐\n"
            "   └ ✔             ❌        \n"
            "        ├ 🛢️ p           \n"
            "        └   🔎 specs     ");
  // Negative run lengths are zero: an empty then-branch, a name longer than the column.
  EXPECT_EQ(describe({}, {change_sense}),
            "❔ ie ────┐\n"
            "   └ ✔     ❌\n"
            "           └ ⚙️ change-sense");
  // The name is wider than the header's dash run, so the run shrinks to nothing and only a space
  // separates the name from ┐.
  EXPECT_EQ(describe({specs}, {}, "a-name-far-longer-than-the-column"),
            "❔ a-name-far-longer-than-the-column ┐\n"
            "   └ ✔           ❌      \n"
            "        └ 🔎 specs     ");
}

// Nested trees: a nested tree's lines go into a column without their trailing padding, and the
// left column's width counts them in display columns; plain lines keep counting their bytes.
TEST(IfElseTest, NestedTreeText) {
  // The first case puts the inner tree in the left column, whose width grows to fit it. The second
  // puts it in the right column, whose lines keep no trailing padding.
  const auto specs = analysis("specs", "orvela::specs");
  const auto change_sense = transformation("change-sense");
  const auto inner = if_else({specs}, {change_sense}, "in");
  EXPECT_EQ(describe_control_flow(*if_else({inner, change_sense}, {specs}, "out")).value(),
            "❔ out ──────────────────────────────────────────┐\n"
            "   └ ✔                                        ❌                                   \n"
            "        ├ ❔ in ──────────────┐                    └ 🔎 specs\n"
            "        ├    └ ✔           ❌                       \n"
            "        ├         └ 🔎 specs    └ ⚙️ change-sense   \n"
            "        └ ⚙️ change-sense                           ");
  EXPECT_EQ(describe_control_flow(*if_else({specs}, {inner}, "out")).value(),
            "❔ out ─────────────┐\n"
            "   └ ✔           ❌      \n"
            "        ├ 🔎 specs    ├ ❔ in ──────────────┐\n"
            "        ├             ├    └ ✔           ❌\n"
            "        └             └         └ 🔎 specs    └ ⚙️ change-sense");
  // Inside a pipeline the tree's first line takes the pipeline's indent, its others do not.
  EXPECT_EQ(describe_control_flow(*if_else({pipeline("p", {inner})}, {}, "out")).value(),
            "❔ out ──────────────────────────────────────────┐\n"
            "   └ ✔                                        ❌                                   \n"
            "        ├ 🛢️ p                                      \n"
            "        ├   ❔ in ──────────────┐                   \n"
            "        ├    └ ✔           ❌                       \n"
            "        └         └ 🔎 specs    └ ⚙️ change-sense   ");
}

// `lines` starts at 1 because even an empty text is one line. `bytes` counts raw UTF-8 bytes,
// which is more than the display columns for the emoji.
struct TextShape {
  size_t lines = 1;
  size_t widest = 0;  // display columns
  size_t bytes = 0;
};

// The loop runs up to `end == text.size()` so that the last line, which has no newline, is
// measured too. For "ab\nc", the newline at index 2 measures "ab" and makes `lines` 2, and index 4
// measures "c", giving 4 bytes.
TextShape shape_of(std::string_view text) {
  TextShape shape;
  shape.bytes = text.size();
  size_t start = 0;
  for (size_t end = 0; end <= text.size(); ++end) {
    if (end < text.size() && text[end] != '\n') continue;
    shape.widest = std::max(shape.widest, display_width(text.substr(start, end - start)));
    if (end < text.size()) ++shape.lines;
    start = end + 1;
  }
  return shape;
}

// Each way wraps `specs` in one more if-else per step of depth. `levels` says how many nesting
// levels one wrap adds, so that the depth-limit check can stay within `kPassNestingLimit`.
TEST(IfElseTest, NestedTextsGrowWithDepthNotPastIt) {
  const auto specs = analysis("specs", "orvela::specs");
  const auto change_sense = transformation("change-sense");
  using Wrap = std::function<PassStep(PassStep, size_t)>;
  struct Way {
    std::string_view name;
    Wrap wrap;
    size_t levels;  // nesting levels each wrap opens
  };
  const Way ways[] = {
      {"then", [&](PassStep s, size_t) { return if_else({s}, {}); }, 1},
      {"otherwise", [&](PassStep s, size_t) { return if_else({}, {s}); }, 1},
      {"both sides",
       [&](PassStep s, size_t i) { return i % 2 ? if_else({s}, {specs}) : if_else({specs}, {s}); },
       1},
      {"in a pipeline",
       [&](PassStep s, size_t) {
         // This wrap nests a pipeline inside the if-else, so each wrap costs two levels, matching
         // `levels` = 2.
         return if_else({pipeline("p", {s, specs})}, {change_sense});
       },
       2},
  };
  const auto text_of = [&](const Way& way, size_t depth) {
    PassStep step = specs;
    // The index `i` lets "both sides" alternate which branch holds the deeper step.
    for (size_t i = 0; i < depth; ++i) step = way.wrap(step, i);
    auto text = describe_steps(std::vector<PassStep>{step}, 0);
    EXPECT_TRUE(text) << way.name << ": " << text.error().display();
    // `value_or("")` keeps the shape computation going after a failure that the EXPECT has already
    // reported.
    return text.value_or("");
  };
  // For each way, going from depth 20 to depth 40 may at most double the line count and the width.
  // The constants give slack for the fixed header lines.
  for (const Way& way : ways) {
    const TextShape d = shape_of(text_of(way, 20));
    const TextShape twice = shape_of(text_of(way, 40));
    // Lines and width grow linearly, so the text grows as their product at most.
    EXPECT_LE(twice.lines, 2 * d.lines + 4) << way.name;
    EXPECT_LE(twice.widest, 2 * d.widest + 40) << way.name;
    // Bytes may grow by at most lines times width, so 4× plus slack. The next check builds the
    // deepest text the limit allows and requires it to stay under 1 << 21 bytes (2 MiB).
    EXPECT_LE(twice.bytes, 4 * d.bytes + 200) << way.name;
    // The deepest nesting a manager's list may hold.
    EXPECT_LT(text_of(way, (kPassNestingLimit - 1) / way.levels).size(), size_t{1} << 21)
        << way.name;
  }
}

}  // namespace
}  // namespace ov
