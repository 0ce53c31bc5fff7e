// QUBO and BQM conversions below the Python layer: an unconstrained binary model of 2,500
// variables and 1.2·10^5 quadratic terms exported to a dense matrix and to BQM arrays, and
// imported back from them.
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/interrupt.hpp"
#include "bench.hpp"
#include "translate/model/qubo/back_translate.hpp"
#include "translate/model/qubo/bqm_back_translate.hpp"
#include "translate/model/qubo/bqm_translate.hpp"
#include "translate/model/qubo/translate.hpp"

namespace {

constexpr size_t kVariables = 2'500;
constexpr size_t kPairs = 120'000;
const std::string kSize = "2500, 120000";

struct Arrays {
  std::vector<std::string> names;
  std::vector<double> linear;
  std::vector<uint64_t> indices, rows, cols;
  std::vector<double> quads;
};

// Built once on first call with the fixed seed 3, so every benchmark and every run sees the same
// arrays and the same model.
const Arrays& arrays() {
  static const Arrays a = [] {
    Arrays out;
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
    std::uniform_int_distribution<uint64_t> position(0, kVariables - 1);
    for (size_t i = 0; i < kVariables; ++i) {
      out.names.push_back("x" + std::to_string(i));
      out.linear.push_back(coefficient(random));
      out.indices.push_back(i);
    }
    std::vector<uint64_t> codes;
    while (codes.size() < kPairs) {
      uint64_t i = position(random), j = position(random);
      if (i == j) continue;
      // Each unordered pair is coded as min * kVariables + max, e.g. (7, 3) gives 3 * 2500 + 7 =
      // 7507; draws with equal ends were skipped above.
      codes.push_back(std::min(i, j) * kVariables + std::max(i, j));
      // Whenever the list fills, it is sorted and duplicate codes are removed. Drawing then goes
      // on until it fills again, so the loop ends with kPairs distinct pairs.
      if (codes.size() == kPairs) {
        std::sort(codes.begin(), codes.end());
        codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
      }
    }
    // The shuffle undoes the sort, so the import sees quadratic entries in no particular order.
    std::shuffle(codes.begin(), codes.end(), random);
    for (const uint64_t code : codes) {
      // Decoding reverses the code: row = code / 2500 and col = code % 2500, so each row is below
      // its column.
      out.rows.push_back(code / kVariables);
      out.cols.push_back(code % kVariables);
      out.quads.push_back(coefficient(random));
    }
    return out;
  }();
  return a;
}

// Builds the shared model from the arrays through BqmBuilder. It aborts if adding linear or
// quadratic terms fails, so a partial model is never timed or exported.
ov::Model import_bqm() {
  const Arrays& a = arrays();
  auto builder = ov::BqmBuilder::create(a.names, ov::Vtype::Binary, 0.5, "bench").value();
  if (!builder.add_linear(a.linear, a.indices) || !builder.add_quadratic(a.quads, a.rows, a.cols)) {
    std::abort();
  }
  return std::move(builder).finish().value();
}

// Imported once and shared by the three export and import benchmarks that use it.
const ov::Model& model() {
  static const ov::Model m = import_bqm();
  return m;
}

// The matrix is written into zeroed memory as NumPy hands it out: pages mapped on first touch,
// huge pages asked for.
bench::Register qubo_export("qubo_export_dense", [](std::string_view name) {
  // Each timed run includes the conversion to DenseQubo, the allocation and the fill.
  const double s = bench::time_best(5, [] {
    const ov::DenseQubo qubo = ov::model_to_qubo(model()).value();
    const size_t count = qubo.size() * qubo.size();
    std::unique_ptr<double, decltype(&std::free)> matrix(
        static_cast<double*>(std::calloc(count, sizeof(double))), &std::free);
    // start rounds up and end rounds down to 4096-byte boundaries, so madvise covers only whole
    // pages inside the block. For example, a block at 0x1010 starts advice at 0x2000, and a block
    // within one page gets none.
    const auto start = (reinterpret_cast<uintptr_t>(matrix.get()) + 4095) & ~uintptr_t(4095);
    const auto end = reinterpret_cast<uintptr_t>(matrix.get() + count) & ~uintptr_t(4095);
    if (end > start) (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    // With a poll that never asks to stop, the fill runs to the end; a failed fill aborts.
    ov::InterruptPoll never = ov::InterruptPoll::never();
    if (!qubo.fill(std::span<double>(matrix.get(), count), never)) std::abort();
  });
  bench::report(name, kSize, s, 1);
});

bench::Register qubo_import("qubo_import_dense", [](std::string_view name) {
  // The matrix is produced once outside the timing, so only qubo_to_model is measured. The names
  // give the imported variables the same names as in the arrays.
  const std::vector<double> matrix = ov::model_to_qubo(model()).value().matrix();
  ov::QuboImport options;
  options.names = arrays().names;
  const double s = bench::time_best(5, [&] {
    (void)ov::qubo_to_model(std::span<const double>(matrix), kVariables, options).value();
  });
  bench::report(name, kSize, s, 1);
});

bench::Register bqm_export("bqm_export", [](std::string_view name) {
  const double s = bench::time_best(5, [] { (void)ov::model_to_bqm(model()).value(); });
  bench::report(name, kSize, s, 1);
});

bench::Register bqm_import("bqm_import", [](std::string_view name) {
  // Times the same builder path that produced model(), a fresh model per run.
  const double s = bench::time_best(5, [] { (void)import_bqm(); });
  bench::report(name, kSize, s, 1);
});

}  // namespace

BENCH_MAIN()
