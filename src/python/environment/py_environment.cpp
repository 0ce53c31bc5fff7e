// `PyEnvironment`: construction, queries, comparison, text, the active-environment context, the
// byte form and the capsule methods.
#include "python/environment/py_environment.hpp"

#include <string>
#include <utility>
#include <vector>

#include "io/environment_text.hpp"
#include "python/environment/environment_bytes.hpp"
#include "python/frame/capsule.hpp"
#include "python/frame/class_builder.hpp"
#include "python/frame/results.hpp"
#include "python/utilities/extract_objects.hpp"
#include "python/utilities/long_text.hpp"
#include "python/utilities/polled_list.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

PyResult<EnvHandle> PyEnvironment::extract(PyObject* object) {
  return extract_held<PyEnvironment>(object, "_env", "Expected (Py)Environment");
}

namespace {

EnvHandle env_new() { return Environment::create(); }

// The identifier's raw bytes are read as an unsigned integer in the machine's own byte order. The
// same identifier can therefore give a different Python int on machines of different endianness.
PyResult<PyRef> get_id(const EnvHandle& env) {
  Uuid id = Environment::id_of(env);
  PyObject* value = PyLong_FromUnsignedNativeBytes(
      &id, sizeof id, Py_ASNATIVEBYTES_NATIVE_ENDIAN | Py_ASNATIVEBYTES_UNSIGNED_BUFFER);
  if (value == nullptr) return py_fail_fetched();
  return PyRef::steal(value);
}

size_t num_variables(const EnvHandle& env) { return Environment::len(env); }

Result<VarRef> get_variable(const EnvHandle& env, std::string_view name) {
  return Environment::get(env, name);
}

// The poll goes into the core listing so that listing a large environment can be interrupted. A
// failure there comes back as the Result's error, and no list is made.
Result<PolledList<VarRef>> variables(const EnvHandle& env) {
  InterruptPoll poll;
  return PolledList<VarRef>{OV_TRY(Environment::variables(env, poll))};
}

bool contains(const EnvHandle& env, std::string_view name) {
  // The read lock is held only for the name lookup, so `in` tests membership by variable name, not
  // by variable object.
  return env.read()->contains_name(name);
}

// Compares contents only. Unlike `==`, two environments with different identifiers are not refused
// up front.
Result<bool> equal_contents(const EnvHandle& env, EnvHandle other) {
  InterruptPoll poll;
  return Environment::equal_contents(env, other, poll);
}

// `!=` is built as the negation of `==`. Ordering operators and operands that are not environments
// give NotImplemented, so Python falls back to its own handling. Equal identifiers still lead on
// to a content comparison.
PyResult<PyRef> richcompare(Ref<PyEnvironment> self, PyObject* other, int op) {
  if (op == Py_NE) return negated_equality(self.object, other);
  if (op != Py_EQ) return not_implemented();
  auto other_env = PyEnvironment::extract(other);
  OV_TRY(propagate_stop(other_env));
  if (!other_env) return not_implemented();
  // One lock at a time: the identifiers first, then the contents.
  if (Environment::id_of(self.payload) != Environment::id_of(*other_env)) return boolean(false);
  InterruptPoll poll;
  return boolean(OV_TRY(as_py_result(Environment::equal_contents(self.payload, *other_env, poll))));
}

// Made a str with polls once the lock is released: millions of names take a while to decode.
Result<LongText> str(const EnvHandle& env) {
  LongText out;
  // The guard from env.read() is a temporary, so the read lock is released at the end of this
  // statement, before the LongText is returned and turned into a str.
  OV_TRY(fmt_display(out.text, *env.read(), PyFmtOpts::display()));
  return out;
}

PyResult<EnvHandle> enter_context(const EnvHandle& env) {
  // set_active_environment refuses while another environment is active, so a nested `with` block
  // raises MultipleActiveEnvironmentsError instead of replacing the outer one.
  if (!set_active_environment(env)) {
    return py_fail_fixed(PyExc::MultipleActiveEnvironmentsError,
                         "multiple active environments are not allowed");
  }
  // Returning the handle lets `with Environment() as env` bind an environment on the same handle.
  return env;
}

// Clears the active environment whichever environment is active and whether or not the block
// raised. The three exception arguments are ignored.
void exit_context(const EnvHandle&, PyObject*, PyObject*, PyObject*) { clear_active_environment(); }

// Any failure of get_active_environment is passed on unchanged as the Python exception.
PyResult<EnvHandle> from_ctx(PyTypeObject*) { return get_active_environment(); }

}  // namespace

