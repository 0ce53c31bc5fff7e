// The extension module `_ov`: multi-phase initialisation.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace {

// Appends the name to `__all__` (created empty at the first addition), then sets the attribute.
int add_export(PyObject* module, const char* name, PyObject* value) {
  if (value == nullptr) return -1;
  PyObject* all = PyObject_GetAttrString(module, "__all__");
  if (all == nullptr) {
    PyErr_Clear();
    all = PyList_New(0);
    if (all == nullptr || PyModule_AddObjectRef(module, "__all__", all) < 0) {
      Py_XDECREF(all);
      Py_DECREF(value);
      return -1;
    }
  }
  PyObject* text = PyUnicode_FromString(name);
  int rc = text == nullptr ? -1 : PyList_Append(all, text);
  Py_XDECREF(text);
  Py_DECREF(all);
  if (rc < 0) {
    Py_DECREF(value);
    return -1;
  }
  return PyModule_Add(module, name, value);
}

int ov_exec(PyObject* module) {
  if (add_export(module, "__version__", PyUnicode_FromString("0.6.16-beta.4")) < 0) return -1;
  if (add_export(module, "__capsule_abi__", PyLong_FromLong(1)) < 0) return -1;
  return 0;
}

PyModuleDef_Slot ov_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(ov_exec)},
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

PyModuleDef ov_module = {
    PyModuleDef_HEAD_INIT, "_ov", nullptr, 0, nullptr, ov_slots, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__ov() { return PyModuleDef_Init(&ov_module); }
