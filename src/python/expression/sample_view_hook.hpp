// The sample-view form of `PyExpression.evaluate_sample`, plugged in by the solution classes.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>

#include "core/solution/solution.hpp"
#include "core/utils/shared.hpp"
#include "python/error/py_error.hpp"

namespace ov::py {

// One sample of a shared solution.
struct SampleRef {
  Shared<Solution> solution;
  size_t row;
};

/// A sample view's solution and row, or the view's extraction failure.
using SampleViewExtractor = PyResult<SampleRef> (*)(PyObject* object);

/// Installs the extractor (a static constructor of the solution classes, through `ModuleHook`).
/// Until then every object fails the form with the type-mismatch error naming "PySampleView".
void set_sample_view_extractor(SampleViewExtractor extractor) noexcept;

}  // namespace ov::py
