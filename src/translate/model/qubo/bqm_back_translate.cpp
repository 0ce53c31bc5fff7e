// The BQM export.
#include "translate/model/qubo/bqm_back_translate.hpp"

#include <algorithm>

#include "translate/model/qubo/quadratic_form.hpp"

namespace ov {

namespace {

constexpr int32_t kNoPosition = -1;
constexpr std::string_view kOtherVtype = "vtype is not Vtype.BINARY or Vtype.SPIN";

}  // namespace

Result<BqmParts> model_to_bqm(const Model& model) {
  InterruptPoll poll;
  const QuadraticForm form =
      OV_TRY(check_quadratic_form(model, {"variables have different vtypes", kOtherVtype}, poll));
  // A twin has no position of its own: its binary variable's position would give it that
  // variable's value, where the twin takes the other one.
  if (form.inverted) return fail(inverted_in_objective(model, *form.inverted));
  if (!form.vtype) return fail(Error::vtype("variables have different vtypes"));
  const size_t n = form.variables.size();

  BqmParts parts;
  parts.vtype = *form.vtype;
  parts.names.reserve(n);
  // Positions by environment index; names are unique within an environment, so this finds what
  // a map from names finds.
  uint32_t bound = 0;
  for (const uint32_t idx : form.variables) bound = std::max(bound, idx + 1);
  std::vector<int32_t> position(bound, kNoPosition);
  for (size_t p = 0; p < n; ++p) {
    OV_TRY(poll.step());
    parts.names.push_back(OV_TRY(VarRef(model.environment, form.variables[p]).name()));
    position[form.variables[p]] = static_cast<int32_t>(p);
  }
  const auto position_of = [&](uint32_t idx) -> Result<int32_t> {
    if (idx >= position.size() || position[idx] == kNoPosition) {
      return fail(Error::vtype(std::string(kOtherVtype)));
    }
    return position[idx];
  };

  const Expression& objective = model.objective;
  parts.linear.assign(n, 0.0);
  for (const auto& t : objective.linear.biases) {
    OV_TRY(poll.step());
    if (t.bias == 0.0) continue;
    parts.linear[size_t(OV_TRY(position_of(t.idx)))] = t.bias;
  }
  if (objective.quadratic) {
    const size_t count = objective.quadratic->stored();
    parts.quadratic.reserve(count);
    parts.rows.reserve(count);
    parts.cols.reserve(count);
    for (const auto& row : objective.quadratic->adj) {
      int32_t r = kNoPosition;  // looked up at the row's first nonzero entry
      for (const auto& t : row.neighborhood) {
        OV_TRY(poll.step());
        if (t.bias == 0.0) continue;
        if (r == kNoPosition) r = OV_TRY(position_of(row.idx));
        parts.quadratic.push_back(t.bias);
        parts.rows.push_back(r);
        parts.cols.push_back(OV_TRY(position_of(t.idx)));
      }
    }
  }
  if (objective.offset != 0.0) parts.offset = objective.offset;
  return parts;
}

}  // namespace ov
