// Byte format workloads: encode and decode of a model with 10^6 terms, compressed and not,
// beside zstd alone at level 3 on the same message (the codec should not be the bottleneck).
#include <cstdio>
#include <string>

#include "bench.hpp"
#include "core/environment/environment.hpp"
#include "core/model/model.hpp"
#include "serializer/environment_message.hpp"
#include "serializer/expression_message.hpp"
#include "serializer/model_message.hpp"
#include "serializer/zstd_stream.hpp"

namespace {

constexpr uint32_t kVariables = 200'000;
// Each variable gets four partners at offsets 7919k mod 200,000, e.g. i = 0, k = 1 gives j = 7919.
constexpr uint32_t kNeighbours = 4;  // 200k linear + 800k quadratic terms

// Built once on first use and shared by every 10^6-term workload below.
const ov::Model& big_model() {
  static const ov::Model model = [] {
    ov::EnvHandle env = ov::Environment::create();
    for (uint32_t i = 0; i < kVariables; ++i)
      (void)ov::Environment::add_variable(env, "v" + std::to_string(i), ov::Vtype::Binary,
                                          std::nullopt)
          .value();
    ov::Model m = ov::Model::create("big", ov::Sense::Min, env);
    for (uint32_t i = 0; i < kVariables; ++i) m.objective.linear.add_term(i, 1.0 + 0.25 * i);
    ov::Quadratic& q = m.objective.quadratic.emplace();
    for (uint32_t i = 0; i < kVariables; ++i)
      for (uint32_t k = 1; k <= kNeighbours; ++k)
        q.entry(i, (i + k * 7919) % kVariables) += 0.5 + i % 13;
    return m;
  }();
  return model;
}

// The big model's environment with 20k constraints of three terms each: the per-expression
// cost must not grow with the environment.
constexpr uint32_t kSmallConstraints = 20'000;

const ov::Model& many_constraints_model() {
  static const ov::Model model = [] {
    // Starts from a clone and replaces the objective with an empty expression, so only the
    // constraints carry terms over the big environment.
    ov::Model m = big_model().clone();
    m.objective = ov::Expression(m.environment);
    for (uint32_t c = 0; c < kSmallConstraints; ++c) {
      ov::Expression lhs(m.environment);
      for (uint32_t k = 0; k < 3; ++k)
        lhs.linear.add_term((c * 7 + k * 5003) % kVariables, 1.0 + k);
      auto constraint =
          ov::Constraint::create(std::move(lhs), ov::Comparator::Le, 2.0, "c" + std::to_string(c));
      (void)m.constraints.add(std::move(constraint).value()).value();
    }
    return m;
  }();
  return model;
}

// Size in MB and rate, e.g. 50e6 bytes in 0.1 s gives "50.0MB 500MB/s"; snprintf truncates the
// text to 63 characters.
std::string throughput(size_t bytes, double secs) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1fMB %.0fMB/s", bytes / 1e6, bytes / 1e6 / secs);
  return text;
}

// Item count for the per-item figures: 200k linear plus 800k quadratic terms.
constexpr double kTerms = 1e6;

void encode_workload(std::string_view name, bool compress) {
  const ov::Model& m = big_model();
  size_t size = 0;
  const double secs = bench::time_best(
      3, [&] { size = ov::encode_model(m, compress, std::nullopt).value().size(); });
  // Throughput over the uncompressed message, the amount of data the codec handles.
  const size_t plain = ov::encode_model_message(m).value().size();
  bench::report(name, throughput(plain, secs) + (compress ? " ->" + std::to_string(size) : ""),
                secs, kTerms);
}

void decode_workload(std::string_view name, bool compress) {
  const ov::Model& m = big_model();
  // The blob is encoded once outside the timing, so only decoding is measured. A failed decode
  // aborts instead of reporting a time.
  const ov::Bytes blob = ov::encode_model(m, compress, std::nullopt).value();
  const size_t plain = ov::encode_model_message(m).value().size();
  const double secs = bench::time_best(3, [&] {
    auto back = ov::decode_model(blob);
    if (!back) std::abort();
  });
  bench::report(name, throughput(plain, secs), secs, kTerms);
}

bench::Register encode_plain("model_1e6_terms_encode",
                             [](std::string_view n) { encode_workload(n, false); });
bench::Register encode_zstd("model_1e6_terms_encode_zstd3",
                            [](std::string_view n) { encode_workload(n, true); });
bench::Register decode_plain("model_1e6_terms_decode",
                             [](std::string_view n) { decode_workload(n, false); });
bench::Register decode_zstd("model_1e6_terms_decode_zstd3",
                            [](std::string_view n) { decode_workload(n, true); });

bench::Register many_constraints("model_20k_small_constraints", [](std::string_view name) {
  const ov::Model& m = many_constraints_model();
  // Encoded uncompressed once for its size, which serves as the throughput base for both the
  // encode and the decode figures.
  const ov::Bytes blob = ov::encode_model(m, false, std::nullopt).value();
  const double w =
      bench::time_best(3, [&] { (void)ov::encode_model(m, false, std::nullopt).value(); });
  bench::report(std::string(name) + "_encode", throughput(blob.size(), w), w, kSmallConstraints);
  const double r = bench::time_best(3, [&] {
    if (!ov::decode_model(blob)) std::abort();
  });
  bench::report(std::string(name) + "_decode", throughput(blob.size(), r), r, kSmallConstraints);
});

bench::Register zstd_only("zstd3_alone_on_model_message", [](std::string_view name) {
  const ov::Bytes plain = ov::encode_model_message(big_model()).value();
  ov::Bytes frame;
  // The frame from the last compress run is the input for the decompress timing.
  const double c = bench::time_best(3, [&] { frame = ov::zstd_compress(plain, 3).value(); });
  bench::report(std::string(name) + "_compress", throughput(plain.size(), c), c, kTerms);
  const double d = bench::time_best(3, [&] { (void)ov::zstd_decompress(frame).value(); });
  bench::report(std::string(name) + "_decompress", throughput(plain.size(), d), d, kTerms);
});

}  // namespace

BENCH_MAIN()

namespace {

// Times the environment and the objective alone with the v1 codecs, both ways. The environment
// figure is per variable and the objective figure per term.
bench::Register parts("model_parts_decode", [](std::string_view name) {
  const ov::Model& m = big_model();
  const ov::Bytes env_bytes = ov::encode_environment_v1(*m.environment.read()).value();
  const ov::Bytes obj_bytes = ov::encode_expression_v1(m.objective).value();
  const double e = bench::time_best(3, [&] { (void)ov::decode_environment_v1(env_bytes).value(); });
  bench::report(std::string(name) + "_environment", throughput(env_bytes.size(), e), e, kVariables);
  const double o = bench::time_best(
      3, [&] { (void)ov::decode_expression_v1(obj_bytes, m.environment).value(); });
  bench::report(std::string(name) + "_objective", throughput(obj_bytes.size(), o), o, kTerms);
  const double we =
      bench::time_best(3, [&] { (void)ov::encode_environment_v1(*m.environment.read()); });
  bench::report(std::string(name) + "_environment_encode", throughput(env_bytes.size(), we), we,
                kVariables);
  const double wo =
      bench::time_best(3, [&] { (void)ov::encode_expression_v1(m.objective).value(); });
  bench::report(std::string(name) + "_objective_encode", throughput(obj_bytes.size(), wo), wo,
                kTerms);
});

}  // namespace
