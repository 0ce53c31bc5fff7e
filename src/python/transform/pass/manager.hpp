// `PyPassManager` (a step list run on copies of models, and solutions mapped back) and
// `PyTransformationOutput` (what a run gives: the new model, the record and the context).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/frame/py_class.hpp"
#include "python/transform/pass/context.hpp"
#include "transpiler/manager.hpp"

namespace ov::py {

// Appended to only (`add`); a run reads it under the object's shared borrow.
struct PyPassManager : PyClass<PyPassManager, ClassId::PyPassManager, PassManager> {
  static void define(ClassBuilder<PyPassManager>& c);
};

// Never changed once a run has made it; its getters hand out copies.
struct TransformationOutput {
  TransformationRecord record;
  Model model;  // on the run's own copy of the environment
  ContextHandle context;
};

struct PyTransformationOutput
    : PyClass<PyTransformationOutput, ClassId::PyTransformationOutput, TransformationOutput> {
  static void define(ClassBuilder<PyTransformationOutput>& c);
};

template <>
struct ToPy<TransformationOutput> : WrapAs<PyTransformationOutput> {};

}  // namespace ov::py
