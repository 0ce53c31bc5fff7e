// Building quadratic objectives product by product, as `objective += c * x[i] * x[j]` does:
// a dense quadratic over 1,000 binaries and a TSP objective over 100 cities.
#include <cstdio>
#include <string>

#include "bench.hpp"
#include "core/environment/environment.hpp"
#include "core/environment/var_ref.hpp"
#include "core/expression/expression.hpp"

namespace {

// Each timed build stores a size read from its objective here; being volatile, the store cannot be
// dropped, so the objective counts as used after the loop.
volatile size_t g_sink = 0;

// Adds n binaries named x0, x1, … to env one at a time and returns their references in that order;
// value() assumes every add succeeds.
std::vector<ov::VarRef> binaries(const ov::EnvHandle& env, uint32_t n) {
  std::vector<ov::VarRef> out;
  out.reserve(n);
  for (uint32_t i = 0; i < n; ++i)
    out.push_back(
        ov::Environment::add_variable(env, "x" + std::to_string(i), ov::Vtype::Binary, std::nullopt)
            .value());
  return out;
}

// One product term: c * x, times y, added to the objective.
inline void add_product(ov::Expression& objective, const ov::VarRef& x, const ov::VarRef& y,
                        double c) {
  // The product is built as its own expression, c * x and then times y, before being added. Each
  // product therefore pays for a temporary expression and one add into the objective, which is the
  // per-product path being timed.
  ov::Expression term = x.mul_scalar(c).value();
  (void)term.mul_var(y);
  (void)objective.add_assign(term);
}

bench::Register dense("quadratic_build_dense_1000", [](std::string_view name) {
  const ov::EnvHandle env = ov::Environment::create();
  const auto x = binaries(env, 1000);
  size_t products = 0;
  const double secs = bench::time_best(3, [&] {
    ov::Expression objective(env);
    products = 0;
    for (uint32_t i = 0; i < 1000; ++i) {
      // Every pair i < j once: 1000 * 999 / 2 = 499,500 products, with coefficients 0.5 to 16.5
      // cycling by (31i + j) mod 17.
      for (uint32_t j = i + 1; j < 1000; ++j, ++products)
        add_product(objective, x[i], x[j], 0.5 + (i * 31 + j) % 17);
    }
    // The squares x[i] * x[i] add 1000 more, so 500,500 products are reported per item.
    for (uint32_t i = 0; i < 1000; ++i, ++products) add_product(objective, x[i], x[i], 1.0);
    g_sink = objective.quadratic->adj.size();
  });
  bench::report(name, std::to_string(products) + " products", secs, static_cast<double>(products));
});

bench::Register tsp("quadratic_build_tsp_100", [](std::string_view name) {
  constexpr uint32_t n = 100;
  const ov::EnvHandle env = ov::Environment::create();
  const auto x = binaries(env, n * n);  // x[city * n + position]
  size_t products = 0;
  const double secs = bench::time_best(1, [&] {
    ov::Expression objective(env);
    products = 0;
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t j = 0; j < n; ++j) {
        // Distance between cities i and j, from 1 to 97; i == j is included like any other pair.
        const double d = 1.0 + (i * 7 + j * 13) % 97;
        for (uint32_t k = 0; k < n; ++k, ++products) {
          // City i at position k times city j at the next position, wrapping from n - 1 to 0. Over
          // all i, j and k that is n^3 = 10^6 products.
          add_product(objective, x[i * n + k], x[j * n + (k + 1) % n], d);
        }
      }
    }
    g_sink = objective.quadratic->adj.size();
  });
  bench::report(name, std::to_string(products) + " products", secs, static_cast<double>(products));
});

bench::Register big_product("product_two_expressions_2000x2000", [](std::string_view name) {
  const ov::EnvHandle env = ov::Environment::create();
  const auto x = binaries(env, 4000);
  // a and b carry constants 1.0 and 2.0 plus 2000 linear terms each over disjoint variables, so
  // their product holds 2000 * 2000 cross pairs, the 4e6 reported.
  ov::Expression a(env, 1.0), b(env, 2.0);
  for (uint32_t i = 0; i < 2000; ++i) {
    a.linear.add_term(x[i].idx(), 1.0 + i % 7);
    b.linear.add_term(x[2000 + i].idx(), 2.0 - i % 5);
  }
  const double secs = bench::time_best(3, [&] {
    // a is copied inside the timed run so that every mul_assign starts from the same operands; the
    // copy's cost is part of the figure.
    ov::Expression c = a;
    (void)c.mul_assign(b);
    g_sink = c.quadratic->adj.size();
  });
  bench::report(name, "4e6 pairs", secs, 4e6);
});

}  // namespace

BENCH_MAIN()
