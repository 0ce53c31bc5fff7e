// Monomial reduction by variable type, with the environment read-locked for a batch.
#pragma once

#include <cstdint>
#include <vector>

#include "core/environment/environment.hpp"
#include "core/expression/term/term.hpp"

namespace ov {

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
