// `PyEnvironment`: construction, queries, comparison, text, the active-environment context
// and the capsule methods.
#include "python/environment/py_environment.hpp"

#include <string>
#include <utility>
#include <vector>

#include "io/environment_text.hpp"
#include "python/frame/capsule.hpp"
#include "python/frame/entry.hpp"
#include "python/utilities/extract_objects.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

PyResult<EnvHandle> PyEnvironment::extract(PyObject* object) {
  return extract_held<PyEnvironment>(object, "_env", "Expected (Py)Environment");
}

namespace {

const EnvHandle& handle(PyObject* self) { return PyEnvironment::payload(self); }

constexpr ParameterDescription kNew{"__new__", "PyEnvironment", {}, 0, 0};

PyResult<PyRef> env_new(PyTypeObject* type, const Arguments&) {
  EnvHandle env = OV_TRY(PanicHookScope::run([] { return Environment::create(); }));
  return PyEnvironment::wrap_in(type, std::move(env));
}

PyResult<PyRef> get_id(PyObject* self) {
  auto borrow = OV_TRY(PyEnvironment::borrow(self));
  Uuid id = OV_TRY(PanicHookScope::run([&] { return Environment::id_of(handle(self)); }));
  PyObject* value = PyLong_FromUnsignedNativeBytes(
      &id, sizeof id, Py_ASNATIVEBYTES_NATIVE_ENDIAN | Py_ASNATIVEBYTES_UNSIGNED_BUFFER);
  if (value == nullptr) return py_fail_fetched();
  return PyRef::steal(value);
}

PyResult<PyRef> get_num_variables(PyObject* self) {
  auto borrow = OV_TRY(PyEnvironment::borrow(self));
  size_t count = OV_TRY(PanicHookScope::run([&] { return Environment::len(handle(self)); }));
  return PyRef::steal(PyLong_FromSize_t(count));
}

constexpr const char* kNameParam[] = {"name"};
constexpr ParameterDescription kGetVariable{"get_variable", "PyEnvironment", kNameParam, 0, 1};

PyResult<PyRef> get_variable(PyObject* self, const Arguments& args) {
  std::string_view name = OV_TRY(args.get(0, extract_str));
  auto borrow = OV_TRY(PyEnvironment::borrow(self));
  VarRef var = OV_TRY(PanicHookScope::run([&] { return Environment::get(handle(self), name); }));
  return PyVariable::wrap(std::move(var));
}

PyResult<PyRef> variables(PyObject* self) {
  auto borrow = OV_TRY(PyEnvironment::borrow(self));
  std::vector<VarRef> refs =
      OV_TRY(PanicHookScope::run([&] { return Environment::variables(handle(self)); }));
  return wrap_variable_list(std::move(refs));
}

PyResult<int> contains(PyObject* self, PyObject* operand) {
  auto name = extract_str(operand);
  if (!name) return py_fail(with_argument_note(std::move(name).error(), "varname"));
  auto borrow = OV_TRY(PyEnvironment::borrow(self));
  bool found = OV_TRY(PanicHookScope::run([&] {
    auto env = handle(self).read();
    return env->name_map().find(*name) != env->name_map().end();
  }));
  return found ? 1 : 0;
}

constexpr const char* kOtherParam[] = {"other"};
constexpr ParameterDescription kEqualContents{"equal_contents", "PyEnvironment", kOtherParam, 0,
                                              1};

PyResult<PyRef> equal_contents(PyObject* self, const Arguments& args) {
  EnvHandle other = OV_TRY(args.get(0, &PyEnvironment::extract));
  auto borrow = OV_TRY(PyEnvironment::borrow(self));
  bool equal = OV_TRY(
      PanicHookScope::run([&] { return Environment::equal_contents(handle(self), other); }));
  return boolean(equal);
}

PyResult<PyRef> richcompare(PyObject* self, PyObject* other, int op) {
  if (op == Py_NE) return negated_equality(self, other);
  if (op != Py_EQ) return not_implemented();
  auto other_env = PyEnvironment::extract(other);
  if (!other_env) return not_implemented();
  auto borrow = OV_TRY(PyEnvironment::borrow(self));
  bool equal = OV_TRY(PanicHookScope::run([&] {
    // One lock at a time: the identifiers first, then the contents.
    if (Environment::id_of(handle(self)) != Environment::id_of(*other_env)) return false;
    return Environment::equal_contents(handle(self), *other_env);
  }));
  return boolean(equal);
}

PyResult<PyRef> str(PyObject* self) {
  auto borrow = OV_TRY(PyEnvironment::borrow(self));
  std::string text = OV_TRY(PanicHookScope::run([&] {
    std::string out;
    fmt_display(out, *handle(self).read(), PyFmtOpts::display());
    return out;
  }));
  return make_str(text);
}

PyResult<PyRef> enter(PyObject* self) {
  auto borrow = OV_TRY(PyEnvironment::borrow(self));
  EnvHandle env = handle(self);
  OV_TRY(PanicHookScope::run([&]() -> PyResult<void> {
    if (!set_active_environment(env)) {
      return py_fail_fixed(PyExc::MultipleActiveEnvironmentsError,
                           "multiple active environments are not allowed");
    }
    return {};
  }));
  return PyEnvironment::wrap(std::move(env));
}

constexpr const char* kExitParams[] = {"_exc_type", "_exc_value", "_traceback"};
constexpr ParameterDescription kExit{"__exit__", "PyEnvironment", kExitParams, 0, 3};

PyResult<PyRef> exit(PyObject* self, const Arguments&) {
  auto borrow = OV_TRY(PyEnvironment::borrow(self));
  OV_TRY(PanicHookScope::run([] { clear_active_environment(); }));
  return none();
}

PyResult<PyRef> from_ctx(PyObject*) {
  EnvHandle env = OV_TRY(PanicHookScope::run([] { return get_active_environment(); }));
  return PyEnvironment::wrap(std::move(env));
}

const MethodDef kDefs[] = {
    getter_def("id", &getter_entry<&get_id>,
               "Return the internal environment identifier.\n"
               "\n"
               "The identifier is assigned by the core and is mainly useful when debugging\n"
               "environment mismatches across wrappers."),
    getter_def("num_variables", &getter_entry<&get_num_variables>,
               "Return the number of variables currently registered in the environment."),
    method_fastcall("get_variable", &fastcall_entry<kGetVariable, &get_variable>,
                    "get_variable($self, name)\n--\n\n"
                    "Look up a variable by name and wrap the resulting `VarRef`."),
    method_noargs("variables", &noargs_entry<&variables>,
                  "variables($self)\n--\n\n"
                  "Materialize all variables currently stored in the environment.\n"
                  "\n"
                  "Every variable handle is wrapped eagerly so Python callers can iterate\n"
                  "without keeping the environment's read lock open."),
    method_fastcall("equal_contents", &fastcall_entry<kEqualContents, &equal_contents>,
                    "equal_contents($self, other)\n--\n\n"),
    method_noargs("__enter__", &noargs_entry<&enter>,
                  "__enter__($self)\n--\n\n"
                  "Enter this environment as the active thread-local construction context.\n"
                  "\n"
                  "Nested active environments are rejected because many Python constructors\n"
                  "implicitly resolve through this context, and ambiguous scoping would make\n"
                  "accidental cross-environment objects difficult to diagnose."),
    method_fastcall("__exit__", &fastcall_entry<kExit, &exit>,
                    "__exit__($self, _exc_type, _exc_value, _traceback)\n--\n\n"
                    "Clear the active thread-local construction context on block exit."),
    method_noargs("_from_ctx", &noargs_entry<&from_ctx>,
                  "_from_ctx($cls)\n--\n\n"
                  "Resolve the currently active environment from thread-local context.\n"
                  "\n"
                  "This exists mainly so other Python wrapper constructors can share one\n"
                  "implementation path for explicit and implicit environment lookup.",
                  METH_CLASS),
};

const PyType_Slot kSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&new_entry<kNew, &env_new>)},
    {Py_tp_str, reinterpret_cast<void*>(&object_entry<&str, PyObject*>)},
    {Py_tp_richcompare,
     reinterpret_cast<void*>(&object_entry<&richcompare, PyObject*, PyObject*, int>)},
    {Py_sq_contains, reinterpret_cast<void*>(&value_entry<&contains, int, PyObject*, PyObject*>)},
};

const MethodBlock kBlock{kDefs, kSlots};

}  // namespace

OV_PY_CLASS(PyEnvironment);
OV_PY_METHOD_BLOCK(ClassId::PyEnvironment, kBlock);
OV_PY_METHOD_BLOCK(ClassId::PyEnvironment,
                   (PayloadCapsule<PyEnvironment, PyEnvironment::kCapsule>::block()));

}  // namespace ov::py
