// The built-in analyses as Python classes, and the classes that carry their results.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"
#include "transform/analysis/check_infeasible/check_infeasible_analysis.hpp"
#include "transform/analysis/check_specs/check_specs_analysis.hpp"
#include "transform/analysis/max_bias/max_bias_analysis.hpp"
#include "transform/analysis/min_value/min_value_analysis.hpp"
#include "transform/analysis/specs/specs_analysis.hpp"

namespace ov::py {

// Each holds the core analysis itself, so that a step made from the object is a copy of it.
struct PyCheckModelSpecsAnalysis
    : PyClass<PyCheckModelSpecsAnalysis, ClassId::PyCheckModelSpecsAnalysis,
              CheckModelSpecsAnalysis> {
  // Registers the constructor and the shared analysis members.
  static void define(ClassBuilder<PyCheckModelSpecsAnalysis>& c);
};
struct PyMaxBiasAnalysis : PyClass<PyMaxBiasAnalysis, ClassId::PyMaxBiasAnalysis, MaxBiasAnalysis> {
  static void define(ClassBuilder<PyMaxBiasAnalysis>& c);
};
struct PyMinValueForConstraintAnalysis
    : PyClass<PyMinValueForConstraintAnalysis, ClassId::PyMinValueForConstraintAnalysis,
              MinValueForConstraintAnalysis> {
  static void define(ClassBuilder<PyMinValueForConstraintAnalysis>& c);
};
struct PySpecsAnalysis : PyClass<PySpecsAnalysis, ClassId::PySpecsAnalysis, SpecsAnalysis> {
  static void define(ClassBuilder<PySpecsAnalysis>& c);
};
struct PyCheckInfeasibleConstraintsAnalysis
    : PyClass<PyCheckInfeasibleConstraintsAnalysis, ClassId::PyCheckInfeasibleConstraintsAnalysis,
              CheckInfeasibleConstraintsAnalysis> {
  static void define(ClassBuilder<PyCheckInfeasibleConstraintsAnalysis>& c);
};

// The max-bias result.
struct MaxBiasValue {
  // A context stores this value as a plain double under the max-bias id. It is wrapped into this
  // struct only when handed to Python.
  double val;
};
struct PyMaxBias : PyClass<PyMaxBias, ClassId::PyMaxBias, MaxBiasValue> {
  static void define(ClassBuilder<PyMaxBias>& c);
};
struct PyMinConstraintValues
    : PyClass<PyMinConstraintValues, ClassId::PyMinConstraintValues, MinConstraintValues> {
  static void define(ClassBuilder<PyMinConstraintValues>& c);
};

// A bound function returning `MaxBiasValue` or `MinConstraintValues`, such as `run_max_bias`,
// gives Python an instance of the wrapping class.
template <>
struct ToPy<MaxBiasValue> : WrapAs<PyMaxBias> {};
template <>
struct ToPy<MinConstraintValues> : WrapAs<PyMinConstraintValues> {};

}  // namespace ov::py
