// LP and MPS workloads: write and read a model of 10^5 variables whose constraints hold
// 2·10^5 nonzeros, beside an objective over every variable. Items are the nonzeros written or
// read (objective and constraints).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench.hpp"
#include "core/environment/environment.hpp"
#include "core/model/model.hpp"
#include "translate/model/lp/back_translate.hpp"
#include "translate/model/lp/reader.hpp"
#include "translate/model/mps/back_translate.hpp"
#include "translate/model/mps/reader.hpp"

namespace {

constexpr uint32_t kVariables = 100'000;
constexpr uint32_t kConstraints = 50'000;
constexpr uint32_t kRowTerms = 4;  // 2·10^5 constraint nonzeros
constexpr double kItems = kVariables + double(kConstraints) * kRowTerms;

// Mostly real variables with assorted bounds, every tenth integer and every tenth binary;
// coefficients mix short decimals with ones that need all seventeen digits.
const ov::Model& big_model() {
  static const ov::Model model = [] {
    ov::EnvHandle env = ov::Environment::create();
    for (uint32_t i = 0; i < kVariables; ++i) {
      const std::string name = "x" + std::to_string(i);
      ov::Vtype type = ov::Vtype::Real;
      std::optional<ov::LazyBounds> bounds;
      if (i % 10 == 3) {
        type = ov::Vtype::Integer;
        bounds = ov::LazyBounds{ov::Bound::finite(0), ov::Bound::finite(double(i % 50 + 2))};
      } else if (i % 10 == 7) {
        type = ov::Vtype::Binary;
      } else if (i % 4 == 1) {
        bounds = ov::LazyBounds{ov::Bound::finite(-1.5), ov::Bound::finite(10.25)};
      }
      (void)ov::Environment::add_variable(env, name, type, bounds).value();
    }
    ov::Model m = ov::Model::create("bench", ov::Sense::Max, env);
    for (uint32_t i = 0; i < kVariables; ++i)
      m.objective.linear.add_term(i, i % 3 == 0 ? 0.1 * (i % 97 + 1) : 1.0 + 0.25 * (i % 17));
    for (uint32_t c = 0; c < kConstraints; ++c) {
      ov::Expression lhs(env);
      for (uint32_t k = 0; k < kRowTerms; ++k)
        lhs.linear.add_term((c * 7 + k * 24989) % kVariables, k == 0 ? -1.0 : 2.5 + k);
      const ov::Comparator comparator = c % 3 == 0   ? ov::Comparator::Le
                                        : c % 3 == 1 ? ov::Comparator::Ge
                                                     : ov::Comparator::Eq;
      auto constraint = ov::Constraint::create(std::move(lhs), comparator, double(c % 100) / 8.0,
                                               "c" + std::to_string(c));
      (void)m.constraints.add(std::move(constraint).value()).value();
    }
    return m;
  }();
  return model;
}

std::string throughput(size_t bytes, double secs) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1fMB %.0fMB/s", bytes / 1e6, bytes / 1e6 / secs);
  return text;
}

template <class Write, class Read>
void workload(std::string_view name, Write write, Read read) {
  const ov::Model& m = big_model();
  std::string text;
  const double w = bench::time_best(3, [&] { text = write(m).value(); });
  bench::report(std::string(name) + "_write", throughput(text.size(), w), w, kItems);
  // The models read are kept until the end: freeing them is not part of reading.
  std::vector<ov::Model> kept;
  kept.reserve(3);
  const double r = bench::time_best(3, [&] {
    auto model = read(text);
    if (!model) std::abort();
    kept.push_back(std::move(*model));
  });
  bench::report(std::string(name) + "_read", throughput(text.size(), r), r, kItems);
}

bench::Register lp("lp_1e5_vars_2e5_nonzeros", [](std::string_view n) {
  workload(n, ov::write_lp, [](std::string_view text) { return ov::read_lp(text); });
});
bench::Register mps("mps_1e5_vars_2e5_nonzeros",
                    [](std::string_view n) { workload(n, ov::write_mps, ov::read_mps); });

}  // namespace

BENCH_MAIN()
