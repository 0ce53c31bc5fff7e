// The checks a model passes before it is exported as a QUBO matrix or as BQM arrays.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/interrupt.hpp"
#include "core/model/model.hpp"

namespace ov {

// The texts of the `Vtype` errors, which the two exports word differently.
struct VtypeRefusals {
  std::string_view several;  // the objective uses variables of two or more types
  std::string_view other;    // its one type is neither Binary nor Spin
};

// What the checks found: the one type of the objective's variables (none when it uses no
// variable) and those variables, each once in order of first use, inverted-binary ones left out
// (`Model::variables` of a model without constraints).
struct QuadraticForm {
  std::optional<Vtype> vtype;
  std::vector<uint32_t> variables;
  std::optional<uint32_t> inverted;  // the first inverted-binary variable used
};

/// Checks, in this order, that the objective holds no nonzero higher-order coefficient (a NaN is
/// not zero; `ModelNotQuadratic`), that the model has no constraint (`ModelNotUnconstrained`),
/// that its sense is Min (`ModelSenseNotMinimize`), and that the variables of the objective's
/// nonzero terms (InvertedBinary ones not counted) are of one type, Binary or Spin (`Vtype` with
/// the texts given). A variable the environment no longer holds fails with
/// `VariableNotExisting`. The environment is read-locked once per distinct variable. Steps
/// `poll` per term and variable: `Interrupted` when it asks to stop.
[[nodiscard]] Result<QuadraticForm> check_quadratic_form(const Model& model,
                                                         const VtypeRefusals& refusals,
                                                         InterruptPoll& poll);

/// The refusal of an objective that uses an inverted-binary variable (`form.inverted`), naming
/// it and the pass that removes it; `VariableNotExisting` if the environment lost it.
[[nodiscard]] Error inverted_in_objective(const Model& model, uint32_t inverted);

}  // namespace ov
