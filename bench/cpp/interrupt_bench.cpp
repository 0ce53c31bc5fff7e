// How soon long operations answer an interruption: the LP and MPS readers and file writers on
// 10^6 rows, and the unconstrained-binary steps on 3·10^5 integers with 10^5 constraints. An
// installed hook times every poll: ".poll_gap" is the longest stretch without one (from the start,
// between two, or up to the end of a run that is never stopped), ".stop" the longest time from a
// hook that asks to stop (at nine points of the run) to the operation's return.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/interrupt.hpp"
#include "bench.hpp"
#include "core/model/model.hpp"
#include "translate/model/lp/translator.hpp"
#include "translate/model/mps/translator.hpp"
#include "transpiler/manager.hpp"
#include "unconstrained_steps.hpp"

namespace {

using namespace ov;
using Clock = std::chrono::steady_clock;

// The timing hook's state: one operation runs at a time.
struct Timing {
  Clock::time_point last;
  Clock::duration worst_gap{};
  uint64_t polls = 0;
  uint64_t stop_at = UINT64_MAX;  // the poll that asks to stop
  Clock::time_point stopped;
};
Timing g_timing;

bool timing_hook() noexcept {
  const Clock::time_point now = Clock::now();
  g_timing.worst_gap = std::max(g_timing.worst_gap, now - g_timing.last);
  g_timing.last = now;
  if (++g_timing.polls != g_timing.stop_at) return false;
  g_timing.stopped = now;
  return true;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs `op` (true when it ran to the end) never stopped, then stopped at nine points of its polls;
// `reset` runs before each run, untimed.
void measure(std::string_view name, const std::string& size, const std::function<void()>& reset,
             const std::function<bool()>& op) {
  (void)set_interrupt_hook(&timing_hook);
  reset();
  g_timing = Timing{};
  g_timing.last = Clock::now();
  if (!op()) {
    std::fprintf(stderr, "%.*s failed\n", static_cast<int>(name.size()), name.data());
    std::exit(1);
  }
  const Clock::duration gap = std::max(g_timing.worst_gap, Clock::now() - g_timing.last);
  const uint64_t polls = g_timing.polls;
  Clock::duration stop{};
  for (uint64_t k = 1; k <= 9 && polls > 0; ++k) {
    reset();
    g_timing = Timing{};
    g_timing.stop_at = std::max<uint64_t>(1, polls * k / 10);
    g_timing.last = Clock::now();
    if (op()) continue;
    stop = std::max(stop, Clock::now() - g_timing.stopped);
  }
  (void)set_interrupt_hook(nullptr);
  bench::report(std::string(name) + ".poll_gap", size, seconds(gap), 1);
  bench::report(std::string(name) + ".stop", size + " " + std::to_string(polls) + " polls",
                seconds(stop), 1);
}

constexpr int kRows = 1'000'000;

std::string lp_text() {
  std::string text = "Minimize\n obj:";
  for (int k = 0; k < kRows; ++k)
    text += " + " + std::to_string(k % 7 + 1) + " x" + std::to_string(k);
  text += "\nSubject To\n";
  for (int k = 0; k < kRows; ++k) {
    text += " c" + std::to_string(k) + ": x" + std::to_string(k) + " + 2 x" +
            std::to_string((k + 1) % kRows) + " <= " + std::to_string(k % 11) + "\n";
  }
  text += "Bounds\n";
  for (int k = 0; k < kRows; ++k)
    text += " 0 <= x" + std::to_string(k) + " <= " + std::to_string(k % 9 + 1) + "\n";
  text += "Generals\n";
  for (int k = 0; k < kRows; k += 2) text += " x" + std::to_string(k);
  return text + "\nEnd\n";
}

const Model& text_model() {
  static const Model model = read_lp_str(lp_text()).value();
  return model;
}

// A fresh folder of its own per call; the caller removes it.
std::filesystem::path scratch(std::string_view file) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("ov_interrupt_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  return folder / file;
}

void write_old(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("old", f);
  std::fclose(f);
}

template <Status (*Write)(const Model&, const std::filesystem::path&)>
void write_file(std::string_view name, std::string_view file) {
  const Model& model = text_model();
  const std::filesystem::path path = scratch(file);
  measure(
      name, std::to_string(kRows) + " rows", [&] { write_old(path); },
      [&] { return Write(model, path).has_value(); });
  std::filesystem::remove_all(path.parent_path());
}

template <Status (*Write)(const Model&, const std::filesystem::path&),
          Result<Model> (*Read)(const std::filesystem::path&)>
void read_file(std::string_view name, std::string_view file) {
  const std::filesystem::path path = scratch(file);
  (void)Write(text_model(), path).value();
  // A model read is kept until the next run: freeing it is not part of reading.
  std::optional<Model> kept;
  measure(
      name, std::to_string(kRows) + " rows", [&] { kept.reset(); },
      [&] {
        Result<Model> read = Read(path);
        if (!read) return false;
        kept.emplace(std::move(*read));
        return true;
      });
  std::filesystem::remove_all(path.parent_path());
}

const bench::Register kLpWrite("interrupt/lp_write_file_1e6", [](std::string_view name) {
  write_file<&write_lp_file>(name, "out.lp");
});
const bench::Register kMpsWrite("interrupt/mps_write_file_1e6", [](std::string_view name) {
  write_file<&write_mps_file>(name, "out.mps");
});
const bench::Register kLpRead("interrupt/lp_read_file_1e6", [](std::string_view name) {
  read_file<&write_lp_file, &read_lp_file>(name, "in.lp");
});
const bench::Register kMpsRead("interrupt/mps_read_file_1e6", [](std::string_view name) {
  read_file<&write_mps_file, &read_mps_file>(name, "in.mps");
});

// 3·10^5 integers in [0, 10], an objective over all, and 10^5 constraints of three terms: "<=",
// ">=" and "=" in turn.
Model integers() {
  Model m = Model::with_new_environment("m");
  constexpr int kVariables = 300'000, kConstraints = 100'000, kThird = kVariables / 3;
  std::vector<uint32_t> x(kVariables);
  for (int i = 0; i < kVariables; ++i) {
    x[i] = Environment::add_variable(m.environment, "x" + std::to_string(i), Vtype::Integer,
                                     LazyBounds{Bound::finite(0), Bound::finite(10)})
               .value()
               .idx();
    m.objective.linear.add_term(x[i], i % 7 + 1);
  }
  for (int k = 0; k < kConstraints; ++k) {
    Expression lhs(m.environment);
    lhs.linear.add_term(x[k], 1.0);
    lhs.linear.add_term(x[k + kThird], 2.0);
    lhs.linear.add_term(x[k + 2 * kThird], -1.0);
    const Comparator comparator[] = {Comparator::Le, Comparator::Ge, Comparator::Eq};
    const double rhs[] = {12, 3, 5};
    (void)m.constraints
        .add(Constraint::create(std::move(lhs), comparator[k % 3], rhs[k % 3],
                                "c" + std::to_string(k))
                 .value())
        .value();
  }
  return m;
}

// As a pass manager's run: a deep copy of the model, then the steps.
const bench::Register kPipeline("interrupt/unconstrained_steps_3e5", [](std::string_view name) {
  const Model base = integers();
  const std::vector<PassStep> steps = bench::unconstrained_steps(1.0);
  std::optional<Model> kept;
  measure(
      name, "300000 integers", [&] { kept.reset(); },
      [&] {
        Model working = base.deep_clone();
        PassContext context;
        // A run that stops frees its copy here, as a pass manager's run from Python does.
        if (!PassManager::run_steps(working, steps, context)) return false;
        kept.emplace(std::move(working));
        return true;
      });
});

}  // namespace

BENCH_MAIN()
