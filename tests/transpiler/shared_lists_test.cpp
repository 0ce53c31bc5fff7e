// Walks over step lists that stand at many places: each distinct list is read once by the walks
// that gather, validation agrees with a plain walk, and every walk stops when the hook asks.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "../base/interrupt_scope.hpp"
#include "fake_passes.hpp"
#include "transpiler/manager.hpp"
#include "transpiler/step_text.hpp"

namespace ov {
namespace {

using namespace testing;

// An analysis that counts how often its requirements are read.
struct CountedAnalysis final : AnalysisPassInterface {
  // The ids returned by required(). reads is mutable so that the const required() can count each
  // call.
  Ids requires_{"orvela::x"};
  mutable int reads = 0;

  std::string_view name() const override { return "counted"; }
  std::string_view provides() const override { return "orvela::counted"; }
  // Each call counts one read; the tests bound these counts to show that shared lists are not
  // walked once per place.
  std::span<const std::string> required() const override {
    ++reads;
    return requires_;
  }
  // Does nothing. Only the declared keys matter to these walks.
  PassStatus run(const Model&, const PassContext&, PassContext&) const override { return {}; }
};

// Pipelines each holding the one before twice: 2^depth places for `step`.
PassStep doubled(PassStep step, size_t depth) {
  // Each level holds the previous step twice, so depth 2 gives p1{p0{s,s},p0{s,s}} with four
  // places for s; depth 60 gives 2^60, which a walk per place could never finish.
  for (size_t i = 0; i < depth; ++i) step = pipeline("p" + std::to_string(i), {step, step});
  return step;
}

// Returns "ok" on success, otherwise the display of the failure converted into a core error.
std::string validation_text(const std::vector<PassStep>& steps, KeySet& available) {
  auto checked = PassManager::validate(steps, available);
  return checked ? "ok" : std::move(checked).error().into_error().display();
}

TEST(SharedListsTest, GatheringWalksReadEachListOnce) {
  const auto counted = std::make_shared<CountedAnalysis>();
  // The inner list stands at 2^60 places, yet it is one list object.
  const PassStep shared = doubled(pipeline("inner", {counted}), 60);
  const std::vector<PassStep> steps{shared};

  KeySet required, provided, invalidated;
  ASSERT_TRUE(collect_step_requires(steps, required));
  ASSERT_TRUE(collect_step_provides(steps, provided));
  ASSERT_TRUE(collect_step_invalidates(steps, invalidated));
  EXPECT_EQ(string_set_to_vec(required), Ids{"orvela::x"});
  EXPECT_EQ(string_set_to_vec(provided), Ids{"orvela::counted"});
  EXPECT_TRUE(invalidated.empty());
  // Across all three collectors required() was read once, so the requires walk visited the shared
  // list a single time.
  EXPECT_EQ(counted->reads, 1);

  counted->reads = 0;
  // Both branches hold the same list; asking for the branches' requirements may read it at most
  // twice.
  const auto branches = if_else({shared}, {shared});
  EXPECT_EQ(Ids(branches->required().begin(), branches->required().end()), Ids{"orvela::x"});
  EXPECT_LE(counted->reads, 2);

  // Validation: once to learn what the shared list needs, and along one path down to the
  // failing step for its error.
  counted->reads = 0;
  KeySet available;
  // The double prefix comes from converting the unsatisfied requirement into a core error and then
  // wrapping it as external.
  EXPECT_EQ(validation_text(steps, available),
            "transformation error: transformation error: pass 'counted' requires 'orvela::x' to "
            "be satisfied first");
  // A failed validation leaves the available set as it was.
  EXPECT_TRUE(available.empty());
  EXPECT_LE(counted->reads, 2);
  counted->reads = 0;
  // The first analysis provides orvela::x, so both the branches and the shared list validate;
  // afterwards x and counted are available.
  const std::vector<PassStep> provided_first{analysis("x", "orvela::x"), branches, shared};
  EXPECT_EQ(validation_text(provided_first, available), "ok");
  EXPECT_EQ(string_set_to_vec(available), (Ids{"orvela::counted", "orvela::x"}));
  EXPECT_LE(counted->reads, 2);
}

// The manager's validation as its rules read, walking every place of every list.
PassStatus plain_validate(std::span<const PassStep> steps, KeySet& available) {
  // Fails on the first required id not yet available, wrapped as external around the converted
  // core error, in the same form the manager produces.
  const auto check = [&](std::string_view pass, std::span<const std::string> ids) -> PassStatus {
    for (const auto& id : ids) {
      if (!available.contains(id)) {
        return fail(TranspileError::external(
            TranspileError::unsatisfied_requirement(std::string(pass), id).into_error()));
      }
    }
    return {};
  };
  for (const PassStep& step : steps) {
    PassStatus ok = std::visit(
        [&](const auto& pass) -> PassStatus {
          using P = std::decay_t<decltype(pass)>;
          if constexpr (std::is_same_v<P, PassPipelinePtr>) {
            // A pipeline is walked in place, on the same available set, with no copy.
            return plain_validate(pass->steps, available);
          } else if constexpr (std::is_same_v<P, MetaAnalysisPassPtr>) {
            // A meta-analysis is not checked against any requirement; it only adds its key.
            available.emplace(pass->provides());
            return {};
          } else if constexpr (std::is_same_v<P, ControlFlowPassPtr>) {
            const auto branches = pass->branches();
            // A control flow with no branches acts like a single pass. Ids are erased before the
            // provided ones are inserted, so a key that is both invalidated and provided ends up
            // available.
            if (branches.empty()) {
              OV_TRY(check(pass->name(), pass->required()));
              for (const auto& id : pass->invalidates()) available.erase(id);
              available.insert(pass->provides().begin(), pass->provides().end());
              return {};
            }
            // Each branch is validated on its own copy, and only keys left in every branch
            // survive. For example, {a,b} and {b,c} give {b}. A branch failure is wrapped once
            // more as external.
            std::optional<KeySet> kept;
            for (const auto branch : branches) {
              KeySet copy = available;
              if (auto checked = plain_validate(branch, copy); !checked) {
                return fail(TranspileError::external(std::move(checked).error().into_error()));
              }
              if (!kept) {
                kept = std::move(copy);
              } else {
                std::erase_if(*kept, [&](const std::string& id) { return !copy.contains(id); });
              }
            }
            available = std::move(*kept);
            return {};
          } else {
            // Requirements are checked before the pass's own effects. Analyses never invalidate,
            // transformations never provide, and composites do both.
            OV_TRY(check(pass->name(), pass->required()));
            if constexpr (!std::is_same_v<P, AnalysisPassPtr>) {
              for (const auto& id : pass->invalidates()) available.erase(id);
            }
            if constexpr (!std::is_same_v<P, TransformationPassPtr>) {
              available.emplace(pass->provides());
            }
            return {};
          }
        },
        step.pass);
    // Stops at the first failure; keys already changed by earlier steps are kept in `available`.
    if (!ok) return ok;
  }
  return {};
}

// Random lists over four ids, each built from the ones before, so that lists are shared.
class ListMaker {
 public:
  // A fixed seed makes each test run build the same lists.
  explicit ListMaker(uint32_t seed) : random_(seed) {}

