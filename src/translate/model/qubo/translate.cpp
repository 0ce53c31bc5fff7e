// The dense QUBO import.
#include "translate/model/qubo/translate.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/panic.hpp"

namespace ov {

namespace {

// Rows and columns are walked in square tiles, so that the reads Q[j][i] of one tile, a column
// of the matrix, stay in cache while its rows' entries are appended in ascending column order.
// (Copying each tile transposed first, so that both reads run along rows, measured no faster.)
constexpr size_t kTile = 64;

template <class T>
Status fill_objective(Expression& objective, const T* q, size_t n, InterruptPoll& poll) {
  for (size_t i = 0; i < n; ++i) {
    OV_TRY(poll.step());
    objective.linear.add_term(static_cast<uint32_t>(i), static_cast<double>(q[i * n + i]));
  }
  std::vector<Neighborhood> rows(std::min(n, kTile));
  for (size_t ib = 0; ib < n; ib += kTile) {
    const size_t iend = std::min(n, ib + kTile);
    for (size_t jb = ib; jb < n; jb += kTile) {
      const size_t jend = std::min(n, jb + kTile);
      OV_TRY(poll.step((iend - ib) * (jend - jb)));
      for (size_t i = ib; i < iend; ++i) {
        std::vector<OneVarTerm>& row = rows[i - ib].terms;
        for (size_t j = std::max(jb, i + 1); j < jend; ++j) {
          const double s = static_cast<double>(q[i * n + j]) + static_cast<double>(q[j * n + i]);
          if (s != 0.0) [[unlikely]]
            row.push_back({s, static_cast<uint32_t>(j)});
        }
      }
    }
    for (size_t i = ib; i < iend; ++i) {
      Neighborhood& row = rows[i - ib];
      if (row.empty()) continue;
      if (!objective.quadratic) objective.quadratic.emplace();
      objective.quadratic->adj.push_back(TwoVarTerm{static_cast<uint32_t>(i), std::move(row)});
      row = Neighborhood();
    }
  }
  return {};
}

}  // namespace

Result<Model> qubo_to_model(const QuboEntries& entries, size_t n, const QuboImport& options) {
  const size_t count = std::visit([](const auto& span) { return span.size(); }, entries);
  if (n == 0 ? count != 0 : count / n != n || count % n != 0) {
    panic("a QUBO of " + std::to_string(n) + " rows needs their square of entries, not " +
          std::to_string(count));
  }
  if (options.names && options.names->size() != n) {
    return fail(Error::variable_names(
        "number of variable names does not match number of variables: is " +
        std::to_string(options.names->size()) + ", expected " + std::to_string(n)));
  }
  Model model = Model::with_new_environment(options.name);
  const Vtype vtype = options.vtype.value_or(Vtype::Binary);
  InterruptPoll poll;
  for (size_t i = 0; i < n; ++i) {
    OV_TRY(poll.step());
    if (options.names) {
      OV_TRY(
          Environment::add_variable(model.environment, (*options.names)[i], vtype, std::nullopt));
    } else {
      OV_TRY(Environment::add_variable(model.environment, "x_" + std::to_string(i), vtype,
                                       std::nullopt));
    }
  }
  // Row i's variable has index i in the fresh environment.
  model.objective.offset = options.offset.value_or(0.0);
  OV_TRY(std::visit(
      [&](const auto& span) { return fill_objective(model.objective, span.data(), n, poll); },
      entries));
  return model;
}

}  // namespace ov
