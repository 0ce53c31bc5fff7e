// The backward walk: last entry first, nested records, objective values, the registry's lock.
#include <gtest/gtest.h>

#include "transpiler/registry.hpp"

namespace ov {
namespace {

// Registers "test::{name}" to append the name to the solution's counts trail.
void register_marker(const std::string& name, std::vector<std::string>& trail) {
  BackwardRegistry::instance().add(
      "test::" + name, [&trail, name](const ErasedArtifact& a, Solution s) {
        trail.push_back(name + (a.type_tag.empty() ? "" : ":" + a.type_tag));
        return PassResult<Solution>(std::move(s));
      });
}

PassEntry undo(const std::string& name) {
  return PassEntry::transform("test::" + name, name, ErasedArtifact{});
}

TEST(BackwardTest, UndoesEntriesLastFirstThroughNesting) {
  std::vector<std::string> trail;
  for (const char* name : {"a", "b", "c", "d"}) register_marker(name, trail);
  const TransformationRecord record{{
      undo("a"),
      PassEntry::pipeline(
          "p", TransformationRecord{{undo("b"), PassEntry::analysis("skipped"), undo("c")}}),
      PassEntry::control_flow("f", "f-then", TransformationRecord{{PassEntry::meta_analysis("m")}}),
      PassEntry::composite("test::d", "d", ErasedArtifact{"tag", {}}),
  }};
  Solution solution;
  solution.obj_values = std::vector<double>{5, -1};
  solution.raw_energies = std::vector<double>{9};
  auto back = record.backward(std::move(solution));
  ASSERT_TRUE(back);
  EXPECT_EQ(trail, (std::vector<std::string>{"d:tag", "c", "b", "a"}));
  // The rewritten model's objective values become the raw energies.
  EXPECT_FALSE(back->obj_values);
  EXPECT_EQ(back->raw_energies, (std::vector<double>{5, -1}));

  // Analyses only: nothing but the energies move.
  Solution plain;
  plain.raw_energies = std::vector<double>{1};
  auto unchanged = TransformationRecord{{PassEntry::analysis("x")}}.backward(std::move(plain));
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->raw_energies, (std::vector<double>{1}));
}

TEST(BackwardTest, UnregisteredIdFailsAfterLaterEntries) {
  std::vector<std::string> trail;
  register_marker("later", trail);
  const TransformationRecord record{{undo("never-registered"), undo("later")}};
  auto back = record.backward(Solution{});
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error().display(), "unregistered pass for backwards 'test::never-registered'");
  EXPECT_EQ(trail, (std::vector<std::string>{"later"}));
}

TEST(BackwardTest, MappingsRunWithoutTheRegistryLock) {
  // A mapping that uses the registry itself would deadlock if the lock were held around it.
  BackwardRegistry::instance().add("test::inner", [](const ErasedArtifact&, Solution s) {
    s.counts.push_back(1);
    return PassResult<Solution>(std::move(s));
  });
  BackwardRegistry::instance().add("test::outer", [](const ErasedArtifact&, Solution s) {
    return TransformationRecord{{PassEntry::transform("test::inner", "inner", {})}}.backward(
        std::move(s));
  });
  auto back =
      TransformationRecord{{PassEntry::transform("test::outer", "outer", {})}}.backward(Solution{});
  ASSERT_TRUE(back);
  EXPECT_EQ(back->counts, (std::vector<uint64_t>{1}));
  // A failing mapping leaves the registry usable.
  BackwardRegistry::instance().add(
      "test::failing", [](const ErasedArtifact&, Solution) -> PassResult<Solution> {
        return fail(TranspileError::external(PassError::backward("test::failing", "no")));
      });
  auto failed =
      TransformationRecord{{PassEntry::transform("test::failing", "f", {})}}.backward(Solution{});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "external: backward 'test::failing' failed: no");
  EXPECT_NE(BackwardRegistry::instance().find("test::inner"), nullptr);
}

}  // namespace
}  // namespace ov
