// `PyModel.evaluate`, `evaluate_sample` and `violated_constraints`: samples judged against the
// model through the core's entry points that lock a solution before a model.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/constraint/constraint_collection.hpp"
#include "python/frame/bind.hpp"
#include "python/model/py_model.hpp"
#include "python/sol/py_solution.hpp"
#include "python/sol/solution_views.hpp"

namespace ov::py::model_evaluation {

/// A new solution: the given one's samples with every result of the model. The solution is
/// copied under its read lock before the model's is taken.
Result<Solution> evaluate(const PyModelPayload& self, SolutionHandle solution,
                          Optional<double> tol);
/// A view of row 0 of a new one-row solution holding the sample's results.
Result<ResultRef> evaluate_sample(const PyModelPayload& self, SampleRef sample,
                                  Optional<double> tol);
/// A new standalone collection of copies of the constraints the sample violates.
Result<PyConstraintCollectionContent> violated_constraints(const PyModelPayload& self,
                                                           SampleRef sample, Optional<double> tol);

}  // namespace ov::py::model_evaluation
