// Functions and a probe class that drive the call frame from tests: argument parsing, core
// errors with causes, internal failures inside and outside the guarded region, and borrows.
#include "python/testing/test_hooks.hpp"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "base/panic.hpp"
#include "core/utils/shared.hpp"
#include "base/error.hpp"
#include "python/error/into_py_err.hpp"
#include "python/frame/capsule.hpp"
#include "python/frame/entry.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/frame/lock_pair.hpp"
#include "python/frame/py_class.hpp"

namespace ov::py {

namespace {

// --- module-level functions -------------------------------------------------------------

PyResult<PyRef> echo_arguments(size_t count, const Arguments& args) {
  PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(count));
  if (tuple == nullptr) return py_fail_fetched();
  for (size_t i = 0; i < count; ++i) {
    PyTuple_SET_ITEM(tuple, i, Py_NewRef(args.given(i) ? args[i] : Py_None));
  }
  return PyRef::steal(tuple);
}

constexpr const char* kParseNames[] = {"a", "b", "c", "d"};
constexpr KeywordOnlyParameter kParseKeywords[] = {{"e", true}, {"f", false}};
// parse(a, b, /, c, d=None, *, e, f=None)
constexpr ParameterDescription kParse{"parse", "", kParseNames, 2, 3, kParseKeywords};

PyResult<PyRef> parse(PyObject*, const Arguments& args) { return echo_arguments(6, args); }

constexpr const char* kConvertNames[] = {"text",  "flag",  "number", "small",
                                         "index", "pair",  "items",  "either"};
// convert(text=None, flag=None, number=None, small=None, index=None, pair=None, items=None,
// either=None): runs the frame's extractors on the given arguments and returns the converted
// values; `items` is a sequence of floats, `either` a str or an int (the forms of "Demo").
constexpr ParameterDescription kConvert{"convert", "", kConvertNames, 0, 0};

PyResult<PyRef> convert(PyObject*, const Arguments& args) {
  PyRef out = PyRef::steal(PyList_New(0));
  if (!out) return py_fail_fetched();
  auto push = [&](PyObject* value) -> PyResult<void> {
    if (value == nullptr) return py_fail_fetched();
    int rc = PyList_Append(out.get(), value);
    Py_DECREF(value);
    if (rc < 0) return py_fail_fetched();
    return {};
  };
  if (args.given(0)) {
    std::string_view text = OV_TRY(args.get(0, extract_str));
    OV_TRY(push(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()))));
  }
  if (args.given(1)) OV_TRY(push(PyBool_FromLong(OV_TRY(args.get(1, extract_bool)))));
  if (args.given(2)) OV_TRY(push(PyFloat_FromDouble(OV_TRY(args.get(2, extract_float)))));
  if (args.given(3)) OV_TRY(push(PyLong_FromLong(OV_TRY(args.get(3, extract_int32)))));
  if (args.given(4)) {
    OV_TRY(push(PyLong_FromUnsignedLong(OV_TRY(args.get(4, extract_uint32)))));
  }
  if (args.given(5)) {
    OV_TRY(args.get(5, [](PyObject* o) { return extract_tuple(o, 2); }));
    OV_TRY(push(Py_NewRef(args[5])));
  }
  if (args.given(6)) {
    auto items = OV_TRY(args.get(6, [](PyObject* o) { return extract_sequence<double>(o, extract_float); }));
    double sum = 0;
    for (double item : items) sum += item;
    OV_TRY(push(PyFloat_FromDouble(sum)));
  }
  if (args.given(7)) {
    OV_TRY(args.get(7, [&](PyObject* o) -> PyResult<void> {
      auto text = extract_str(o);
      if (text) return push(Py_NewRef(o));
      auto number = extract_int64(o);
      if (number) return push(PyLong_FromLongLong(*number));
      static constexpr std::string_view kForms[] = {"Text", "Number"};
      PendingPyError failures[] = {field_extraction_error("Demo::Text", std::move(text).error()),
                                   field_extraction_error("Demo::Number", std::move(number).error())};
      return py_fail(enum_extraction_error("Demo", kForms, failures));
    }));
  }
  return out;
}

