// The base classes of Python-defined passes: one constructor that ignores its arguments.
#include "python/transform/pass/python_pass_classes.hpp"

#include "python/frame/bind.hpp"
#include "python/frame/class_builder.hpp"

namespace ov::py {

namespace {

// Allocates an instance of the class being instantiated; the arguments are the subclass's
// initialiser's business.
template <class C>
PyObject* python_pass_new(PyTypeObject* type, PyObject*, PyObject*) noexcept {
  return run_entry<PyObject*>(
      [&]() -> PyResult<PyObject*> {
        PyRef object = OV_TRY(C::wrap_in(type, PythonPassBase{}));
        return object.release();
      },
      nullptr);
}

template <class C>
void define_base(ClassBuilder<C>& c) {
  c.subclassable();
  c.raw_constructor(&python_pass_new<C>, "(*args, **kwargs)");
}

}  // namespace

bool is_artifact_pass_class(PyObject* type) {
  if (!PyType_Check(type)) return false;
  auto* t = reinterpret_cast<PyTypeObject*>(type);
  return PyType_IsSubtype(t, PyTransformationPass::type_object_or_panic()) ||
         PyType_IsSubtype(t, PyCompositePass::type_object_or_panic());
}

void PyTransformationPass::define(ClassBuilder<PyTransformationPass>& c) { define_base(c); }
void PyAnalysisPass::define(ClassBuilder<PyAnalysisPass>& c) { define_base(c); }
void PyControlFlowPass::define(ClassBuilder<PyControlFlowPass>& c) { define_base(c); }
void PyCompositePass::define(ClassBuilder<PyCompositePass>& c) { define_base(c); }
void PyMetaAnalysisPass::define(ClassBuilder<PyMetaAnalysisPass>& c) { define_base(c); }

}  // namespace ov::py
