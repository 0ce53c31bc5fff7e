// The dense QUBO export.
#include "translate/model/qubo/back_translate.hpp"

#include <cstdint>
#include <limits>
#include <new>

#include "translate/model/qubo/quadratic_form.hpp"

namespace ov {

namespace {

constexpr uint32_t kNoPosition = std::numeric_limits<uint32_t>::max();

}  // namespace

Result<DenseQubo> model_to_qubo(const Model& model) {
  const std::optional<Vtype> vtype =
      OV_TRY(check_quadratic_form(model, {"model's variables must be a single vtype",
                                          "model's vtype must be binary or spin"}));
  const std::vector<VarRef> variables = Environment::variables(model.environment);
  const size_t n = variables.size();
  if (n != 0 && n > std::numeric_limits<size_t>::max() / sizeof(double) / n) throw std::bad_alloc();

  DenseQubo qubo;
  qubo.name = model.name;
  qubo.offset = model.objective.offset;
  qubo.vtype = vtype.value_or(Vtype::Binary);
  qubo.variable_names.reserve(n);
  // Positions by environment index: indices are handed out in ascending order, so the last
  // variable's index bounds them all.
  std::vector<uint32_t> position(n == 0 ? 0 : size_t(variables.back().idx()) + 1, kNoPosition);
  for (size_t p = 0; p < n; ++p) {
    qubo.variable_names.push_back(OV_TRY(variables[p].name()));
    position[variables[p].idx()] = static_cast<uint32_t>(p);
  }
  const auto position_of = [&](uint32_t idx) -> Result<size_t> {
    if (idx >= position.size() || position[idx] == kNoPosition) {
      return fail(Error::variable_not_existing(std::to_string(idx)));
    }
    return size_t(position[idx]);
  };

  // One pass over the nonzero terms in the objective's order: linear, then quadratic (the
  // higher-order ones are all zero by now).
  qubo.matrix.assign(n * n, 0.0);
  double* q = qubo.matrix.data();
  for (const auto& t : model.objective.linear.biases) {
    if (t.bias == 0.0) continue;
    const size_t p = OV_TRY(position_of(t.idx));
    q[p * n + p] = t.bias;
  }
  if (model.objective.quadratic) {
    for (const auto& row : model.objective.quadratic->adj) {
      size_t i = n;  // looked up at the row's first nonzero entry
      for (const auto& t : row.neighborhood) {
        if (t.bias == 0.0) continue;
        if (i == n) i = OV_TRY(position_of(row.idx));
        const size_t j = OV_TRY(position_of(t.idx));
        const double half = t.bias * 0.5;
        q[i * n + j] = half;
        q[j * n + i] = half;
      }
    }
  }
  return qubo;
}

}  // namespace ov
