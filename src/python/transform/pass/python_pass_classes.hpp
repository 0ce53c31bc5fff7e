// The five base classes through which Python subclasses act as passes of every kind.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/frame/py_class.hpp"

namespace ov::py {

// Instances carry nothing native: a subclass keeps its state in its instance dictionary.
struct PythonPassBase {};

struct PyTransformationPass
    : PyClass<PyTransformationPass, ClassId::PyTransformationPass, PythonPassBase> {
  static void define(ClassBuilder<PyTransformationPass>& c);
};
struct PyAnalysisPass : PyClass<PyAnalysisPass, ClassId::PyAnalysisPass, PythonPassBase> {
  static void define(ClassBuilder<PyAnalysisPass>& c);
};
struct PyControlFlowPass : PyClass<PyControlFlowPass, ClassId::PyControlFlowPass, PythonPassBase> {
  static void define(ClassBuilder<PyControlFlowPass>& c);
};
struct PyCompositePass : PyClass<PyCompositePass, ClassId::PyCompositePass, PythonPassBase> {
  static void define(ClassBuilder<PyCompositePass>& c);
};
struct PyMetaAnalysisPass
    : PyClass<PyMetaAnalysisPass, ClassId::PyMetaAnalysisPass, PythonPassBase> {
  static void define(ClassBuilder<PyMetaAnalysisPass>& c);
};

/// Whether `type` is a class derived from `PyTransformationPass` or `PyCompositePass` (the
/// passes that leave artifacts); runs no Python code.
bool is_artifact_pass_class(PyObject* type);

}  // namespace ov::py
