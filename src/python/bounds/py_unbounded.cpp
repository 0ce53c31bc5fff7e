// `PyUnbounded`'s constructor (always refused) and the text of its instances.
#include "python/frame/entry.hpp"
#include "python/utilities/unbounded.hpp"

namespace ov::py {

namespace {

constexpr ParameterDescription kNew{"__new__", "PyUnbounded", {}, 0, 0};

PyResult<PyRef> unbounded_new(PyTypeObject*, const Arguments&) {
  return py_fail_fixed(PyExc::OrvelaError,
                       "Unbounded cannot be instantiated directly. Use the `Unbounded` type.");
}

PyResult<PyRef> text(PyObject*) { return make_str("Unbounded"); }

const PyType_Slot kSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&new_entry<kNew, &unbounded_new>)},
    {Py_tp_str, reinterpret_cast<void*>(&object_entry<&text, PyObject*>)},
    {Py_tp_repr, reinterpret_cast<void*>(&object_entry<&text, PyObject*>)},
};

const MethodBlock kBlock{{}, kSlots};

}  // namespace

OV_PY_METHOD_BLOCK(ClassId::PyUnbounded, kBlock);

}  // namespace ov::py