// The core error of `kind` with `text` (and "detail" as the second text of two-text kinds).
Error error_of_kind(int kind, std::string text) {
  switch (static_cast<ErrorKind>(kind)) {
    case ErrorKind::DifferentEnvironments: return Error::different_environments();
    case ErrorKind::VariableExists: return Error::variable_exists(text);
    case ErrorKind::VariableNotExisting: return Error::variable_not_existing(text);
    case ErrorKind::VariableNameInvalid: return Error::variable_name_invalid(text, "detail");
    case ErrorKind::ConstraintNameInvalid: return Error::constraint_name_invalid(text);
    case ErrorKind::InvalidBounds: return Error::invalid_bounds(text);
    case ErrorKind::InvalidInversion: return Error::invalid_inversion(text);
    case ErrorKind::Compression: return Error::compression(text);
    case ErrorKind::Decoding: return Error::decoding(text);
    case ErrorKind::Formatter: return Error::formatter(text);
    case ErrorKind::UnsupportedOperation: return Error::unsupported_operation(text);
    case ErrorKind::Internal: return Error::internal(text);
    case ErrorKind::Dtype: return Error::dtype(text);
    case ErrorKind::Computation: return Error::computation(text);
    case ErrorKind::NoConstraintForKey: return Error::no_constraint_for_key(text);
    case ErrorKind::DuplicateConstraintName: return Error::duplicate_constraint_name(text);
    case ErrorKind::ModelNotQuadratic: return Error::model_not_quadratic();
    case ErrorKind::ModelNotUnconstrained: return Error::model_not_unconstrained();
    case ErrorKind::ModelSenseNotMinimize: return Error::model_sense_not_minimize();
    case ErrorKind::Vtype: return Error::vtype(text);
    case ErrorKind::Translation: return Error::translation(text);
    case ErrorKind::IndexOutOfBounds: return Error::index_out_of_bounds(text);
    case ErrorKind::Evaluation: return Error::evaluation(text);
    case ErrorKind::SampleIncorrectLength: return Error::sample_incorrect_length(text);
    case ErrorKind::SampleUnexpectedVariable: return Error::sample_unexpected_variable(text);
    case ErrorKind::SampleIncompatibleVtype: return Error::sample_incompatible_vtype();
    case ErrorKind::VariableNames: return Error::variable_names(text);
    case ErrorKind::TransformationPass: return Error::transformation_pass(text, "detail");
    case ErrorKind::AnalysisPass: return Error::analysis_pass(text, "detail");
    case ErrorKind::IfElsePass: return Error::if_else_pass(text);
    case ErrorKind::MetaAnalysisPass: return Error::meta_analysis_pass(text, "detail");
    case ErrorKind::Transformation: return Error::transformation(text);
    case ErrorKind::RandomSampling: return Error::random_sampling(text);
    case ErrorKind::InvalidTolerance: return Error::invalid_tolerance(text);
    case ErrorKind::Infeasible: return Error::infeasible(text, "detail");
    case ErrorKind::WithCause: break;
  }
  panic("no plain error of kind " + std::to_string(kind));
}

// A cause that is not a Python exception.
class TextCause final : public ErrorCause {
 public:
  explicit TextCause(std::string text) : text_(std::move(text)) {}
  std::string display() const override { return text_; }
  std::string debug() const override { return "TextCause(" + text_ + ")"; }

 private:
  std::string text_;
};

constexpr const char* kFailNames[] = {"kind", "text", "causes"};
// fail(kind, text, causes=()): raises the core error of `kind`, wrapped in one `WithCause` per
// item of `causes` (innermost first): an exception instance becomes a Python cause, a str a
// plain cause.
constexpr ParameterDescription kFail{"fail", "", kFailNames, 0, 2};

