// The BQM export: a quadratic, unconstrained, minimising model as flat arrays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/model.hpp"

namespace ov {

// A binary quadratic model: the constant, a linear coefficient per position, and quadratic term
// k as quadratic[k]·x[rows[k]]·x[cols[k]]; position p stands for the p-th name.
struct BqmParts {
  double offset = 0.0;
  std::vector<double> linear;
  std::vector<double> quadratic;
  std::vector<int32_t> rows;
  std::vector<int32_t> cols;
  Vtype vtype = Vtype::Binary;
  std::vector<std::string> names;
};

/// The BQM of a model, after `check_quadratic_form` ("variables have different vtypes", also for
/// an objective without variables; "vtype is not Vtype.BINARY or Vtype.SPIN"). The positions are
/// the variables the model uses (`Model::variables`), in order of first use; a quadratic term's
/// row is its variable of the lower index. The offset is the constant when it is not 0.0. An
/// objective that uses an inverted-binary variable cannot be written with these positions and is
/// refused with `inverted_in_objective`, as the QUBO export refuses it. Reads the model only; the
/// environment is read-locked once per variable. `Interrupted` when the interrupt hook asks to
/// stop.
[[nodiscard]] Result<BqmParts> model_to_bqm(const Model& model);

}  // namespace ov
