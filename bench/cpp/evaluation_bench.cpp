// Model evaluation on many samples: the hot path of every solver loop.
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "bench.hpp"
#include "core/expression/evaluate.hpp"
#include "core/model/model.hpp"

namespace {

constexpr uint32_t kVariables = 1000;
constexpr size_t kConstraints = 100;
constexpr size_t kConstraintTerms = 100;
constexpr size_t kSamples = 10000;

// Binaries x0 .. x{kVariables - 1} and a dense quadratic objective over them (every pair,
// about 5e5 terms) with random coefficients.
struct DenseModel {
  ov::EnvHandle env = ov::Environment::create();
  ov::Model model = ov::Model::create(std::nullopt, ov::Sense::Min, env);
  size_t terms = 0;
};

DenseModel dense_model(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> coef(-1.0, 1.0);
  DenseModel out;
  for (uint32_t i = 0; i < kVariables; ++i) {
    (void)ov::Environment::add_variable(out.env, "x" + std::to_string(i), ov::Vtype::Binary,
                                        std::nullopt)
        .value();
  }
  ov::Expression& objective = out.model.objective;
  objective.quadratic.emplace();
  for (uint32_t i = 0; i < kVariables; ++i) {
    objective.linear.add_term(i, coef(rng));
    for (uint32_t j = i + 1; j < kVariables; ++j) objective.quadratic->entry(i, j) = coef(rng);
    out.terms += kVariables - i;
  }
  return out;
}

/// The line of a workload and its rate of term evaluations.
void report_rate(std::string_view name, const std::string& size, double seconds, double items) {
  bench::report(name, size, seconds, items);
  std::printf("%-44s %.3g term evaluations per second\n", "", items / seconds);
}

// A dense quadratic objective over binaries (every pair, about 5e5 terms) with linear
// constraints; evaluated on random samples. One item is one term evaluated on one sample.
void dense_quadratic(std::string_view name) {
  std::mt19937_64 rng(42);
  auto [env, model, terms] = dense_model(rng);
  std::uniform_real_distribution<double> coef(-1.0, 1.0);
  model.objective.offset = 0.5;
  for (size_t c = 0; c < kConstraints; ++c) {
    ov::Expression lhs(env);
    for (size_t t = 0; t < kConstraintTerms; ++t)
      lhs.linear.add_term(rng() % kVariables, coef(rng));
    terms += lhs.linear.biases.size();
    (void)model.constraints
        .add(ov::Constraint::create(std::move(lhs), ov::Comparator::Le, 1.0, std::nullopt).value())
        .value();
  }

  ov::Solution samples;
  for (uint32_t i = 0; i < kVariables; ++i) {
    std::vector<double> column(kSamples);
    for (double& v : column) v = static_cast<double>(rng() & 1);
    (void)samples.add_binary_column("x" + std::to_string(i), column, std::nullopt).value();
  }
  samples.counts.assign(kSamples, 1);

  ov::Solution result;
  const double seconds = bench::time_best(3, [&] { result = model.evaluate(samples).value(); });

  // The block evaluation must give the one-sample summation order's bits.
  std::vector<double> dense(kVariables);
  for (size_t k = 0; k < kSamples; k += 997) {
    for (uint32_t i = 0; i < kVariables; ++i)
      dense[i] = samples.samples.at("x" + std::to_string(i))[k];
    const double expected = ov::evaluate(model.objective, dense);
    if (std::bit_cast<uint64_t>((*result.obj_values)[k]) != std::bit_cast<uint64_t>(expected)) {
      std::fprintf(stderr, "objective of sample %zu differs from the one-sample order\n", k);
      std::exit(1);
    }
  }
  const double items = static_cast<double>(terms) * kSamples;
  report_rate(name, std::to_string(terms) + "x" + std::to_string(kSamples), seconds, items);
}

const bench::Register kDense("evaluation/dense_quadratic_1000", dense_quadratic);

// One sample at a time, as a caller evaluating samples one by one does: the cost per call
// must be the terms', not the environment's or the walk's.
void single_sample(std::string_view name) {
  std::mt19937_64 rng(42);
  auto [env, model, terms] = dense_model(rng);
  ov::Solution one;
  for (uint32_t i = 0; i < kVariables; ++i) {
    (void)one
        .add_binary_column("x" + std::to_string(i),
                           std::vector<double>{static_cast<double>(rng() & 1)}, std::nullopt)
        .value();
  }
  one.counts.assign(1, 1);
  constexpr int kCalls = 50;
  const double seconds = bench::time_best(3, [&] {
    for (int k = 0; k < kCalls; ++k) {
      ov::Solution copy = one;
      if (!model.evaluate(std::move(copy))) std::abort();
    }
  });
  const double items = static_cast<double>(terms) * kCalls;
  report_rate(name, std::to_string(terms) + " terms x1", seconds, items);
}

// The same single samples given densely by variable index: no names, no walk.
void single_dense(std::string_view name) {
  std::mt19937_64 rng(42);
  auto [env, model, terms] = dense_model(rng);
  std::vector<double> values(kVariables);
  for (double& v : values) v = static_cast<double>(rng() & 1);
  ov::FlagList flags;
  constexpr int kCalls = 200;
  double sink = 0.0;
  const double seconds = bench::time_best(3, [&] {
    for (int k = 0; k < kCalls; ++k)
      sink += model.evaluate_dense(values, std::nullopt, flags).value().objective;
  });
  const double items = static_cast<double>(terms) * kCalls;
  report_rate(name, std::to_string(terms) + " terms x1", seconds, items + 0.0 * sink);
}

const bench::Register kSingleDense("evaluation/single_sample_dense_array_1000", single_dense);
const bench::Register kSingle("evaluation/single_sample_dense_quadratic_1000", single_sample);

}  // namespace

BENCH_MAIN()
