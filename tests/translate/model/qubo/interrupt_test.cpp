// The QUBO and BQM conversions under the interrupt hook: each stops at every poll with
// `Interrupted`, its model untouched, and once let through gives what it gives without a hook.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../../base/interrupt_scope.hpp"
#include "../../../core/environment/fixture.hpp"
#include "translate/model/qubo/back_translate.hpp"
#include "translate/model/qubo/bqm_back_translate.hpp"
#include "translate/model/qubo/bqm_translate.hpp"
#include "translate/model/qubo/translate.hpp"

namespace ov {
namespace {

using testing::stores;

// A binary model whose objective pairs each of n variables with each of n others.
Model product_model(uint32_t n) {
  // Makes 2n binary variables; the first n get linear terms 1 + i % 3, and each of them is paired
  // with each of the last n, so n = 80 gives 6400 products, enough for the conversions to poll.
  Model m = Model::with_new_environment("q");
  std::vector<uint32_t> x;
  for (uint32_t i = 0; i < 2 * n; ++i) {
    x.push_back(Environment::add_variable(m.environment, "x" + std::to_string(i), Vtype::Binary,
                                          std::nullopt)
                    ->idx());
  }
  Quadratic& q = m.objective.quadratic.emplace();
  for (uint32_t i = 0; i < n; ++i) {
    m.objective.linear.add_term(x[i], 1.0 + i % 3);
    for (uint32_t j = 0; j < n; ++j) q.entry(x[i], x[n + j]) = 0.5 + (i + j) % 5;
  }
  return m;
}

// Writes the entries in their stored order, so two runs compare exactly.
std::string digest(const DenseQubo& q) {
  std::string out;
  for (const DenseQubo::Entry& e : q.entries)
    out +=
        std::to_string(e.row) + "," + std::to_string(e.col) + "," + std::to_string(e.value) + ";";
  return out;
}

std::string digest(const BqmParts& b) {
  std::string out;
  for (double c : b.linear) out += std::to_string(c) + ";";
  for (size_t k = 0; k < b.quadratic.size(); ++k)
    out += std::to_string(b.rows[k]) + "," + std::to_string(b.cols[k]) + "," +
           std::to_string(b.quadratic[k]) + ";";
  return out;
}

// Passes an error through unchanged and otherwise maps the value to a string, so every conversion
// yields a Result<std::string>.
template <class T, class F>
Result<std::string> then(Result<T> result, F&& f) {
  if (!result) return std::unexpected(std::move(result).error());
  return f(*result);
}

TEST(QuboInterruptTest, ConversionsStopAtEveryPollAndLeaveTheModel) {
  const Model model = product_model(80);
  // A snapshot of the source objective, compared after each stopped run to show the model is
  // untouched.
  const std::string before = stores(model.objective);
  const uint32_t n = 160;
  std::vector<double> matrix(size_t{n} * n);
  // Entries cycle through -3 to 3, zeros included.
  for (size_t k = 0; k < matrix.size(); ++k) matrix[k] = static_cast<double>(k % 7) - 3.0;
  const std::vector<std::string> names(n, "");
  std::vector<uint64_t> rows, cols;
  std::vector<double> quads;
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = 0; j < n; ++j) {
      rows.push_back(i);
      // For a fixed row i, j covers 0 to n-1, so (i * 7 + j) % n reaches every column exactly
      // once, including the diagonal.
      cols.push_back((i * 7 + j) % n);
      quads.push_back(0.25 * (j % 5));
    }
  }
  std::vector<std::string> bqm_names;
  // The names are distinct, because the builder refuses repeated names.
  for (uint32_t i = 0; i < n; ++i) bqm_names.push_back("b" + std::to_string(i));
  const std::vector<std::pair<const char*, std::function<Result<std::string>()>>> conversions = {
      {"model_to_qubo",
       [&] { return then(model_to_qubo(model), [](const auto& q) { return digest(q); }); }},
      {"model_to_bqm",
       [&] { return then(model_to_bqm(model), [](const auto& b) { return digest(b); }); }},
      {"qubo_to_model",
       [&] {
         return then(qubo_to_model(QuboEntries(std::span<const double>(matrix)), n, QuboImport{}),
                     [](const Model& m) { return stores(m.objective); });
       }},
      {"bqm_builder",
       [&]() -> Result<std::string> {
         BqmBuilder builder =
             OV_TRY(BqmBuilder::create(bqm_names, Vtype::Binary, 0.0, std::nullopt));
         OV_TRY(builder.add_quadratic(quads, rows, cols));
         return stores(OV_TRY(std::move(builder).finish()).objective);
       }},
  };
  for (const auto& [name, run] : conversions) {
    SCOPED_TRACE(name);
    // The unhooked result; value() requires every conversion to succeed here.
    const std::string expected = run().value();
    const auto [got, polls] =
        testing::stop_at_every_poll(run, [&] { EXPECT_TRUE(stores(model.objective) == before); });
    EXPECT_TRUE(*got == expected);
    // At least one poll shows the conversion consults the hook at all.
    EXPECT_GT(polls, 0);
  }
}

}  // namespace
}  // namespace ov
