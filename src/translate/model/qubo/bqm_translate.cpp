// The BQM import.
#include "translate/model/qubo/bqm_translate.hpp"

#include <algorithm>
#include <utility>

#include "base/panic.hpp"
#include "core/utils/index_sort.hpp"

namespace ov {

namespace {

void check_lengths(size_t a, size_t b) {
  if (a != b) {
    panic("BQM arrays of one group differ in length: " + std::to_string(a) + " and " +
          std::to_string(b));
  }
}

}  // namespace

Result<BqmBuilder> BqmBuilder::create(std::span<const std::string> names, Vtype vtype,
                                      double offset, std::optional<std::string> name) {
  BqmBuilder builder(Model::with_new_environment(std::move(name)));
  Model& model = builder.model_;
  for (size_t p = 0; p < names.size(); ++p) {
    OV_TRY(builder.poll_.step());
    const VarRef var =
        OV_TRY(Environment::add_variable(model.environment, names[p], vtype, std::nullopt));
    // In the fresh environment position p's variable has index p.
    if (p == 0) builder.diagonal_ = var.mul_linear_term(var.idx(), 1.0).kind;
  }
  builder.n_ = names.size();
  builder.linear_.assign(builder.n_, 0.0);
  builder.linear_stored_.assign(builder.n_, 0);
  model.objective.offset = model.objective.offset + offset;
  return builder;
}

Status BqmBuilder::check_position(std::string_view array, size_t k, uint64_t position) const {
  if (position < n_) [[likely]]
    return {};
  std::string text(array);
  text += '[';
  text += std::to_string(k);
  text += "] is ";
  text += std::to_string(position);
  text += ", but there ";
  text += n_ == 1 ? "is only 1 variable" : "are only " + std::to_string(n_) + " variables";
  return fail(Error::index_out_of_bounds(std::move(text)));
}

// `Linear::add_term`: zeros are skipped, a new coefficient is added to the stored one.
void BqmBuilder::add_linear_coefficient(size_t position, double coefficient) {
  if (coefficient == 0.0) return;
  if (linear_stored_[position] != 0) {
    linear_[position] = coefficient + linear_[position];
  } else {
    linear_[position] = coefficient;
    linear_stored_[position] = 1;
  }
}

// Each entry stands for a small expression c·x added to the objective: scaling it by c made its
// constant c·0.0 (NaN for an infinite or NaN c), which is added to the objective's constant.
Status BqmBuilder::add_linear(std::span<const double> coefficients,
                              std::span<const uint64_t> positions) {
  check_lengths(coefficients.size(), positions.size());
  double& offset = model_.objective.offset;
  for (size_t k = 0; k < positions.size(); ++k) {
    OV_TRY(poll_.step());
    OV_TRY(check_position("linear_indices", k, positions[k]));
    const double c = coefficients[k];
    offset = offset + c * 0.0;
    add_linear_coefficient(size_t(positions[k]), c);
  }
  return {};
}

// Each entry stands for the product x_r·x_c, reduced, scaled by c and added: a spin square is
// the constant c·1.0; a binary square the linear term c; any other product a quadratic term,
// whose store the objective then holds even for c = 0. The constant of the other products is
// c·0.0.
Status BqmBuilder::add_quadratic(std::span<const double> coefficients,
                                 std::span<const uint64_t> rows, std::span<const uint64_t> cols) {
  check_lengths(coefficients.size(), rows.size());
  check_lengths(coefficients.size(), cols.size());
  double& offset = model_.objective.offset;
  pairs_.reserve(pairs_.size() + coefficients.size());
  for (size_t k = 0; k < coefficients.size(); ++k) {
    OV_TRY(poll_.step());
    OV_TRY(check_position("quads_rows", k, rows[k]));
    OV_TRY(check_position("quads_cols", k, cols[k]));
    const auto r = static_cast<uint32_t>(rows[k]);
    const auto c = static_cast<uint32_t>(cols[k]);
    const double q = coefficients[k];
    const Term::Kind kind = r == c ? diagonal_ : Term::Kind::Quadratic;
    if (kind == Term::Kind::Constant) {
      offset = offset + q * 1.0;
      continue;
    }
    offset = offset + q * 0.0;
    if (kind == Term::Kind::Linear) {
      add_linear_coefficient(r, q);
      continue;
    }
    quadratic_store_ = true;
    if (q != 0.0) pairs_.push_back({std::min(r, c), std::max(r, c), q});
  }
  return {};
}

Result<Model> BqmBuilder::finish() && {
  Expression& objective = model_.objective;
  for (size_t p = 0; p < n_; ++p) {
    OV_TRY(poll_.step());
    if (linear_stored_[p] != 0)
      objective.linear.add_term_back(static_cast<uint32_t>(p), linear_[p]);
  }
  if (!quadratic_store_) return std::move(model_);
  objective.quadratic.emplace();
  // Two stable counting sorts, by column and then by row: the pairs come out row by row, each
  // row's columns ascending, and the entries of one pair in the order they were added.
  OV_TRY(stable_sort_by_index_pair(
      pairs_, [](const Pair& p) { return p.row; }, [](const Pair& p) { return p.col; },
      [&](uint64_t weight) { return poll_.step(weight); }));
  for (size_t k = 0; k < pairs_.size();) {
    const uint32_t row = pairs_[k].row;
    Neighborhood entries;
    size_t end = k;
    while (end < pairs_.size() && pairs_[end].row == row) ++end;
    // A step per entry: a row may hold every other variable.
    OV_TRY(poll_.step(end - k));
    entries.terms.reserve(end - k);
    for (; k < end; ++k) {
      const Pair& p = pairs_[k];
      if (!entries.empty() && entries.terms.back().idx == p.col) {
        entries.terms.back().bias = entries.terms.back().bias + p.coefficient;
      } else {
        entries.terms.push_back({p.coefficient, p.col});
      }
    }
    objective.quadratic->adj.push_back(TwoVarTerm{row, std::move(entries)});
  }
  return std::move(model_);
}

}  // namespace ov