PyResult<PyRef> fail_with(PyObject*, const Arguments& args) {
  int32_t kind = OV_TRY(args.get(0, extract_int32));
  std::string text(OV_TRY(args.get(1, extract_str)));
  std::vector<CauseHandle> causes;
  if (args.given(2)) {
    PyObject* items = args[2];
    if (!PyTuple_Check(items)) return py_fail(args.noted(downcast_error(items, "tuple"), 2));
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items); ++i) {
      PyObject* item = PyTuple_GET_ITEM(items, i);
      if (PyExceptionInstance_Check(item)) {
        causes.push_back(std::make_shared<const PyErrorCause>(Py_NewRef(item)));
      } else {
        std::string_view cause_text = OV_TRY(args.get(2, [&](PyObject*) { return extract_str(item); }));
        causes.push_back(std::make_shared<const TextCause>(std::string(cause_text)));
      }
    }
  }
  OV_TRY(PanicHookScope::run([&]() -> Status {
    Error error = error_of_kind(kind, text);
    for (CauseHandle& cause : causes) error = Error::with_cause(std::move(error), std::move(cause));
    return fail(std::move(error));
  }));
  return none();
}

constexpr const char* kMessageName[] = {"message"};
constexpr ParameterDescription kPanicInScope{"panic_in_scope", "", kMessageName, 0, 0};

// An internal failure inside the guarded region; no message means a payload that is no text.
PyResult<PyRef> panic_in_scope(PyObject*, const Arguments& args) {
  std::string_view message = OV_TRY(args.get_or(0, extract_str, std::string_view()));
  bool text = args.given(0);
  OV_TRY(PanicHookScope::run([&] {
    if (!text) throw 7;
    panic(std::string(message));
  }));
  return none();
}

constexpr ParameterDescription kPanicOutside{"panic_outside_scope", "", kMessageName, 0, 0};

// An internal failure outside the guarded region reaches the entry point's own catch.
PyResult<PyRef> panic_outside_scope(PyObject*, const Arguments& args) {
  std::string_view message = OV_TRY(args.get_or(0, extract_str, std::string_view()));
  if (!args.given(0)) throw 7;
  panic(std::string(message));
}

constexpr const char* kObjectName[] = {"exception"};
constexpr ParameterDescription kDropOffThread{"drop_off_thread", "", kObjectName, 0, 1};

// Drops an error cause holding `exception` on a thread that is not attached: its reference is
// queued and released by the next entry point.
PyResult<PyRef> drop_off_thread(PyObject*, const Arguments& args) {
  CauseHandle cause = std::make_shared<const PyErrorCause>(Py_NewRef(args[0]));
  Py_BEGIN_ALLOW_THREADS
  std::thread([held = std::move(cause)]() mutable { held.reset(); }).join();
  Py_END_ALLOW_THREADS
  return none();
}

constexpr const char* kCapsuleName[] = {"capsule"};
constexpr ParameterDescription kReadEither{"read_either", "", kCapsuleName, 0, 1};

// Which of two names a capsule has: 0 for a probe capsule, 1 for the datetime C API capsule.
PyResult<PyRef> read_either(PyObject*, const Arguments& args) {
  PyObject* capsule = OV_TRY(args.get(0, extract_capsule));
  auto cell = OV_TRY(PanicHookScope::run([&] {
    return read_capsule_either<Shared<int64_t>, char>(capsule, "builtins.capsule._TestProbe",
                                                      "datetime.datetime_CAPI");
  }));
  return PyRef::steal(PyLong_FromSize_t(cell.index()));
}

PyResult<PyRef> panic_type(PyObject*) {
  PyObject* type = generic_panic_type();
  if (type == nullptr) return py_fail_fetched();
  return PyRef::borrow(type);
}

// --- the probe class: a handle class with a shared core value ----------------------------

struct Probe : PyClass<Probe, ClassId::TestProbe, Shared<int64_t>> {};

constexpr ParameterDescription kProbeNew{"__new__", "_TestProbe", {}, 0, 0};

PyResult<PyRef> probe_new(PyTypeObject* type, const Arguments&) {
  return Probe::wrap_in(type, Shared<int64_t>::make(0));
}

constexpr const char* kCallbackName[] = {"callback"};
constexpr ParameterDescription kProbeRead{"read", "_TestProbe", kCallbackName, 0, 0};
constexpr ParameterDescription kProbeEdit{"edit", "_TestProbe", kCallbackName, 0, 0};

PyResult<PyRef> call_back(const Arguments& args) {
  if (!args.present(0)) return none();
  PyObject* result = PyObject_CallNoArgs(args[0]);
  if (result == nullptr) return py_fail_fetched();
  return PyRef::steal(result);
}

