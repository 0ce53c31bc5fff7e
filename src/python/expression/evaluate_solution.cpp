// `PyExpression.evaluate` on a whole solution.
#include "python/expression/evaluate_solution.hpp"

#include <vector>

#include "core/expression/evaluate_samples.hpp"
#include "python/utilities/numpy_arrays.hpp"

namespace ov::py::expression_body {

// The solution's read is held only inside the lambda, around the expression's read, and the
// float64 array is built from the copied values afterwards.
PyResult<PyRef> evaluate(const PyExprContent& source, SolutionHandle sol) {
  const std::vector<double> values = OV_TRY(as_py_result([&] {
    const auto solution = sol.read();
    return source.read([&](const Expression& e) { return evaluate_samples(e, *solution); });
  }()));
  return new_float64_vector(values);
}

}  // namespace ov::py::expression_body
