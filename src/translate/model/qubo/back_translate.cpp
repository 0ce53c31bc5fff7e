// The dense QUBO export.
#include "translate/model/qubo/back_translate.hpp"

#include <limits>
#include <new>

#include "translate/model/qubo/quadratic_form.hpp"

namespace ov {

namespace {

constexpr uint32_t kNoPosition = std::numeric_limits<uint32_t>::max();

}  // namespace

Status DenseQubo::fill(std::span<double> matrix, InterruptPoll& poll) const {
  const size_t n = size();
  double* q = matrix.data();
  for (const Entry& e : entries) {
    OV_TRY(poll.step());
    q[size_t(e.row) * n + e.col] = e.value;
    q[size_t(e.col) * n + e.row] = e.value;
  }
  return {};
}

std::vector<double> DenseQubo::matrix() const {
  const size_t n = size();
  if (n != 0 && n > std::numeric_limits<size_t>::max() / sizeof(double) / n) throw std::bad_alloc();
  std::vector<double> out(n * n, 0.0);
  InterruptPoll never = InterruptPoll::never();
  (void)fill(out, never);
  return out;
}

Result<DenseQubo> model_to_qubo(const Model& model) {
  InterruptPoll poll;
  const QuadraticForm form = OV_TRY(check_quadratic_form(
      model, {"model's variables must be a single vtype", "model's vtype must be binary or spin"},
      poll));
  // A twin as a column of its own could take the value of its binary variable, which the model
  // never does: the matrix would have energies the model has not.
  if (form.inverted) return fail(inverted_in_objective(model, *form.inverted));
  DenseQubo qubo;
  qubo.name = model.name;
  qubo.offset = model.objective.offset;
  qubo.vtype = form.vtype.value_or(Vtype::Binary);
  // Positions by environment index, below the next index to be handed out.
  std::vector<uint32_t> position;
  {
    const auto env = model.environment.read();
    qubo.variable_names.reserve(env->size());
    position.assign(env->next_idx(), kNoPosition);
    for (const auto& [idx, variable] : env->variable_map()) {
      OV_TRY(poll.step());
      position[idx] = static_cast<uint32_t>(qubo.variable_names.size());
      qubo.variable_names.push_back(variable.name);
    }
  }
  const auto position_of = [&](uint32_t idx) -> Result<uint32_t> {
    if (idx >= position.size() || position[idx] == kNoPosition) {
      return fail(Error::variable_not_existing(std::to_string(idx)));
    }
    return position[idx];
  };

  // One pass over the nonzero terms in the objective's order: linear, then quadratic (the
  // higher-order ones are all zero by now).
  const Expression& objective = model.objective;
  qubo.entries.reserve(objective.linear.biases.size() +
                       (objective.quadratic ? objective.quadratic->stored() : 0));
  for (const auto& t : objective.linear.biases) {
    OV_TRY(poll.step());
    if (t.bias == 0.0) continue;
    const uint32_t p = OV_TRY(position_of(t.idx));
    qubo.entries.push_back({p, p, t.bias});
  }
  if (objective.quadratic) {
    for (const auto& row : objective.quadratic->adj) {
      uint32_t i = kNoPosition;  // looked up at the row's first nonzero entry
      for (const auto& t : row.neighborhood) {
        OV_TRY(poll.step());
        if (t.bias == 0.0) continue;
        if (i == kNoPosition) i = OV_TRY(position_of(row.idx));
        qubo.entries.push_back({i, OV_TRY(position_of(t.idx)), t.bias * 0.5});
      }
    }
  }
  return qubo;
}

}  // namespace ov
