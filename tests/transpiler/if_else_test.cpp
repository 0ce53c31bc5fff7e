// The if-else pass: id lists, default names, the chosen plan and the tree text.
#include "transpiler/if_else.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include "fake_passes.hpp"

namespace ov {
namespace {

using namespace testing;

std::shared_ptr<const IfElseCondition> constant(Result<bool> value) {
  return std::make_shared<const IfElseCondition>(
      [value](const Model&, const PassContext&) { return value; });
}

TEST(IfElseTest, IdListsAreUnionsOfBothBranches) {
  const auto specs = analysis("specs", "orvela::specs");
  const auto change_sense = transformation("change-sense", {}, {"orvela::specs"});
  const IfElseControlFlowPass pass(constant(true), {specs},
                                   {change_sense, analysis("b", "orvela::b", {"orvela::x"})}, "ie");
  EXPECT_EQ(Ids(pass.required().begin(), pass.required().end()), (Ids{"orvela::x"}));
  EXPECT_EQ(Ids(pass.provides().begin(), pass.provides().end()),
            (Ids{"orvela::b", "orvela::specs"}));
  EXPECT_EQ(Ids(pass.invalidates().begin(), pass.invalidates().end()), (Ids{"orvela::specs"}));
  EXPECT_EQ(pass.branches().size(), 2u);
}

TEST(IfElseTest, DefaultNames) {
  const std::string a = IfElseControlFlowPass::default_name();
  const std::string b = IfElseControlFlowPass::default_name();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 18u);
  EXPECT_EQ(a.substr(0, 8), "if-else-");
  for (const char c : a.substr(8)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << a;
  const IfElseControlFlowPass unnamed(constant(true), {}, {});
  EXPECT_EQ(unnamed.name().substr(0, 8), "if-else-");
}

TEST(IfElseTest, RunChoosesABranch) {
  const auto t = transformation("t");
  const auto a = analysis("a", "orvela::a");
  const Model model = Model::with_new_environment(std::nullopt);
  const PassContext context;
  for (const bool holds : {true, false}) {
    const IfElseControlFlowPass pass(constant(holds), {t}, {a}, "ie");
    auto plan = pass.run(model, context);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->name, holds ? "ie-then" : "ie-else");
    ASSERT_EQ(plan->steps.size(), 1u);
    // The plan holds the branch's passes themselves.
    const void* chosen =
        holds ? static_cast<const void*>(t.get()) : static_cast<const void*>(a.get());
    const void* held =
        holds ? static_cast<const void*>(std::get<TransformationPassPtr>(plan->steps[0].pass).get())
              : static_cast<const void*>(std::get<AnalysisPassPtr>(plan->steps[0].pass).get());
    EXPECT_EQ(held, chosen);
  }
  const IfElseControlFlowPass failing(constant(fail(Error::internal("no"))), {t}, {a}, "ie");
  auto plan = failing.run(model, context);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().display(), "external: internal Orvela error: 'no'");
}

TEST(IfElseTest, TreeText) {
  const auto specs = analysis("specs", "orvela::specs");
  const auto change_sense = transformation("change-sense");
  const auto describe = [](std::vector<PassStep> then, std::vector<PassStep> otherwise,
                           std::string name = "ie") {
    return IfElseControlFlowPass(constant(true), std::move(then), std::move(otherwise), name)
        .describe();
  };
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
  EXPECT_EQ(describe({specs}, {}, "a-name-far-longer-than-the-column"),
            "❔ a-name-far-longer-than-the-column ┐\n"
            "   └ ✔           ❌      \n"
            "        └ 🔎 specs     ");
}

}  // namespace
}  // namespace ov
