// Tiny benchmark harness: each binary holds named workloads; `bench/run` starts one process per
// workload so that peak memory is that workload's own.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Workload {
  std::string name;
  // Runs the workload and returns (size, items processed, seconds).
  std::function<void(std::string_view name)> run;
};

inline std::vector<Workload>& registry() {
  static std::vector<Workload> workloads;
  return workloads;
}

struct Register {
  Register(std::string name, std::function<void(std::string_view)> run) {
    registry().push_back({std::move(name), std::move(run)});
  }
};

inline long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

/// Prints the one line of a workload: name, size, time per item, peak memory.
inline void report(std::string_view name, const std::string& size, double seconds, double items) {
  const double per_item = seconds / items;
  const char* unit = "s";
  double shown = per_item;
  if (per_item < 1e-6) {
    shown = per_item * 1e9;
    unit = "ns";
  } else if (per_item < 1e-3) {
    shown = per_item * 1e6;
    unit = "us";
  } else if (per_item < 1.0) {
    shown = per_item * 1e3;
    unit = "ms";
  }
  std::printf("%-44.*s %-16s %10.2f %s/item %10.1f MiB peak\n", static_cast<int>(name.size()),
              name.data(), size.c_str(), shown, unit, peak_kib() / 1024.0);
  std::fflush(stdout);
}

/// Wall time of `fn` in seconds, best of `repeats`.
template <class F>
double time_best(int repeats, F&& fn) {
  double best = 1e300;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

inline int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const auto& w : registry()) std::printf("%s\n", w.name.c_str());
    return 0;
  }
  for (const auto& w : registry()) {
    if (argc < 2 || w.name == argv[1]) w.run(w.name);
  }
  return 0;
}

}  // namespace bench

#define BENCH_MAIN() \
  int main(int argc, char** argv) { return bench::main(argc, argv); }
