// Pipelines: `PyPipeline`, named step lists composed and edited from Python, and the two
// ready-made pipelines.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/frame/py_class.hpp"
#include "transpiler/pass.hpp"

namespace ov::py {

struct PyPipeline : PyClass<PyPipeline, ClassId::PyPipeline, PassPipeline> {
  static void define(ClassBuilder<PyPipeline>& c);
};

struct PyToBinaryMinimizationPipeline
    : PyClass<PyToBinaryMinimizationPipeline, ClassId::PyToBinaryMinimizationPipeline,
              PassPipeline> {
  static void define(ClassBuilder<PyToBinaryMinimizationPipeline>& c);
};

struct PyToUnconstrainedBinaryPipeline
    : PyClass<PyToUnconstrainedBinaryPipeline, ClassId::PyToUnconstrainedBinaryPipeline,
              PassPipeline> {
  static void define(ClassBuilder<PyToUnconstrainedBinaryPipeline>& c);
};

/// "to-binary-minimization": check-specs, change-sense to Min, binary-spin to Binary ("b"),
/// integer-to-binary; every pass new.
PassPipeline to_binary_minimization();
/// "constrained-to-unconstrained": the above made unconstrained, the equalities moved into the
/// objective with `penalty_scaling`.
PassPipeline constrained_to_unconstrained(double penalty_scaling);

}  // namespace ov::py
