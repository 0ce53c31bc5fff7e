// Environment workloads: adding variables one by one and in batches, time and memory per
// variable, and lookups by name.
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench.hpp"
#include "core/environment/environment.hpp"
#include "core/environment/var_ref.hpp"

namespace {

// Each workload stores its result here; writes to a volatile must happen, so the timed work that
// feeds them stays in the measured code.
volatile size_t g_sink = 0;

// Resident memory now, in bytes (Linux).
size_t resident_bytes() {
  // The second field of /proc/self/statm is the number of resident pages, which is converted to
  // bytes as 4096-byte pages.
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
}

// Bytes the environment's variable table holds per variable, counted exactly.
double table_bytes(const ov::EnvHandle& env) {
  // The table's byte count is averaged over the environment's variable count, read under the read
  // guard.
  auto guard = env.read();
  return static_cast<double>(guard->variable_map().memory_bytes()) / guard->size();
}

// The names are built before timing, so string construction is not part of the time per variable.
// Each of the three runs fills a fresh environment.
void add_one_by_one(std::string_view name, uint32_t n) {
  double exact = 0.0;
  std::vector<std::string> names;
  names.reserve(n);
  for (uint32_t i = 0; i < n; ++i) names.push_back("x" + std::to_string(i));
  // Only the first run records its resident growth, because `grown` is still zero only then.
  size_t grown = 0;
  const double secs = bench::time_best(3, [&] {
    const size_t before = resident_bytes();
    ov::EnvHandle env = ov::Environment::create();
    for (const std::string& v : names)
      (void)ov::Environment::add_variable(env, v, ov::Vtype::Binary, std::nullopt).value();
    // The first run's growth: later runs reuse the memory the first one freed.
    if (grown == 0) grown = resident_bytes() - before;
    // Each run overwrites this, so the reported value comes from the last run's table.
    exact = table_bytes(env);
    g_sink = ov::Environment::len(env);
  });
  // For example, n = 10000 with 1,200,000 bytes of growth prints "10000 120B/var(rss) …" followed
  // by the exact table bytes.
  char size[64];
  std::snprintf(size, sizeof size, "%u %.0fB/var(rss) %.0fB/var", n, static_cast<double>(grown) / n,
                exact);
  bench::report(name, size, secs, n);
}

bench::Register one_4("environment_add_variable_1e4",
                      [](std::string_view n) { add_one_by_one(n, 10'000); });
bench::Register one_5("environment_add_variable_1e5",
                      [](std::string_view n) { add_one_by_one(n, 100'000); });
bench::Register one_6("environment_add_variable_1e6",
                      [](std::string_view n) { add_one_by_one(n, 1'000'000); });

bench::Register lookups("environment_lookup_by_name_1e6", [](std::string_view name) {
  const uint32_t n = 1'000'000;
  ov::EnvHandle env = ov::Environment::create();
  std::vector<std::string> names;
  for (uint32_t i = 0; i < n; ++i) {
    // Names are queried in a scattered order rather than the order they were added. For example, i
    // = 1 asks for x7919 and i = 2 asks for x15838.
    names.push_back("x" + std::to_string((i * 7919u) % n));
    (void)ov::Environment::add_variable(env, "x" + std::to_string(i), ov::Vtype::Binary,
                                        std::nullopt)
        .value();
  }
  const double secs = bench::time_best(3, [&] {
    size_t found = 0;
    auto guard = env.read();
    // The returned indices are summed into `found` so the lookups have an observable result.
    for (const std::string& v : names) found += guard->index_of(v).value();
    g_sink = found;
  });
  bench::report(name, "1e6 names", secs, n);
});

}  // namespace

BENCH_MAIN()

namespace {

// A single add_variables call with prefix "x", a one-dimensional shape {n} and separator ","
// creates all n variables at once, for comparison with add_one_by_one.
void add_batch(std::string_view name, uint32_t n) {
  size_t grown = 0;
  const uint64_t shape[] = {n};
  const double secs = bench::time_best(3, [&] {
    const size_t before = resident_bytes();
    ov::EnvHandle env = ov::Environment::create();
    g_sink =
        ov::Environment::add_variables(env, "x", shape, ",", ov::Vtype::Binary, std::nullopt, false)
            ->size();
    // This is the same first-run-only growth rule as in add_one_by_one.
    if (grown == 0) grown = resident_bytes() - before;
  });
  char size[64];
  std::snprintf(size, sizeof size, "%u %.0fB/var", n, static_cast<double>(grown) / n);
  bench::report(name, size, secs, n);
}

bench::Register batch_4("environment_add_variables_batch_1e4",
                        [](std::string_view n) { add_batch(n, 10'000); });
bench::Register batch_6("environment_add_variables_batch_1e6",
                        [](std::string_view n) { add_batch(n, 1'000'000); });

}  // namespace
