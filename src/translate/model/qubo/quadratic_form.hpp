// The checks a model passes before it is exported as a QUBO matrix or as BQM arrays.
#pragma once

#include <optional>
#include <string_view>

#include "core/model/model.hpp"

namespace ov {

// The texts of the `Vtype` errors, which the two exports word differently.
struct VtypeRefusals {
  std::string_view several;  // the objective uses variables of two or more types
  std::string_view other;    // its one type is neither Binary nor Spin
};

/// Checks, in this order, that the objective holds no nonzero higher-order coefficient (a NaN is
/// not zero; `ModelNotQuadratic`), that the model has no constraint (`ModelNotUnconstrained`),
/// that its sense is Min (`ModelSenseNotMinimize`), and that the variables of the objective's
/// nonzero terms (InvertedBinary ones not counted) are of one type, Binary or Spin (`Vtype` with
/// the texts given). That type, or nullopt when the objective uses no variable.
[[nodiscard]] Result<std::optional<Vtype>> check_quadratic_form(const Model& model,
                                                                const VtypeRefusals& refusals);

}  // namespace ov
