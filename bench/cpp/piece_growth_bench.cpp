// Loops that work in polled pieces, each at three sizes, reported per item: a cost linear in the
// size keeps its figure as the size grows fourfold, a step that costs the whole container per
// piece grows it about fourfold.
//
// - a sum of n products x0 * xj in one row, the columns ascending and shuffled (each flush of the
//   gathered terms reserved the row to its new size, or merged the whole row);
// - a row of n / 128 entries added into a row of n (each entry was inserted on its own);
// - a merge of n one-sample solutions (each input reserved the joined lists to their new size);
// - a batch of n automatically named constraints into a collection whose names run past its size
//   after removals (each constraint searched the names from the size on).
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench.hpp"
#include "core/environment/environment.hpp"
#include "core/model/constraint_batch.hpp"
#include "core/ops/sum_accumulator.hpp"
#include "core/solution/merge.hpp"

namespace {

const size_t kSums[] = {size_t{1} << 19, size_t{1} << 21, size_t{1} << 23};
const size_t kRows[] = {size_t{1} << 18, size_t{1} << 20, size_t{1} << 22};
const size_t kMerges[] = {25'000, 100'000, 400'000};
const size_t kBatches[] = {5'000, 20'000, 80'000};

std::vector<uint32_t> variables(const ov::EnvHandle& env, size_t n) {
  const uint64_t shape[] = {n};
  return ov::Environment::add_variables(env, "x", shape, ",", ov::Vtype::Binary, std::nullopt,
                                        false)
      .value();
}

// The products go in as runs of 4096 pairs, as quicksum hands its blocks over, with the check
// for a flush after each.
void one_row_sum(std::string_view name, bool shuffled) {
  for (const size_t n : kSums) {
    const ov::EnvHandle env = ov::Environment::create();
    const std::vector<uint32_t> v = variables(env, n + 1);
    std::vector<ov::PairTerm> pairs(n);
    for (size_t j = 0; j < n; ++j) pairs[j] = {v[0], v[j + 1], 1.0 + static_cast<double>(j % 7)};
    if (shuffled) std::shuffle(pairs.begin(), pairs.end(), std::mt19937_64(5));
    constexpr size_t kRun = 4096;
    const double seconds = bench::time_best(1, [&] {
      ov::SumAccumulator sum(ov::ExprSource::make(ov::Expression(env)), kRun);
      for (size_t lo = 0; lo < n; lo += kRun) {
        const ov::SumItem item =
            ov::TermRun{&env, {}, std::span(pairs).subspan(lo, std::min(kRun, n - lo)), {}};
        (void)sum.add(std::span(&item, 1));
        (void)sum.flush_if_large();
      }
      (void)sum.finish();
    });
    bench::report(name, std::to_string(n) + " pairs", seconds, static_cast<double>(n));
  }
}

void one_row_sum_ascending(std::string_view name) { one_row_sum(name, false); }
void one_row_sum_shuffled(std::string_view name) { one_row_sum(name, true); }

// A row of n entries (even columns) and a row of n / 128 odd columns among its first ones added
// into it: below the size at which a whole merge is made aside, so the entries were inserted one
// by one, each shifting the row after it.
void row_into_long_row(std::string_view name) {
  for (const size_t n : kRows) {
    const ov::EnvHandle env = ov::Environment::create();
    const std::vector<uint32_t> v = variables(env, 2 * n + 2);
    ov::Expression target(env);
    ov::Expression other(env);
    ov::TwoVarTerm long_row{v[0], {}};
    for (size_t j = 0; j < n; ++j) long_row.neighborhood.terms.push_back({1.0, v[2 * j + 2]});
    target.quadratic.emplace().adj.push_back(std::move(long_row));
    ov::TwoVarTerm short_row{v[0], {}};
    for (size_t j = 0; j < n / 128; ++j)
      short_row.neighborhood.terms.push_back({0.5, v[2 * j + 3]});
    other.quadratic.emplace().adj.push_back(std::move(short_row));
    const double seconds = bench::time_best(1, [&] { (void)target.add_assign(other); });
    bench::report(name, std::to_string(n) + " entries", seconds, static_cast<double>(n));
  }
}

void merge_many(std::string_view name) {
  for (const size_t n : kMerges) {
    std::vector<ov::Solution> inputs(n);
    for (size_t k = 0; k < n; ++k) {
      inputs[k].add_real_column("x", std::vector<double>{static_cast<double>(k)});
      inputs[k].counts = {1};
      inputs[k].raw_energies = std::vector<double>{1.0};
    }
    const double seconds = bench::time_best(1, [&] {
      (void)ov::merge_solutions(std::move(inputs), std::nullopt, std::nullopt).value();
    });
    bench::report(name, std::to_string(n) + " inputs", seconds, static_cast<double>(n));
  }
}

void automatic_names(std::string_view name) {
  for (const size_t n : kBatches) {
    const ov::EnvHandle env = ov::Environment::create();
    const uint32_t x = variables(env, 1)[0];
    const auto constraint = [&] {
      ov::Expression lhs(env);
      lhs.linear.add_term(x, 1.0);
      return ov::Constraint::create(std::move(lhs), ov::Comparator::Le, 1.0, std::nullopt).value();
    };
    // c0 .. c(2n - 1), the first half removed: n names stored above the size.
    ov::ConstraintCollection target;
    for (size_t k = 0; k < 2 * n; ++k) (void)target.add(constraint()).value();
    for (size_t k = 0; k < n; ++k) (void)target.remove("c" + std::to_string(k));
    ov::ConstraintBatch batch;
    for (size_t k = 0; k < n; ++k) batch.items.emplace_back(constraint(), std::nullopt);
    const double seconds =
        bench::time_best(1, [&] { (void)ov::add_batch(target, &env, std::move(batch)).value(); });
    bench::report(name, std::to_string(n) + " constraints", seconds, static_cast<double>(n));
  }
}

const bench::Register kAscending("piece_growth/sum_one_row_ascending", one_row_sum_ascending);
const bench::Register kShuffled("piece_growth/sum_one_row_shuffled", one_row_sum_shuffled);
const bench::Register kRowMerge("piece_growth/add_row_into_long_row", row_into_long_row);
const bench::Register kMerge("piece_growth/merge_one_sample_solutions", merge_many);
const bench::Register kNames("piece_growth/batch_automatic_names", automatic_names);

}  // namespace

BENCH_MAIN()
