// Tests of model evaluation on shared handles: results, one-row copies, violated constraints,
// and that evaluation never waits for a solution while it holds the model.
#include "core/model/shared_evaluation.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace ov {
namespace {

// The model minimises 2y under c: x ≤ 0. The solution has two rows, x = {0, 1} and y = {0.5, 1.5},
// with counts {3, 4}.
class SharedEvaluationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    x_ = Environment::add_variable(env_, "x", Vtype::Binary, std::nullopt)->idx();
    y_ = Environment::add_variable(env_, "y", Vtype::Real, std::nullopt)->idx();
    Model m = Model::create(std::nullopt, Sense::Min, env_);
    m.objective.linear.add_term(y_, 2.0);
    Expression lhs(env_);
    lhs.linear.add_term(x_, 1.0);
    EXPECT_TRUE(m.constraints.add(*Constraint::create(std::move(lhs), Comparator::Le, 0.0, "c")));
    model_ = ModelHandle::make(std::move(m));
    Solution s;
    EXPECT_TRUE(s.add_binary_column("x", std::vector<double>{0, 1}, {}));
    s.add_real_column("y", std::vector<double>{0.5, 1.5});
    s.counts = {3, 4};
    solution_ = SolutionHandle::make(std::move(s));
  }
  EnvHandle env_ = Environment::create();
  uint32_t x_ = 0, y_ = 0;
  // Placeholders that SetUp replaces before every test.
  ModelHandle model_ = ModelHandle::make(Model::create(std::nullopt, Sense::Min, env_));
  SolutionHandle solution_ = SolutionHandle::make();
};

TEST_F(SharedEvaluationTest, EvaluatesWithoutChangingTheSolution) {
  const Solution out = *evaluate_shared(model_, solution_, std::nullopt);
  // 2·0.5 = 1 and 2·1.5 = 3. c holds on row 0 (0 ≤ 0) and fails on row 1 (1 ≤ 0).
  EXPECT_EQ(*out.obj_values, (std::vector<double>{1.0, 3.0}));
  EXPECT_EQ(out.constraints.at("c"), (FlagList{1, 0}));
  // The results go into a new Solution; the shared one keeps no objective values.
  EXPECT_FALSE(solution_.read()->obj_values.has_value());
  EXPECT_EQ(evaluate_shared(model_, solution_, 1.0).error().kind(), ErrorKind::InvalidTolerance);
}

TEST_F(SharedEvaluationTest, OneRowAndViolatedConstraints) {
  const Solution one = *evaluate_sample_shared(model_, solution_, 1, std::nullopt);
  // Row 1 carries its own count, 4, and its objective value, 2·1.5.
  EXPECT_EQ(one.counts, std::vector<uint64_t>{4});
  EXPECT_EQ(*one.obj_values, std::vector<double>{3.0});
  // With two rows, index 2 is already out of range.
  EXPECT_EQ(evaluate_sample_shared(model_, solution_, 2, std::nullopt).error().kind(),
            ErrorKind::IndexOutOfBounds);

  // Row 0 satisfies c, so nothing is reported; row 1 violates it.
  EXPECT_EQ(violated_constraints_shared(model_, solution_, 0, std::nullopt)->size(), 0u);
  const ConstraintCollection violated =
      *violated_constraints_shared(model_, solution_, 1, std::nullopt);
  ASSERT_EQ(violated.size(), 1u);
  EXPECT_EQ(violated.data.begin()->first, "c");
  EXPECT_EQ(violated_constraints_shared(model_, solution_, 1, -0.5).error().kind(),
            ErrorKind::InvalidTolerance);
  // A view past the columns' end is an error, not a read past them.
  EXPECT_EQ(violated_constraints_shared(model_, solution_, 5, std::nullopt).error().kind(),
            ErrorKind::IndexOutOfBounds);
}

TEST_F(SharedEvaluationTest, RowSolutionCopiesEveryListAtTheRow) {
  Solution s = *solution_.read();
  s.raw_energies = std::vector<double>{1, 2};
  s.feasible = FlagList{0, 1};
  // A list per column, read at the row like the others: row 1 gives {0}.
  s.variable_bounds["x"] = {1, 0};
  const Solution one = *row_solution(s, 1);
  EXPECT_EQ(one.samples.at("y"), SampleColumn(ColumnKind::Real, {1.5}));
  EXPECT_EQ(*one.raw_energies, std::vector<double>{2});
  EXPECT_EQ(*one.feasible, FlagList{1});
  EXPECT_EQ(one.variable_bounds.at("x"), FlagList{0});
  // raw_energies shrinks to length 1, so row 1 no longer exists in it, and the error names that
  // list.
  s.raw_energies->pop_back();
  EXPECT_EQ(row_solution(s, 1).error().display(),
            "index out of bounds: 1, raw_energies length is 1");
}

// While another thread holds the model, an evaluation waits for it without holding the
// solution: a writer of the solution gets through.
TEST_F(SharedEvaluationTest, WaitsForTheModelWithoutHoldingTheSolution) {
  // The write guard is held in an optional so the test can release it on demand with reset.
  std::optional<WriteGuard<Model>> held(model_.write());
  auto evaluation = std::async(std::launch::async,
                               [&] { return evaluate_shared(model_, solution_, std::nullopt); });
  // The pause gives the evaluation time to start waiting on the model; it does not guarantee it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto writer = std::async(std::launch::async, [&] { solution_.write()->sense = Sense::Max; });
  // The writer needs the solution while the model is still held. If the evaluation held the
  // solution while it waited, the writer would time out here.
  const bool writer_done = writer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // The model is released before anything is checked, so the evaluation can finish and get() below
  // does not block forever.
  held.reset();
  EXPECT_TRUE(writer_done);
  EXPECT_TRUE(evaluation.get().has_value());
  // get rethrows anything the writer threw.
  writer.get();
}

}  // namespace
}  // namespace ov
