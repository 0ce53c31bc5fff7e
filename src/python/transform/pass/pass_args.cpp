// The model and context arguments of direct pass runs.
#include "python/transform/pass/pass_args.hpp"

#include <utility>

namespace ov::py {

// The read lock is held only for the clone and the shared borrow only until return, so the
// returned copy is tied to neither.
PyResult<ModelArg> ModelArg::extract(PyObject* object) {
  OV_TRY(PyModel::downcast(object));
  SharedBorrow held = OV_TRY(PyModel::borrow(object));
  InterruptPoll poll;
  return ModelArg{OV_TRY(as_py_result(PyModel::payload(object).model.read()->clone(poll)))};
}

PyResult<ModelInPlaceArg> ModelInPlaceArg::extract(PyObject* object) {
  OV_TRY(PyModel::downcast(object));
  SharedBorrow held = OV_TRY(PyModel::borrow(object));
  // The borrow moves into the result, so it lasts until the call ends, while the handle gives
  // reads of the model where it lies.
  return ModelInPlaceArg{std::move(held), PyModel::payload(object).model};
}

PyResult<ModelDeepCopyArg> ModelDeepCopyArg::extract(PyObject* object) {
  OV_TRY(PyModel::downcast(object));
  SharedBorrow held = OV_TRY(PyModel::borrow(object));
  InterruptPoll poll;
  // deep_clone gives the copy a new environment, so the run cannot reach the caller's model.
  return ModelDeepCopyArg{
      OV_TRY(as_py_result(PyModel::payload(object).model.read()->deep_clone(poll)))};
}

PyResult<ContextArg> ContextArg::extract(PyObject* object) {
  OV_TRY(PyPassContext::downcast(object));
  SharedBorrow held = OV_TRY(PyPassContext::borrow(object));
  ContextHandle context = PyPassContext::payload(object);
  return ContextArg{std::move(held), std::move(context)};
}

PyResult<SolutionArg> SolutionArg::extract(PyObject* object) {
  OV_TRY(PySolution::downcast(object));
  SharedBorrow held = OV_TRY(PySolution::borrow(object));
  // The borrow ends on return; only another reference to the handle is kept, and no lock is taken
  // until `copy`.
  return SolutionArg{PySolution::payload(object)};
}

}  // namespace ov::py