// Holds a shared borrow while the callback runs (no core lock held), then reads the value.
PyResult<PyRef> probe_read(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(Probe::borrow(self));
  OV_TRY(call_back(args));
  int64_t value = OV_TRY(PanicHookScope::run([&] { return *Probe::payload(self).read(); }));
  return PyRef::steal(PyLong_FromLongLong(value));
}

// Holds an exclusive borrow while the callback runs, then adds one under the write lock.
PyResult<PyRef> probe_edit(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(Probe::borrow_mut(self));
  OV_TRY(call_back(args));
  int64_t value = OV_TRY(PanicHookScope::run([&] {
    auto guard = Probe::payload(self).write();
    return ++*guard;
  }));
  return PyRef::steal(PyLong_FromLongLong(value));
}

constexpr ParameterDescription kProbePanic{"panic", "_TestProbe", kMessageName, 0, 1};

// An internal failure while the write lock is held.
PyResult<PyRef> probe_panic(PyObject* self, const Arguments& args) {
  std::string message(OV_TRY(args.get(0, extract_str)));
  auto borrow = OV_TRY(Probe::borrow_mut(self));
  OV_TRY(PanicHookScope::run([&] {
    auto guard = Probe::payload(self).write();
    ++*guard;
    panic(message);
  }));
  return none();
}

constexpr const char* kOtherName[] = {"other"};
constexpr ParameterDescription kProbeAddFrom{"add_from", "_TestProbe", kOtherName, 0, 1};

// Adds other's value to this one. The operand's handle is copied under its own shared borrow
// before the receiver is borrowed exclusively, so `p.add_from(p)` works; the core locks are
// paired by `with_write_read`, so an operand sharing the receiver's handle works too.
PyResult<PyRef> probe_add_from(PyObject* self, const Arguments& args) {
  Shared<int64_t> other = OV_TRY(args.get(0, [](PyObject* o) -> PyResult<Shared<int64_t>> {
    OV_TRY(Probe::downcast(o));
    auto borrow = OV_TRY(Probe::borrow(o));
    return Probe::payload(o);
  }));
  auto borrow = OV_TRY(Probe::borrow_mut(self));
  int64_t value = OV_TRY(PanicHookScope::run([&] {
    return with_write_read(Probe::payload(self), other,
                           [](int64_t& target, const int64_t& source) { return target += source; });
  }));
  return PyRef::steal(PyLong_FromLongLong(value));
}

// probe[i] is i * value for i in 0..2: an item lookup with no iterator, so iteration goes
// through the sequence item slot the builder derives from it.
PyResult<PyRef> probe_subscript(PyObject* self, PyObject* key) {
  int64_t index = OV_TRY(extract_int64(key));
  if (index < 0 || index > 2) return py_fail_fixed(PyExc::IndexError, "probe index out of range");
  auto borrow = OV_TRY(Probe::borrow(self));
  int64_t value = OV_TRY(PanicHookScope::run([&] { return *Probe::payload(self).read(); }));
  return PyRef::steal(PyLong_FromLongLong(index * value));
}

PyResult<PyRef> probe_borrow_count(PyObject* self) {
  return PyRef::steal(PyLong_FromSsize_t(Probe::object(self)->borrow.count()));
}

PyResult<PyRef> probe_get_value(PyObject* self) {
  auto borrow = OV_TRY(Probe::borrow(self));
  int64_t value = OV_TRY(PanicHookScope::run([&] { return *Probe::payload(self).read(); }));
  return PyRef::steal(PyLong_FromLongLong(value));
}

// Extracts first, then locks: no core lock is held while the argument's conversion runs.
PyResult<void> probe_set_value(PyObject* self, PyObject* value) {
  int64_t number = OV_TRY(extract_int64(value));
  auto borrow = OV_TRY(Probe::borrow_mut(self));
  return PanicHookScope::run([&] { *Probe::payload(self).write() = number; });
}


