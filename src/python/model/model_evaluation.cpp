// Model evaluation on shared solutions, in the one lock order of the core's shared entry points.
#include "python/model/model_evaluation.hpp"

#include <utility>

#include "core/model/shared_evaluation.hpp"

namespace ov::py::model_evaluation {

// Forwards the model handle itself; evaluate_shared takes the solution's lock before the model's.
Result<Solution> evaluate(const PyModelPayload& self, SolutionHandle solution,
                          Optional<double> tol) {
  return evaluate_shared(self.model, solution, tol);
}

Result<ResultRef> evaluate_sample(const PyModelPayload& self, SampleRef sample,
                                  Optional<double> tol) {
  // The sample's row is read into a fresh one-row solution, which is wrapped in a newly made
  // handle, so the returned view always points at row 0.
  Solution one = OV_TRY(evaluate_sample_shared(self.model, sample.solution, sample.row, tol));
  return ResultRef{SolutionHandle::make(std::move(one)), 0};
}

Result<PyConstraintCollectionContent> violated_constraints(const PyModelPayload& self,
                                                           SampleRef sample, Optional<double> tol) {
  ConstraintCollection violated =
      OV_TRY(violated_constraints_shared(self.model, sample.solution, sample.row, tol));
  // The collection owns these copies rather than referring back to the model's constraints.
  return standalone(std::move(violated));
}

}  // namespace ov::py::model_evaluation
