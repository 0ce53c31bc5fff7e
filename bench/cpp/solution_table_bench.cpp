// Solution tables of a large solution cut to the default size: only shown cells are formatted.
#include <string>

#include "bench.hpp"
#include "io/solution_table.hpp"

namespace {

// 10^4 samples of 100 variables of every kind, with energies, objectives and feasibility.
ov::Solution large_solution() {
  constexpr size_t kSamples = 10000;
  constexpr size_t kVariables = 100;
  ov::Solution s;
  for (size_t v = 0; v < kVariables; ++v) {
    std::vector<double> values(kSamples);
    for (size_t i = 0; i < kSamples; ++i) {
      // Mixes the sample and variable indexes into one integer per cell. The shift by 7 drops the
      // low bits, and each kind case below takes its own range from the result.
      const size_t bits = (i * 2654435761u + v * 40503u) >> 7;
      // The kind follows v % 4. Case 0 gives binaries 0 or 1 and case 1 gives spins ±1. Case 2
      // gives integers, where bits % 2001 - 1000 spans -1000..1000. Case 3 gives reals bits %
      // 100003 / 97, which reach about 1031.
      switch (v % 4) {
        case 0:
          values[i] = static_cast<double>(bits & 1);
          break;
        case 1:
          values[i] = (bits & 1) ? 1.0 : -1.0;
          break;
        case 2:
          values[i] = static_cast<double>(bits % 2001) - 1000.0;
          break;
        default:
          values[i] = static_cast<double>(bits % 100003) / 97.0;
          break;
      }
    }
    const std::string name = "var" + std::to_string(v);
    ov::Status status;
    // Uses the same v % 4 as the values, so each column only receives values of its own kind. The
    // real column returns no status.
    switch (v % 4) {
      case 0:
        status = s.add_binary_column(name, values, {});
        break;
      case 1:
        status = s.add_spin_column(name, values, {});
        break;
      case 2:
        status = s.add_integer_column(name, values, {});
        break;
      default:
        s.add_real_column(name, values);
        break;
    }
    // A column that is rejected abandons the build, and the function returns an empty Solution.
    if (!status) return {};
  }
  s.counts.resize(kSamples);
  std::vector<double> raw(kSamples), obj(kSamples);
  ov::FlagList feasible(kSamples);
  // Counts cycle 1..5, and each objective sits 0.5 above its raw energy. Every third sample,
  // starting at sample 0, is infeasible.
  for (size_t i = 0; i < kSamples; ++i) {
    s.counts[i] = 1 + i % 5;
    raw[i] = static_cast<double>((i * 7919) % 10007) / 3.0;
    obj[i] = raw[i] + 0.5;
    feasible[i] = i % 3 != 0;
  }
  s.raw_energies = std::move(raw);
  s.obj_values = std::move(obj);
  s.feasible = std::move(feasible);
  return s;
}

void run(std::string_view name, const ov::PyFmtOpts& opts) {
  const ov::Solution solution = large_solution();
  size_t length = 0;
  constexpr int kRounds = 20;
  // Takes the best of three timings. Each timing formats the whole table twenty times, each time
  // into a fresh string.
  const double seconds = bench::time_best(3, [&] {
    for (int i = 0; i < kRounds; ++i) {
      std::string out;
      (void)ov::fmt_text(out, solution, opts);
      length += out.size();
    }
  });
  // Reading the summed lengths keeps the formatted output in use.
  if (length == 0) std::printf("empty table\n");
  bench::report(name, "1e4x100", seconds, kRounds);
}

const bench::Register kColumn("solution_table_column_default",
                              [](std::string_view name) { run(name, ov::PyFmtOpts::display()); });

const bench::Register kRow("solution_table_row_default", [](std::string_view name) {
  ov::PrintOptions options;
  options.layout = ov::TableLayout::Row;
  run(name, ov::PyFmtOpts::py_sol(options));
});

}  // namespace

BENCH_MAIN()