const MethodDef kProbeDefs[] = {
    method_fastcall("read", &fastcall_entry<kProbeRead, &probe_read>,
                    "read($self, callback=None)\n--\n\n"),
    method_fastcall("edit", &fastcall_entry<kProbeEdit, &probe_edit>,
                    "edit($self, callback=None)\n--\n\n"),
    method_fastcall("panic", &fastcall_entry<kProbePanic, &probe_panic>,
                    "panic($self, message)\n--\n\n"),
    method_fastcall("add_from", &fastcall_entry<kProbeAddFrom, &probe_add_from>,
                    "add_from($self, other)\n--\n\n"),
    getter_def("borrow_count", &getter_entry<&probe_borrow_count>),
    getter_def("value", &getter_entry<&probe_get_value>, "The shared value."),
    setter_def("value", &setter_entry<&probe_set_value>),
};
const PyType_Slot kProbeSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&new_entry<kProbeNew, &probe_new>)},
    {Py_mp_subscript, reinterpret_cast<void*>(&object_entry<&probe_subscript, PyObject*, PyObject*>)},
};
const MethodBlock kProbeBlock{kProbeDefs, kProbeSlots};

// --- a class whose attribute factory fails until told otherwise --------------------------

struct Broken : PyClass<Broken, ClassId::TestBroken, int> {
  static const MethodBlock* fixed_items();
};

bool g_broken_fixed = false;

PyResult<PyRef> fine_factory() { return PyRef::steal(PyLong_FromLong(1)); }
PyResult<PyRef> broken_factory() {
  if (!g_broken_fixed) return py_fail_fixed(PyExc::ValueError, "no value");
  return PyRef::steal(PyLong_FromLong(2));
}

const MethodBlock* Broken::fixed_items() {
  static const MethodDef defs[] = {class_attribute("fine", &fine_factory),
                                   class_attribute("broken", &broken_factory)};
  static const MethodBlock block{defs, {}};
  return &block;
}

constexpr const char* kFixedName[] = {"fixed"};
constexpr ParameterDescription kBrokenClass{"broken_class", "", kFixedName, 0, 1};

// The class object of `_TestBroken`, after setting whether its failing attribute is fixed.
PyResult<PyRef> broken_class(PyObject*, const Arguments& args) {
  g_broken_fixed = OV_TRY(args.get(0, extract_bool));
  PyTypeObject* type = OV_TRY(Broken::type_object());
  return PyRef::borrow(reinterpret_cast<PyObject*>(type));
}

// --- the hidden module ----------------------------------------------------------------------

PyMethodDef g_functions[] = {
    {"parse", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall_entry<kParse, &parse>)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"convert", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall_entry<kConvert, &convert>)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"fail", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall_entry<kFail, &fail_with>)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"panic_in_scope",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall_entry<kPanicInScope, &panic_in_scope>)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"panic_outside_scope",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall_entry<kPanicOutside, &panic_outside_scope>)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"drop_off_thread",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall_entry<kDropOffThread, &drop_off_thread>)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"read_either",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall_entry<kReadEither, &read_either>)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"broken_class",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall_entry<kBrokenClass, &broken_class>)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"panic_type", &noargs_entry<&panic_type>, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

OV_PY_CLASS(Probe);
OV_PY_CLASS(Broken);
OV_PY_METHOD_BLOCK(ClassId::TestProbe, kProbeBlock);
constexpr char kProbeCapsule[] = "builtins.capsule._TestProbe";
OV_PY_METHOD_BLOCK(ClassId::TestProbe, (PayloadCapsule<Probe, kProbeCapsule>::block()));

PyResult<void> add_test_hooks(PyObject* module) {
  PyRef testing = PyRef::steal(PyModule_New("_ov._testing"));
  if (!testing) return py_fail_fetched();
  if (PyModule_AddFunctions(testing.get(), g_functions) < 0) return py_fail_fetched();
  PyTypeObject* probe = OV_TRY(Probe::type_object());
  if (PyModule_AddObjectRef(testing.get(), "Probe", reinterpret_cast<PyObject*>(probe)) < 0) {
    return py_fail_fetched();
  }
  if (PyObject_SetAttrString(module, "_testing", testing.get()) < 0) return py_fail_fetched();
  return {};
}

}  // namespace ov::py
