// Tests of the readers' term batch under the interrupt hook: a large batch, sparse or dense,
// stopped at every poll of its sort and store, is left cleared, and then gives the sum it gives
// unstopped.
#include "translate/model/term_batch.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../base/interrupt_scope.hpp"
#include "../../core/large_inputs.hpp"
#include "model_dump.hpp"

namespace ov {
namespace {

using translate_testing::dump;

TEST(TermBatchTest, TakeStopsAtEveryPollAndThenGivesTheSameSum) {
  const EnvHandle env = Environment::create();
  const std::vector<uint32_t> x = testing::add_variables(env, 60000, Vtype::Real);
  constexpr uint32_t kTerms = 20000;
  const std::function<void(TermBatch&)> fills[] = {
      // Every third variable, scattered, twice over: too sparse for a counting pass.
      [&](TermBatch& b) {
        b.add_constant(2.5);
        for (uint32_t k = 0; k < 2 * kTerms; ++k) {
          const uint32_t a = k * 7919 % kTerms * 3, c = (k * 104729 + 5) % kTerms * 3;
          b.add_linear(x[a], k % 5 - 2.0);
          b.add_quadratic(x[a], x[c], 0.5 + k % 3);
        }
      },
      // A few hundred variables with many terms each: counting passes.
      [&](TermBatch& b) {
        for (uint32_t k = 0; k < 2 * kTerms; ++k) {
          b.add_linear(x[k * 31 % 300], 0.1 * (k % 7));
          b.add_quadratic(x[k * 17 % 200], x[k % 100], k % 3 - 1.0);
        }
      },
  };
  for (const auto& fill : fills) {
    TermBatch plain;
    fill(plain);
    InterruptPoll never = InterruptPoll::never();
    const std::string expected = dump(plain.take(env, never).value());
    TermBatch batch;
    const auto cleared = [&] {
      InterruptPoll poll;
      EXPECT_EQ(dump(batch.take(env, poll).value()), "0;; -");
    };
    const auto [sum, polls] = testing::stop_at_every_poll(
        [&] {
          fill(batch);
          InterruptPoll poll;
          return batch.take(env, poll);
        },
        cleared);
    EXPECT_EQ(dump(*sum), expected);
    EXPECT_GT(polls, 4);
  }
}

}  // namespace
}  // namespace ov
