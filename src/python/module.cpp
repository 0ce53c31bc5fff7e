// The extension module `_ov`: multi-phase initialisation adding the module attributes, the
// defined classes, the backward registrations and the exception types in their fixed order.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>

#include "base/panic.hpp"
#include "python/classes.hpp"
#include "python/error/exception_types.hpp"
#include "python/error/interrupt_hook.hpp"
#include "python/error/py_error.hpp"
#include "python/expression/quicksum.hpp"
#include "python/frame/class_registry.hpp"
#include "python/frame/extract.hpp"
#include "python/frame/py_ref.hpp"
#include "python/transform/pass/backward_registration.hpp"
#include "python/unwind/panic_bridge.hpp"

namespace ov::py {

namespace {

// A fixed str or int fails only when memory is exhausted: that ends the import as a panic.
PyRef fixed_object(PyObject* object) {
  // A null pointer is the only failure these constructors report. The pending error is written out
  // as unraisable before the panic, so its text still reaches stderr.
  if (object == nullptr) [[unlikely]] {
    PyErr_WriteUnraisable(nullptr);
    panic("could not make a module attribute");
  }
  return PyRef::steal(object);
}

// Takes ownership of both references. It appends `name` to the module's `__all__` list, creating
// an empty list as `__all__` when the attribute is absent, and then sets the attribute itself. If
// `__all__` exists but is not a list, the result is a downcast error and nothing is added.
PyResult<void> add_to_module(PyObject* module, PyRef name, PyRef value) {
  PyObject* all = PyObject_GetAttrString(module, "__all__");
  if (all == nullptr) {
    // Only a missing attribute is recovered from; any other lookup error ends the call.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return py_fail_fetched();
    PyErr_Clear();
    all = PyList_New(0);
    if (all == nullptr) return py_fail_fetched();
    if (PyObject_SetAttrString(module, "__all__", all) < 0) {
      Py_DECREF(all);
      return py_fail_fetched();
    }
  }
  // `all` is a new reference on both paths (the attribute lookup or the new list), so it is stolen
  // here and released on every return below.
  PyRef all_ref = PyRef::steal(all);
  if (!PyList_Check(all)) return py_fail(downcast_error(all, "list"));
  if (PyList_Append(all, name.get()) < 0) {
    PyErr_WriteUnraisable(nullptr);
    panic("could not append __name__ to __all__");
  }
  if (PyObject_SetAttr(module, name.get(), value.get()) < 0) return py_fail_fetched();
  return {};
}

// Builds `quicksum` as a function bound to the module, with the module's name as its `__module__`.
// It is added under the function's own `__name__`, so the exported name comes from
// `quicksum_definition()`.
PyResult<void> add_quicksum(PyObject* module) {
  PyObject* module_name = PyModule_GetNameObject(module);
  if (module_name == nullptr) return py_fail_fetched();
  PyObject* function = PyCMethod_New(quicksum_definition(), module, module_name, nullptr);
  // `module_name` is released right after the call, because the function object takes its own
  // reference to it.
  Py_DECREF(module_name);
  if (function == nullptr) return py_fail_fetched();
  PyRef function_ref = PyRef::steal(function);
  PyObject* name = PyObject_GetAttrString(function, "__name__");
  if (name == nullptr) return py_fail_fetched();
  return add_to_module(module, PyRef::steal(name), std::move(function_ref));
}

// A class enters the module under the name in its class info. A failure to get its type object
// ends the call before anything is added.
PyResult<void> add_class_to_module(PyObject* module, ClassId id) {
  PyTypeObject* type = OV_TRY(class_type_object(id));
  PyRef name = fixed_object(PyUnicode_FromString(class_info(id).name));
  return add_to_module(module, std::move(name), PyRef::borrow(reinterpret_cast<PyObject*>(type)));
}

// The order is fixed. Classes are defined before they are added, and backward mappings are
// registered after the classes and before the exception types. The first failure stops every later
// step, leaving the module partly filled.
PyResult<void> populate_module(PyObject* module) {
  OV_TRY(install_interrupt_hook());
  define_classes();
  OV_TRY(add_to_module(module, fixed_object(PyUnicode_FromString("__version__")),
                       fixed_object(PyUnicode_FromString(OV_VERSION))));
  OV_TRY(add_to_module(module, fixed_object(PyUnicode_FromString("__capsule_abi__")),
                       fixed_object(PyLong_FromLong(1))));
  OV_TRY(add_quicksum(module));
  // Ids 0 to kExportedClassCount - 1 are exported, so their order in `ClassId` is their order in
  // `__all__`.
  for (size_t i = 0; i < kExportedClassCount; ++i) {
    OV_TRY(add_class_to_module(module, static_cast<ClassId>(i)));
  }
  register_backward_mappings();
  for (int i = 0; i < kModuleExceptionCount; ++i) {
    PyObject* type = exception_type(static_cast<PyExc>(i));
    PyObject* name = PyType_GetName(reinterpret_cast<PyTypeObject*>(type));
    if (name == nullptr) return py_fail_fetched();
    OV_TRY(add_to_module(module, PyRef::steal(name), PyRef::borrow(type)));
  }
  return {};
}

// This is the Py_mod_exec contract: 0 on success, or -1 with a Python exception set. A failed
// result restores its error as the current exception. Any C++ exception becomes the generic panic
// error, so nothing crosses the C boundary.
int module_exec(PyObject* module) noexcept {
  try {
    auto populated = populate_module(module);
    if (populated) return 0;
    std::move(populated).error().restore();
  } catch (...) {
    raise_generic_panic();
  }
  return -1;
}

// Py_MOD_GIL_NOT_USED lets a free-threaded interpreter import the module without re-enabling the
// GIL.
PyModuleDef_Slot g_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&module_exec)},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

// A state size of 0 gives the module no per-module state; all of its content is attributes.
PyModuleDef g_module = {
    PyModuleDef_HEAD_INIT, "_ov", "", 0, nullptr, g_slots, nullptr, nullptr, nullptr,
};

}  // namespace

}  // namespace ov::py

// Multi-phase initialisation: the definition is returned, and the interpreter then creates the
// module and runs module_exec on it.
PyMODINIT_FUNC PyInit__ov() { return PyModuleDef_Init(&ov::py::g_module); }