  // A list of 0 to 4 steps, kept in made_ so that later lists can contain it and thereby share it.
  std::vector<PassStep> next() {
    std::vector<PassStep> steps;
    const size_t size = pick(5);
    for (size_t i = 0; i < size; ++i) steps.push_back(step());
    made_.push_back(steps);
    return steps;
  }

 private:
  // Uniform in [0, n-1]. n must be non-zero; made_.size() is only passed once made_ has an entry.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
  std::string id() { return std::string("orvela::") + "abcd"[pick(4)]; }
  Ids ids() {
    Ids out;
    // 0 to 2 ids, possibly repeated.
    for (size_t n = pick(3); n > 0; --n) out.push_back(id());
    return out;
  }
  const std::vector<PassStep>& earlier() { return made_[pick(made_.size())]; }

  PassStep step() {
    // The pipeline and if-else kinds (5 and 6) reuse an earlier list, so they are offered only
    // once one exists.
    const size_t kinds = made_.empty() ? 5 : 7;
    switch (pick(kinds)) {
      case 0:
        return transformation("t", ids(), ids());
      case 1:
        return analysis("a", id(), ids());
      case 2:
        return meta_analysis("m", id());
      case 3:
        return composite("c", id(), ids(), ids());
      case 4: {
        // A control flow with no branches, so plain_validate treats it as a single pass.
        auto flow = std::make_shared<FakeControlFlow>();
        flow->name_ = "f";
        flow->requires_ = ids();
        flow->provides_ = ids();
        flow->invalidates_ = ids();
        return flow;
      }
      case 5:
        return pipeline("p", earlier());
      default:
        return if_else(earlier(), earlier());
    }
  }

