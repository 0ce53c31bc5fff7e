// The BQM import: names, a type and coefficient arrays as a minimising model on a new
// environment.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/interrupt.hpp"
#include "core/expression/term/term.hpp"
#include "core/model/model.hpp"

namespace ov {

// Builds the model in the steps of the import: variables and constant, then the linear terms,
// then the quadratic terms, so that the caller can check its own arrays between the steps.
// The result is what adding each entry as a small expression (`VarRef::mul_scalar`, or
// `VarRef::mul_var` then `Expression::scale`, then `Expression::add_assign`) would give, bit for
// bit, stores and their presence included, but each entry costs O(1) and the stores are built
// once at the end. After a failed step the builder must be dropped. Every step asks the
// interrupt hook as it goes and fails with `Interrupted` when asked to stop.
class BqmBuilder {
 public:
  /// A model named `name` ("unnamed"), sense Min, on a new environment holding the variables
  /// `names` in order, each of type `vtype` with its default bounds; position p stands for the
  /// p-th name. The objective's constant is `offset`. Fails with the errors of adding a variable.
  [[nodiscard]] static Result<BqmBuilder> create(std::span<const std::string> names, Vtype vtype,
                                                 double offset, std::optional<std::string> name);

  /// Adds coefficients[k]·x[positions[k]] for each k in order; repeated positions add up. The
  /// spans must be of one length (panics otherwise). A position not below the number of names
  /// fails with `IndexOutOfBounds`.
  [[nodiscard]] Status add_linear(std::span<const double> coefficients,
                                  std::span<const uint64_t> positions);

  /// Adds coefficients[k]·x[rows[k]]·x[cols[k]] for each k in order, the product reduced by the
  /// variables' type (x·x of a binary variable is x, of a spin variable 1); (r, c) and (c, r)
  /// name one pair. The spans must be of one length (panics otherwise). A row, then a column,
  /// not below the number of names fails with `IndexOutOfBounds`.
  [[nodiscard]] Status add_quadratic(std::span<const double> coefficients,
                                     std::span<const uint64_t> rows,
                                     std::span<const uint64_t> cols);

  /// The model with every term added.
  [[nodiscard]] Result<Model> finish() &&;

 private:
  struct Pair {
    uint32_t row;  // the lower position
    uint32_t col;
    double coefficient;
  };

  explicit BqmBuilder(Model model) : model_(std::move(model)) {}
  [[nodiscard]] Status check_position(std::string_view array, size_t k, uint64_t position) const;
  void add_linear_coefficient(size_t position, double coefficient);

  Model model_;
  size_t n_ = 0;
  Term::Kind diagonal_ = Term::Kind::Linear;  // what x·x reduces to for this type
  // The linear store, dense until `finish`.
  std::vector<double> linear_;
  std::vector<uint8_t> linear_stored_;
  // Nonzero quadratic entries in the order added, summed per pair in that order by `finish`.
  std::vector<Pair> pairs_;
  bool quadratic_store_ = false;  // a quadratic product was added, even with coefficient 0
  InterruptPoll poll_;
};

}  // namespace ov
