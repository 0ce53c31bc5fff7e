// The checks shared by the QUBO and BQM exports.
#include "translate/model/qubo/quadratic_form.hpp"

#include <string>

namespace ov {

Result<std::optional<Vtype>> check_quadratic_form(const Model& model,
                                                  const VtypeRefusals& refusals) {
  if (model.objective.higher_order) {
    for (const auto& [key, value] : model.objective.higher_order->entries) {
      if (value != 0.0) return fail(Error::model_not_quadratic());
    }
  }
  if (!model.constraints.empty()) return fail(Error::model_not_unconstrained());
  if (model.sense == Sense::Max) return fail(Error::model_sense_not_minimize());
  const std::vector<Vtype> vtypes = OV_TRY(model.vtypes());
  if (vtypes.size() > 1) return fail(Error::vtype(std::string(refusals.several)));
  if (vtypes.empty()) return std::optional<Vtype>();
  if (vtypes[0] != Vtype::Binary && vtypes[0] != Vtype::Spin) {
    return fail(Error::vtype(std::string(refusals.other)));
  }
  return std::optional<Vtype>(vtypes[0]);
}

}  // namespace ov
