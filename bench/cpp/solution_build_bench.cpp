// Building solutions from sample arrays: the conversion of a 10^4 x 1000 float64 array next to
// one plain pass over it, and the whole constructor with evaluation against a dense model.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench.hpp"
#include "core/solution/from_arrays.hpp"

namespace {

constexpr uint32_t kVariables = 1000;
constexpr size_t kSamples = 10000;

// Holds the environment, a sample array and a model over that same environment. env is declared
// first, so it is initialized before model, which is created from it.
struct Fixture {
  ov::EnvHandle env = ov::Environment::create();
  std::vector<double> values;  // row-major, kSamples x kVariables
  ov::ModelHandle model =
      ov::ModelHandle::make(ov::Model::create(std::nullopt, ov::Sense::Min, env));
  size_t terms = 0;

  Fixture() {
    std::mt19937_64 rng(7);
    for (uint32_t i = 0; i < kVariables; ++i)
      (void)ov::Environment::add_variable(env, "x" + std::to_string(i), ov::Vtype::Binary,
                                          std::nullopt)
          .value();
    values.resize(kSamples * kVariables);
    // The low bit of each draw gives values 0.0 or 1.0, valid for binaries.
    for (double& v : values) v = static_cast<double>(rng() & 1);
    // A dense quadratic objective: every pair, about 5e5 terms.
    std::uniform_real_distribution<double> coef(-1.0, 1.0);
    auto m = model.write();
    m->objective.quadratic.emplace();
    for (uint32_t i = 0; i < kVariables; ++i) {
      m->objective.linear.add_term(i, coef(rng));
      // Every pair j > i is assigned once: 1000 * 999 / 2 = 499,500 quadratic entries.
      for (uint32_t j = i + 1; j < kVariables; ++j) m->objective.quadratic->entry(i, j) = coef(rng);
      // Counts the linear term plus the kVariables - i - 1 pairs of row i, giving 1000 * 1001 / 2
      // = 500,500 in all.
      terms += kVariables - i;
    }
  }
  // Row-major view: row stride 1000 * 8 = 8000 bytes and column stride 8. It points into values,
  // so it is valid only while the fixture lives.
  ov::ArrayView2D c_order() const {
    return {reinterpret_cast<const std::byte*>(values.data()), kSamples, kVariables,
            static_cast<ptrdiff_t>(kVariables * sizeof(double)), sizeof(double)};
  }
  // with_model decides whether the build gets the model to evaluate against; without it, only the
  // conversion runs.
  ov::BuildContext context(bool with_model) const {
    return ov::BuildContext{env, ov::Sense::Min, with_model ? std::optional(model) : std::nullopt,
                            std::nullopt, std::nullopt};
  }
};

const std::string kSize = std::to_string(kSamples) + "x" + std::to_string(kVariables);

void conversion(std::string_view name) {
  const Fixture f;
  volatile double sink = 0.0;
  // Baseline: one sequential read summing every value. Adding the sum into the volatile sink keeps
  // the loop from being dropped.
  const double pass = bench::time_best(5, [&] {
    double sum = 0.0;
    for (const double v : f.values) sum += v;
    sink = sink + sum;
  });
  // The floor of any columnar build: the array copied into fresh columns, unchecked.
  const double transpose = bench::time_best(5, [&] {
    // Columns are allocated inside the timing, and each inner step reads 8000 bytes past the
    // previous one.
    std::vector<std::vector<double>> columns(kVariables, std::vector<double>(kSamples));
    for (size_t i = 0; i < kSamples; ++i)
      for (size_t j = 0; j < kVariables; ++j) columns[j][i] = f.values[i * kVariables + j];
    sink = sink + columns[kVariables - 1][kSamples - 1];
  });
  ov::Solution built;
  // Assigning to built frees the previous run's solution inside the timed run; the last result
  // outlives the timing.
  const double seconds = bench::time_best(5, [&] {
    built = ov::solution_from_arrays(f.context(false), f.c_order(), std::nullopt, std::nullopt,
                                     std::nullopt)
                .value();
  });
  // Per item means per array value: 10^4 * 1000 = 10^7.
  bench::report(name, kSize, seconds, static_cast<double>(kSamples * kVariables));
  // An empty label padded to 44 characters places these extra figures on their own line after the
  // report.
  std::printf(
      "%-44s %.1f ms build (merging included); %.1f ms unchecked copy into fresh columns, "
      "%.1f ms one read of the array\n",
      "", seconds * 1e3, transpose * 1e3, pass * 1e3);
}

void with_evaluation(std::string_view name) {
  const Fixture f;
  ov::Solution built;
  const double seconds = bench::time_best(3, [&] {
    built = ov::solution_from_arrays(f.context(true), f.c_order(), std::nullopt, std::nullopt,
                                     std::nullopt)
                .value();
  });
  // Term evaluations are terms times the sample count the build returns: 500,500 * 10,000 ≈ 5.0e9
  // when all samples are kept.
  const double items = static_cast<double>(f.terms) * static_cast<double>(built.num_samples());
  bench::report(name, kSize, seconds, items);
  std::printf("%-44s %.3g term evaluations per second, conversion and merging included\n", "",
              items / seconds);
}

const bench::Register kConversion("solution/from_arrays_10000x1000", conversion);
const bench::Register kEvaluation("solution/from_arrays_dense_model_10000x1000", with_evaluation);

}  // namespace

BENCH_MAIN()
