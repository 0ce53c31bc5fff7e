// The checks shared by the QUBO and BQM exports.
#include "translate/model/qubo/quadratic_form.hpp"

#include <string>

#include "core/expression/iterators.hpp"

namespace ov {

Result<QuadraticForm> check_quadratic_form(const Model& model, const VtypeRefusals& refusals,
                                           InterruptPoll& poll) {
  const Expression& objective = model.objective;
  // A stored higher-order part passes when every coefficient is 0.0; a NaN compares unequal to
  // zero, so it refuses the model.
  if (objective.higher_order) {
    for (const auto& [key, value] : objective.higher_order->entries) {
      OV_TRY(poll.step());
      if (value != 0.0) return fail(Error::model_not_quadratic());
    }
  }
  if (!model.constraints.empty()) return fail(Error::model_not_unconstrained());
  if (model.sense == Sense::Max) return fail(Error::model_sense_not_minimize());

  // The variables in order of first use.
  std::vector<uint32_t> first_use;
  IndexMarks seen;
  // Each index is kept only the first time it is seen, so first_use lists every objective variable
  // once, in order of first appearance.
  OV_TRY(for_each_term_variable(objective, [&](uint32_t idx) -> Status {
    OV_TRY(poll.step());
    if (seen.insert(idx)) first_use.push_back(idx);
    return {};
  }));
  QuadraticForm form;
  form.variables.reserve(first_use.size());
  bool several = false;
  // The loop goes on past a second type, so every variable is still looked up, and a vanished one
  // fails with VariableNotExisting before any Vtype refusal.
  for (const uint32_t idx : first_use) {
    OV_TRY(poll.step());
    const Vtype vtype = OV_TRY(VarRef(model.environment, idx).vtype());
    if (vtype == Vtype::InvertedBinary) {
      if (!form.inverted) form.inverted = idx;
      continue;
    }
    form.variables.push_back(idx);
    if (!form.vtype) {
      form.vtype = vtype;
    } else if (*form.vtype != vtype) {
      several = true;
    }
  }
  if (several) return fail(Error::vtype(std::string(refusals.several)));
  // An objective with no non-inverted variable leaves vtype empty and passes, and each export
  // decides what that means.
  if (form.vtype && *form.vtype != Vtype::Binary && *form.vtype != Vtype::Spin) {
    return fail(Error::vtype(std::string(refusals.other)));
  }
  return form;
}

Error inverted_in_objective(const Model& model, uint32_t inverted) {
  Result<std::string> name = VarRef(model.environment, inverted).name();
  // A failed name lookup returns its own error in place of the refusal.
  if (!name) return std::move(name).error();
  return Error::vtype("the objective uses the inverted binary variable '" + *name +
                      "'; run PyReduceInvertedBinaryPass first");
}

}  // namespace ov
