// Monomial reduction by variable type, with the environment read-locked for a batch.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/environment/environment.hpp"
#include "core/expression/expression.hpp"
#include "core/expression/term/term.hpp"

namespace ov {

// What reduction needs of one factor, read from the environment once per operand instead of
// once per product.
struct Factor {
  uint32_t idx;
  uint32_t twin;  // valid when `has_twin`
  Vtype vtype;
  bool has_twin;
};

/// `VariableNotExisting` with the index in decimal.
[[gnu::cold, gnu::noinline]] Error missing_factor(uint32_t idx);

/// The record of `idx`, or null. Read in place when the table holds it at position `idx` (no
/// index below it missing, the usual case), else by the table's search: products look up every
/// factor of every term, and a call per factor would cost more than the rest of the step.
inline const Variable* record_of(const VariableTable& table, uint32_t idx) noexcept {
  if (idx < table.size()) {
    const auto entry = *VariableTable::const_iterator(&table, idx);
    if (entry.first == idx) return &entry.second;
  }
  return table.find(idx);
}

/// The factor record of `idx`; `VariableNotExisting` (the index) when the environment lacks it.
[[nodiscard]] inline Result<Factor> factor_of(const Environment& env, uint32_t idx) {
  const Variable* v = record_of(env.variable_map(), idx);
  if (v == nullptr) [[unlikely]]
    return fail(missing_factor(idx));
  return Factor{idx, v->counterpart.value_or(0), v->vtype, v->counterpart.has_value()};
}

// The nonzero terms of an expression as factor lists: linear terms by index, then quadratic
// entries row by row, then higher-order entries in map order (the orders of `scaled_terms`).
struct FlatTerms {
  std::vector<double> coefficients;
  std::vector<uint32_t> starts;  // term k's factors: [starts[k], starts[k + 1])
  std::vector<Factor> factors;   // only the indices are set unless built `with_types`
  size_t linear_end = 0;         // terms [0, linear_end) are linear
  size_t quadratic_end = 0;      // then quadratic up to here, higher-order after

  size_t size() const noexcept { return coefficients.size(); }
  std::span<const Factor> term(size_t k) const noexcept {
    return {factors.data() + starts[k], factors.data() + starts[k + 1]};
  }
};

/// Flattens `e`; with `env`, every factor's type and twin are read too (`VariableNotExisting`
/// for a factor the environment no longer holds).
[[nodiscard]] Result<FlatTerms> flatten_terms(const Expression& e, const Environment* env);

/// The room to make in the higher-order store of the product of `a` and `b`: as many entries as
/// it can come to hold, when that is many (0 otherwise). A store that grows rehashes every node it
/// holds at once, a pause no poll can break (a quarter of a second at a million and a half terms),
/// and one made at its size lists its nodes in the order they came, which frees them faster. It
/// can hold no more entries than the pairs and scaled terms that make one (every pair but the
/// linear ones has three factors or more), nor than the monomials of degree 3 up to the largest
/// product's over the variables the two hold; and never more than 2^26 entries.
[[nodiscard]] size_t higher_order_room(const FlatTerms& a, const FlatTerms& b);

/// Adds the reduced product of two linear factors (types required) with coefficient `c` to `out`.
void add_linear_product(Expression& out, const Factor& v, const Factor& w, double c);

/// A quadratic store holding the one entry (row, column) = `bias` (row < column), as the first
/// entry of a product makes it.
Quadratic one_entry_store(uint32_t row, uint32_t column, double bias);

// Adds reduced products to an expression. Keeps its buffers across calls, so adding allocates
// only when a store grows or a new higher-order key is stored. A product of d factors costs time
// linear in d when both factor lists are ascending by index (as `flatten_terms` lists them),
// d log d otherwise.
class ProductSink {
 public:
  explicit ProductSink(Expression& out) noexcept : out_(out) {}

  /// Adds the reduced product of the two factor lists with coefficient `c` (types required).
  void add_product(std::span<const Factor> a, std::span<const Factor> b, double c);
  /// Adds a term as it stands, without reduction, by the rules of `Expression::add_terms`.
  void add_unreduced(std::span<const Factor> factors, double c);
  void add_constant(double c) { out_.offset += c; }
  /// Makes the output's higher-order store, when the sink first needs it, with room for `terms`
  /// entries (none when 0).
  void expect_higher_order(size_t terms) noexcept { higher_order_room_ = terms; }
  /// Adds the reduced product of `v` and the higher-order entry `key` with coefficient `c`,
  /// reading the key's factors from `env` (`VariableNotExisting` for the first one it lacks,
  /// nothing added then). When the product only inserts `v` into the monomial, the new key is
  /// the old text with `v` spliced in, unparsed and unformatted.
  [[nodiscard]] Status add_key_product(const Environment& env, const std::string& key,
                                       const Factor& v, double c);

 private:
  /// Both lists in one ascending run in `merged_`.
  void merge(std::span<const Factor> a, std::span<const Factor> b);
  /// The output's higher-order store, made with the room expected.
  HigherOrder& make_higher_order();
  /// `reduced_` (ascending) as a higher-order term.
  void add_reduced(double c);
  /// `key_` as a higher-order term.
  void add_key(double c);
  /// Adds the product as `add_key_product` does when it only inserts `v` into a key written
  /// as `HigherOrderKey::format_sorted` writes; false, and nothing added, otherwise.
  bool add_inserted(const Environment& env, const std::string& key, const Factor& v, double c);

  Expression& out_;
  std::vector<Factor> merged_;
  std::vector<uint32_t> reduced_;
  std::vector<uint32_t> indices_;
  std::vector<Factor> factors_;
  std::string key_;
  size_t higher_order_room_ = 0;
};

/// Adds the term of `sorted` (three or more indices, ascending) to a higher-order store through
/// a reused key buffer: no allocation when the key is already stored.
void add_higher(HigherOrder& store, std::span<const uint32_t> sorted, double c, std::string& key);

// Holds the environment's read lock for its lifetime, so a batch of reductions locks once; no
// other lock of the environment may be taken meanwhile. A factor that the environment does not
// register panics.
class Reducer {
 public:
  explicit Reducer(const EnvHandle& env) : env_(env.read()) {}

  /// The reduced term of v * (monomial, c): Binary and InvertedBinary idempotent, Spin squares
  /// to one, Integer and Real keep powers, a variable with its twin gives the constant 0.0.
  Term mul_monomial(uint32_t v, std::vector<uint32_t> monomial, double c);
  /// The same for v * (a, c), without building a list.
  Term mul_linear_term(uint32_t v, uint32_t a, double c);

 private:
  struct Count {
    uint32_t idx;
    uint32_t times;
    Vtype vtype;
  };
  const Variable& lookup(uint32_t idx) const;

  ReadGuard<Environment> env_;
  std::vector<Count> counts_;
};

}  // namespace ov