  std::mt19937 random_;
  std::vector<std::vector<PassStep>> made_;
};

TEST(SharedListsTest, ValidationAgreesWithAPlainWalk) {
  ListMaker maker(20240611);
  const KeySet starts[] = {
      {}, {"orvela::a", "orvela::c"}, {"orvela::a", "orvela::b", "orvela::c", "orvela::d"}};
  int failures = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::vector<PassStep> steps = maker.next();
    for (const KeySet& start : starts) {
      // Each walk gets its own copy of the same start set.
      KeySet plain = start, memoised = start;
      auto expected = plain_validate(steps, plain);
      auto got = PassManager::validate(steps, memoised);
      ASSERT_EQ(got.has_value(), expected.has_value()) << "round " << round;
      if (!expected) {
        ++failures;
        EXPECT_EQ(std::move(got).error().into_error().display(),
                  std::move(expected).error().into_error().display());
        // On failure the manager must leave its set equal to the start, even where the plain walk
        // has changed its own.
        EXPECT_EQ(memoised, start);
      } else {
        EXPECT_EQ(memoised, plain) << "round " << round;
      }
    }
  }
  // Both outcomes are well represented.
  EXPECT_GT(failures, 1000);
  EXPECT_LT(failures, 8000);
}

TEST(SharedListsTest, EveryWalkStopsWhenTheHookAsks) {
  // Enough steps for a poll, in a list that stands at two places.
  std::vector<PassStep> many;
  // Each of the 5000 analyses requires orvela::x, which the start set has, and provides orvela::a.
  for (int i = 0; i < 5000; ++i) many.push_back(analysis("a", "orvela::a", {"orvela::x"}));
  const std::vector<PassStep> steps{pipeline("wide", many), pipeline("wide", many)};
  // An if-else whose else branch is empty, used for the if-else text walk.
  const auto branches = if_else(steps, {});
  const KeySet start{"orvela::x"};
  KeySet keys = start;
  // Each walk returns the error from its result, so every walk must fail under the hook.
  const std::pair<std::string_view, std::function<Error()>> walks[] = {
      {"requires", [&] { return collect_step_requires(steps, keys).error(); }},
      {"provides", [&] { return collect_step_provides(steps, keys).error(); }},
      {"invalidates", [&] { return collect_step_invalidates(steps, keys).error(); }},
      {"validate", [&] { return PassManager::validate(steps, keys).error().into_error(); }},
      {"if-else", [&] { return IfElseControlFlowPass::make(nullptr, steps, {}).error(); }},
      {"steps text", [&] { return describe_steps(steps, 0).error(); }},
      {"if-else text", [&] { return describe_control_flow(*branches).error(); }},
  };
  for (const auto& [name, walk] : walks) {
    // A fresh hook for each walk, so every walk meets its own interruption.
    InterruptAfter stop(1);
    EXPECT_EQ(walk().kind(), ErrorKind::Interrupted) << name;
    // An interrupted walk leaves no partial insertions; provides and validate would otherwise have
    // added orvela::a.
    EXPECT_EQ(keys, start) << name;
  }
}

}  // namespace
}  // namespace ov
