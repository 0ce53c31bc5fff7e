// How soon long operations answer an interruption: the LP and MPS readers and file writers on
// 10^6 rows, the unconstrained-binary steps on 3·10^5 integers with 10^5 constraints, and the
// long single calls over the items of a solution (10^6 samples of 50 binaries with 25 constraint
// results), a model (10^6 integers, 2·10^5 constraints) and an expression (4·10^6 products). An
// installed hook times every poll: ".poll_gap" is the longest stretch without one (from the start,
// between two, or up to the end of a run that is never stopped), ".stop" the longest time from a
// hook that asks to stop (at nine points of the run) to the operation's return, freeing what the
// run made included.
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
#include "core/expression/term_lists.hpp"
#include "core/model/content_equality.hpp"
#include "core/model/model.hpp"
#include "hashing/content_hash.hpp"
#include "io/expression_text.hpp"
#include "io/model_text.hpp"
#include "io/solution_table.hpp"
#include "poll_timing.hpp"
#include "serializer/model_message.hpp"
#include "serializer/solution_message.hpp"
#include "translate/model/lp/translator.hpp"
#include "translate/model/mps/translator.hpp"
#include "transpiler/manager.hpp"
#include "unconstrained_steps.hpp"

namespace {

using namespace ov;
using bench::measure_polls;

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
  measure_polls(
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
  measure_polls(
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
  measure_polls(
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

// ---- long single calls ----

// `samples` samples of `columns` binaries, the second half repeating the first, with counts,
// objective values, feasibility and `flags` constraint results.
Solution samples_table(size_t samples, size_t columns, size_t flags) {
  Solution s;
  uint64_t state = 88172645463325252ull;
  const auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  const size_t half = samples / 2;
  std::vector<std::vector<double>> values(columns, std::vector<double>(samples));
  for (size_t r = 0; r < samples; ++r) {
    const uint64_t bits = r < half ? next() : 0;
    for (size_t c = 0; c < columns; ++c)
      values[c][r] = r < half ? (bits >> c) & 1 : values[c][r - half];
  }
  for (size_t c = 0; c < columns; ++c)
    (void)s.add_binary_column("z" + std::to_string(c), values[c], std::nullopt).value();
  s.counts.assign(samples, 1);
  s.obj_values.emplace(samples, 1.5);
  s.feasible.emplace(samples, 1);
  for (size_t k = 0; k < flags; ++k) {
    FlagList& list = s.constraints["c" + std::to_string(k)];
    for (size_t r = 0; r < samples; ++r) list.push_back((values[2 * k % columns][r] + r) != 2);
  }
  return s;
}

const Solution& table() {
  static const Solution s = samples_table(1'000'000, 50, 25);
  return s;
}

// 10^6 integers in [0, 10] in an objective, and 2·10^5 constraints of two terms.
const Model& large_model() {
  static const Model m = [] {
    Model out = Model::with_new_environment("m");
    constexpr int kVariables = 1'000'000, kConstraints = 200'000;
    std::vector<uint32_t> x(kVariables);
    for (int i = 0; i < kVariables; ++i) {
      x[i] = Environment::add_variable(out.environment, "x" + std::to_string(i), Vtype::Integer,
                                       LazyBounds{Bound::finite(0), Bound::finite(10)})
                 .value()
                 .idx();
      out.objective.linear.add_term(x[i], i % 7 + 1);
    }
    for (int k = 0; k < kConstraints; ++k) {
      Expression lhs(out.environment);
      lhs.linear.add_term(x[k], 1.0);
      lhs.linear.add_term(x[k + 1], 2.0);
      (void)out.constraints
          .add(Constraint::create(std::move(lhs), Comparator::Le, 5, "c" + std::to_string(k))
                   .value())
          .value();
    }
    return out;
  }();
  return m;
}

// The product of two sums over 2000 variables each: 4·10^6 quadratic terms.
const Expression& products() {
  static const Expression e = [] {
    const EnvHandle env = Environment::create();
    Expression a(env), b(env);
    for (int i = 0; i < 2000; ++i) {
      a.linear.add_term(
          Environment::add_variable(env, "a" + std::to_string(i), Vtype::Binary, std::nullopt)
              .value()
              .idx(),
          i % 7 + 1);
      b.linear.add_term(
          Environment::add_variable(env, "b" + std::to_string(i), Vtype::Binary, std::nullopt)
              .value()
              .idx(),
          i % 5 + 1);
    }
    Expression product(env);
    (void)Expression::mul_into(product, a, b).value();
    return product;
  }();
  return e;
}

// A call whose result is kept until the next run: freeing it is not part of the call. The inputs
// are made first, untimed.
template <class Result, class Call>
void call(std::string_view name, const std::string& size, Call&& make) {
  (void)table();
  (void)large_model();
  (void)products();
  std::optional<Result> kept;
  measure_polls(
      name, size, [&] { kept.reset(); },
      [&] {
        auto made = make();
        if (!made) return false;
        kept.emplace(std::move(*made));
        return true;
      });
}

const bench::Register kSolutionEncode("interrupt/solution_encode_1e6x50", [](std::string_view n) {
  call<Bytes>(n, "1000000x50", [] { return encode_solution(table(), true, std::nullopt); });
});
const bench::Register kSolutionDecode("interrupt/solution_decode_1e6x50", [](std::string_view n) {
  const Bytes blob = encode_solution(table(), true, std::nullopt).value();
  call<Solution>(n, "1000000x50", [&]() -> Result<Solution> {
    auto back = decode_solution(blob);
    if (!back) return fail(std::get<Error>(back.error()));
    return std::move(*back);
  });
});
const bench::Register kSolutionAggregate("interrupt/solution_aggregate_1e6x50",
                                         [](std::string_view n) {
                                           call<Solution>(n, "1000000x50", [] {
                                             InterruptPoll poll;
                                             return table().aggregated(poll);
                                           });
                                         });
const bench::Register kSolutionEquality("interrupt/solution_equals_1e6x50", [](std::string_view n) {
  call<bool>(n, "1000000x50", [] { return solution_equals(table(), table()); });
});
const bench::Register kSolutionText("interrupt/solution_text_1e6x50", [](std::string_view n) {
  call<std::string>(n, "1000000x50", []() -> Result<std::string> {
    std::string out;
    OV_TRY(fmt_text(out, table(), PyFmtOpts::display()));
    return out;
  });
});
const bench::Register kModelEncode("interrupt/model_encode_1e6", [](std::string_view n) {
  call<Bytes>(n, "1000000 integers",
              [] { return encode_model(large_model(), true, std::nullopt); });
});
const bench::Register kModelDecode("interrupt/model_decode_1e6", [](std::string_view n) {
  const Bytes blob = encode_model(large_model(), true, std::nullopt).value();
  call<Model>(n, "1000000 integers", [&]() -> Result<Model> {
    auto back = decode_model(blob);
    if (!back) return fail(std::get<Error>(back.error()));
    return std::move(*back);
  });
});
const bench::Register kModelContents("interrupt/model_equal_contents_1e6", [](std::string_view n) {
  const Model copy = large_model().deep_clone();
  call<bool>(n, "1000000 integers", [&] { return models_equal_in_content(large_model(), copy); });
});
const bench::Register kModelHash("interrupt/model_hash_1e6", [](std::string_view n) {
  call<uint64_t>(n, "1000000 integers", [] { return content_hash(large_model()); });
});
const bench::Register kModelText("interrupt/model_text_1e6", [](std::string_view n) {
  call<std::string>(n, "1000000 integers", []() -> Result<std::string> {
    std::string out;
    OV_TRY(fmt_display(out, large_model(), PyFmtOpts::display()));
    return out;
  });
});
const bench::Register kQuadraticItems("interrupt/quadratic_term_list_4e6", [](std::string_view n) {
  call<std::vector<QuadraticTermIter::Item>>(n, "4000000 products",
                                             [] { return quadratic_term_list(products()); });
});
const bench::Register kExpressionText("interrupt/expression_text_4e6", [](std::string_view n) {
  call<std::string>(n, "4000000 products", []() -> Result<std::string> {
    std::string out;
    OV_TRY(fmt_display(out, products()));
    return out;
  });
});

}  // namespace

BENCH_MAIN()