// The aliases bind the very same functions as the primary names: serialize with encode,
// deserialize with decode. They behave identically and differ only in their docstrings.
void PyEnvironment::define(ClassBuilder<PyEnvironment>& c) {
  c.constructor<"()", &env_new>();
  c.getter<"id", &get_id>(
      "Return the internal environment identifier.\n"
      "\n"
      "The identifier is assigned by the core and is mainly useful when debugging\n"
      "environment mismatches across wrappers.");
  c.getter<"num_variables", &num_variables>(
      "Return the number of variables currently registered in the environment.");
  c.method<"get_variable(name)", &get_variable>(
      "Look up a variable by name and wrap the resulting `VarRef`.");
  c.method<"variables()", &variables>(
      "Materialize all variables currently stored in the environment.\n"
      "\n"
      "Every variable handle is wrapped eagerly so Python callers can iterate\n"
      "without keeping the environment's read lock open.");
  c.method<"equal_contents(other)", &equal_contents>();
  c.method<"__enter__()", &enter_context>(
      "Enter this environment as the active thread-local construction context.\n"
      "\n"
      "Nested active environments are rejected because many Python constructors\n"
      "implicitly resolve through this context, and ambiguous scoping would make\n"
      "accidental cross-environment objects difficult to diagnose.");
  c.method<"__exit__(_exc_type, _exc_value, _traceback)", &exit_context>(
      "Clear the active thread-local construction context on block exit.");
  c.class_method<"_from_ctx()", &from_ctx>(
      "Resolve the currently active environment from thread-local context.\n"
      "\n"
      "This exists mainly so other Python wrapper constructors can share one\n"
      "implementation path for explicit and implicit environment lookup.");
  c.method<"encode(compress=True, level=3)", &encode_environment_bytes>(
      "Serialize the environment into a compact binary format.\n"
      "\n"
      "This is the preferred method for persisting an environment's state.\n"
      "\n"
      "Parameters\n"
      "----------\n"
      "compress : bool, optional\n"
      "    Whether to compress the binary output. Default is `True`.\n"
      "level : int, optional\n"
      "    Compression level (e.g., from 0 to 9). Default is `3`.\n"
      "\n"
      "Returns\n"
      "-------\n"
      "bytes\n"
      "    Encoded binary representation of the environment.\n"
      "\n"
      "Raises\n"
      "------\n"
      "IOError\n"
      "    If serialization fails.");
  c.method<"serialize(compress=True, level=3)", &encode_environment_bytes>(
      "Alias for `encode()`.\n"
      "\n"
      "See `encode()` for full usage details.");
  // decode gets no docstring here; deserialize only refers to it.
  c.class_method<"decode(data)", &decode_environment_bytes>();
  c.class_method<"deserialize(data)", &decode_environment_bytes>(
      "Alias for `decode()`.\n"
      "\n"
      "See `decode()` for full usage details.");
  // The three slots give str(), the `==`/`!=` comparison, and `in` with a variable name.
  c.slot<Py_tp_str, &str>();
  c.slot<Py_tp_richcompare, &richcompare>();
  c.slot<Py_sq_contains, &contains, "__contains__(varname)">();
  // Capsule methods for the handle are added under the name kCapsule.
  add_payload_capsule<PyEnvironment, PyEnvironment::kCapsule>(c);
}

}  // namespace ov::py
