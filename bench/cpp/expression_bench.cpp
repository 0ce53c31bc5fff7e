// Expression store and algebra workloads: linear adds, batch sums, products, substitution, memory.
#include <cstdio>
#include <numeric>
#include <random>
#include <string>

#include "bench.hpp"
#include "core/environment/environment.hpp"
#include "core/environment/var_ref.hpp"
#include "core/expression/expression.hpp"

namespace {

using ov::Expression;
using ov::Linear;
using ov::OneVarTerm;

// Term i has bias 1.0 + 0.5·i and index i; for example, i = 2 gives bias 2.0 on index 2. The fixed
// seed 42 gives every workload and every run the same shuffled order.
std::vector<OneVarTerm> shuffled_terms(uint32_t n) {
  std::vector<OneVarTerm> terms(n);
  for (uint32_t i = 0; i < n; ++i) terms[i] = {1.0 + 0.5 * i, i};
  std::shuffle(terms.begin(), terms.end(), std::mt19937(42));
  return terms;
}

// Creates variables v0 … v{n-1} of one type, so indices 0 … n-1 are valid for the expressions
// built on this environment.
ov::EnvHandle env_with(uint32_t n, ov::Vtype vtype) {
  ov::EnvHandle env = ov::Environment::create();
  for (uint32_t i = 0; i < n; ++i) {
    (void)ov::Environment::add_variable(env, "v" + std::to_string(i), vtype, std::nullopt).value();
  }
  return env;
}

volatile size_t g_sink = 0;

// Indices arrive in increasing order, so each add_term lands at the end of the store.
bench::Register ascending("linear_add_term_ascending", [](std::string_view name) {
  const uint32_t n = 1'000'000;
  const double secs = bench::time_best(3, [&] {
    Linear l;
    for (uint32_t i = 0; i < n; ++i) l.add_term(i, 1.0 + i);
    g_sink = l.biases.size();
  });
  bench::report(name, "1e6 terms", secs, n);
});

// One by one in random order shifts the tail per insert: quadratic, so a smaller size.
bench::Register random_single("linear_add_term_random", [](std::string_view name) {
  const uint32_t n = 100'000;
  const auto terms = shuffled_terms(n);
  // This runs only once, since one pass already costs time quadratic in n.
  const double secs = bench::time_best(1, [&] {
    Linear l;
    for (const auto& t : terms) l.add_term(t.idx, t.bias);
    g_sink = l.biases.size();
  });
  bench::report(name, "1e5 terms", secs, n);
});

bench::Register random_single_1e6("linear_add_term_random_1e6", [](std::string_view name) {
  const uint32_t n = 1'000'000;
  const auto terms = shuffled_terms(n);
  Linear kept;
  const double secs = bench::time_best(1, [&] {
    Linear l;
    for (const auto& t : terms) l.add_term(t.idx, t.bias);
    g_sink = l.biases.size();
    // The last run's Linear is moved out of the timed lambda, so its capacity can be measured
    // after timing.
    kept = std::move(l);
  });
  char size[64];
  // This is the allocated capacity divided by n, so unused reserve counts toward the bytes per
  // term.
  std::snprintf(size, sizeof size, "1e6 %.1fB/term",
                static_cast<double>(kept.biases.capacity_bytes()) / n);
  bench::report(name, size, secs, n);
});

// What `e += c * x[i]` costs in the core: the scaled variable as an expression, then the
// addition, with the variables met in ascending or in random order.
void expression_adds(std::string_view name, uint32_t n, bool random) {
  // Each run builds a fresh expression on this shared environment. In random mode the order is
  // shuffled with seed 7.
  const ov::EnvHandle env = env_with(n, ov::Vtype::Binary);
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  if (random) std::shuffle(order.begin(), order.end(), std::mt19937(7));
  const double secs = bench::time_best(1, [&] {
    Expression e(env);
    for (const uint32_t i : order) {
      // The scaled variable becomes its own expression first, with coefficient 0.5 + i (for
      // example, 3.5 for i = 3), and is then added, which is the two-step cost being measured.
      const Expression term = ov::VarRef(env, i).mul_scalar(0.5 + i).value();
      (void)e.add_assign(term);
    }
    g_sink = e.linear.biases.size();
  });
  bench::report(name, std::to_string(n) + " adds", secs, n);
}

bench::Register adds_asc_5("expression_add_var_ascending_1e5",
                           [](std::string_view n) { expression_adds(n, 100'000, false); });
bench::Register adds_rnd_5("expression_add_var_random_1e5",
                           [](std::string_view n) { expression_adds(n, 100'000, true); });
bench::Register adds_asc_6("expression_add_var_ascending_1e6",
                           [](std::string_view n) { expression_adds(n, 1'000'000, false); });
bench::Register adds_rnd_6("expression_add_var_random_1e6",
                           [](std::string_view n) { expression_adds(n, 1'000'000, true); });

bench::Register random_batch_small("linear_add_terms_batch_random_1e5", [](std::string_view name) {
  const uint32_t n = 100'000;
  const auto terms = shuffled_terms(n);
  const double secs = bench::time_best(3, [&] {
    Linear l;
    // The whole shuffled list goes in through a single add_terms call, unlike the per-term loop in
    // linear_add_term_random.
    l.add_terms(terms);
    g_sink = l.biases.size();
  });
  bench::report(name, "1e5 terms", secs, n);
});

bench::Register random_batch("linear_add_terms_batch_random", [](std::string_view name) {
  const uint32_t n = 1'000'000;
  const auto terms = shuffled_terms(n);
  const double secs = bench::time_best(3, [&] {
    Linear l;
    l.add_terms(terms);
    g_sink = l.biases.size();
  });
  bench::report(name, "1e6 terms", secs, n);
});

// Nothing is timed here. This workload prints its own line with capacity per term for a
// batch-built and an ascending-built store, without the peak-memory column.
bench::Register bytes("linear_bytes_per_term", [](std::string_view name) {
  const uint32_t n = 1'000'000;
  Linear batch;
  batch.add_terms(shuffled_terms(n));
  Linear single;
  for (uint32_t i = 0; i < n; ++i) single.add_term(i, 1.0);
  const auto per_term = [&](const Linear& l) {
    return static_cast<double>(l.biases.capacity_bytes()) / l.biases.size();
  };
  std::printf("%-44.*s %-16s %10.2f B/term (batch) %6.2f B/term (ascending adds)\n",
              static_cast<int>(name.size()), name.data(), "1e6 terms", per_term(batch),
              per_term(single));
});

// Rows created in random order: each creation shifts only its chunk of rows, not the store.
bench::Register quadratic_random("quadratic_entry_random_pairs", [](std::string_view name) {
  const uint32_t n = 100'000;
  std::mt19937 rng(11);
  std::vector<std::pair<uint32_t, uint32_t>> pairs(n);
  // Indices are drawn independently in [0, n), so pairs can repeat. Repeats go through `+=`, which
  // sums their coefficients into one entry.
  for (auto& [i, j] : pairs) {
    i = static_cast<uint32_t>(rng() % n);
    j = static_cast<uint32_t>(rng() % n);
  }
  const double secs = bench::time_best(3, [&] {
    ov::Quadratic q;
    for (uint32_t k = 0; k < n; ++k) q.entry(pairs[k].first, pairs[k].second) += 0.5 + k;
    g_sink = q.adj.size();
  });
  bench::report(name, "1e5 pairs", secs, n);
});

bench::Register product("product_linear_1000x1000", [](std::string_view name) {
  const ov::EnvHandle env = env_with(1500, ov::Vtype::Binary);
  // `a` covers indices 0 … 999 and `b` covers 500 … 1499, which is why the environment holds 1500
  // variables. The reported item count of 1e6 is the 1000 × 1000 term pairs.
  Expression a(env, 1.0);
  Expression b(env, -2.0);
  for (uint32_t i = 0; i < 1000; ++i) {
    a.linear.add_term(i, 1.0 + i);
    b.linear.add_term(i + 500, 2.0 - i);
  }
  const double secs = bench::time_best(3, [&] {
    // The multiplication works on a copy, so `a` is the same at the start of every repeat.
    Expression c = a;
    (void)c.mul_assign(b);
    g_sink = c.quadratic->adj.size();
  });
  bench::report(name, "1e6 pairs", secs, 1e6);
});

bench::Register substitution("substitute_quadratic_1e5", [](std::string_view name) {
  // With 450 variables, the loop below makes 450·449/2 = 101025 quadratic pairs, roughly the 1e5
  // in the workload's name.
  const uint32_t n = 450;
  const ov::EnvHandle env = env_with(n, ov::Vtype::Real);
  Expression e(env, 3.0);
  e.quadratic.emplace();
  size_t count = 0;
  for (uint32_t i = 0; i < n; ++i) {
    e.linear.add_term(i, 1.0);
    // Each pair gets coefficient 0.5 + i − j; for example, i = 0 and j = 1 give −0.5.
    for (uint32_t j = i + 1; j < n; ++j, ++count) e.quadratic->entry(i, j) += 0.5 + i - j;
  }
  // Variable v7 is replaced by 1 + 2·v3 − v400, so every term that involves v7 is rewritten.
  Expression replacement(env, 1.0);
  replacement.linear.add_term(3, 2.0);
  replacement.linear.add_term(400, -1.0);
  const ov::VarRef target(env, 7);
  const double secs = bench::time_best(3, [&] {
    auto out = e.substitute(target, replacement);
    g_sink = out->linear.biases.size();
  });
  bench::report(name, std::to_string(count) + " terms", secs, static_cast<double>(count));
});

}  // namespace

BENCH_MAIN()
