// The test-only extension `_ov_testing`: functions and a probe class that drive the call frame
// from tests (argument parsing, conversions, core errors with causes, internal failures inside
// and outside the guarded region, borrows). Built on the same Python layer as `_ov`, and raising
// the very exception types of `orvela._ov`. Never installed.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "base/panic.hpp"
#include "core/utils/lock_pair.hpp"
#include "core/utils/shared.hpp"
#include "python/error/exception_types.hpp"
#include "python/error/interrupt_hook.hpp"
#include "python/error/into_py_err.hpp"
#include "python/frame/capsule.hpp"
#include "python/frame/class_builder.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/frame/py_class.hpp"
#include "python/frame/results.hpp"
#include "python/unwind/release_queue.hpp"

namespace ov::py {

namespace {

// --- module-level functions -------------------------------------------------------------

// parse(a, b, /, c, d=None, *, e, f=None): the arguments as the parser placed them.
std::tuple<PyRef, PyRef, PyRef, PyRef, PyRef, PyRef> parse(PyObject* a, PyObject* b, PyObject* c,
                                                           PyObject* d, PyObject* e, PyObject* f) {
  auto given = [](PyObject* o) { return PyRef::borrow(o != nullptr ? o : Py_None); };
  return {given(a), given(b), given(c), given(d), given(e), given(f)};
}

struct Pair {
  PyObject* tuple;
};
struct FloatItems {
  std::vector<double> items;
};
// The forms of "Demo": a str or an int.
struct Demo {
  PyRef value;
};

}  // namespace

template <>
struct FromPy<Pair> {
  static PyResult<Pair> extract(PyObject* object) { return Pair{OV_TRY(extract_tuple(object, 2))}; }
};
template <>
struct FromPy<FloatItems> {
  static PyResult<FloatItems> extract(PyObject* object) {
    return FloatItems{OV_TRY(extract_sequence<double>(object, extract_float))};
  }
};
template <>
struct FromPy<Demo> {
  static PyResult<Demo> extract(PyObject* object) {
    auto text = extract_str(object);
    if (text) return Demo{PyRef::borrow(object)};
    auto number = extract_int64(object);
    if (number) return Demo{PyRef::steal(PyLong_FromLongLong(*number))};
    static constexpr std::string_view kForms[] = {"Text", "Number"};
    PendingPyError failures[] = {field_extraction_error("Demo::Text", std::move(text).error()),
                                 field_extraction_error("Demo::Number", std::move(number).error())};
    return py_fail(enum_extraction_error("Demo", kForms, failures));
  }
};

namespace {

// Runs the frame's converters on the given arguments and lists the converted values.
PyResult<PyRef> convert(Given<std::string_view> text, Given<bool> flag, Given<double> number,
                        Given<int32_t> small, Given<uint32_t> index, Given<Pair> pair,
                        Given<FloatItems> items, Given<Demo> either) {
  PyRef out = PyRef::steal(PyList_New(0));
  if (!out) return py_fail_fetched();
  auto push = [&](PyResult<PyRef> value) -> PyResult<void> {
    PyRef item = OV_TRY(std::move(value));
    if (PyList_Append(out.get(), item.get()) < 0) return py_fail_fetched();
    return {};
  };
  if (text) OV_TRY(push(ToPy<std::string_view>::convert(*text)));
  if (flag) OV_TRY(push(ToPy<bool>::convert(*flag)));
  if (number) OV_TRY(push(ToPy<double>::convert(*number)));
  if (small) OV_TRY(push(ToPy<int32_t>::convert(*small)));
  if (index) OV_TRY(push(ToPy<uint32_t>::convert(*index)));
  if (pair) OV_TRY(push(PyRef::borrow(pair->tuple)));
  if (items) {
    double sum = 0;
    for (double item : items->items) sum += item;
    OV_TRY(push(ToPy<double>::convert(sum)));
  }
  if (either) OV_TRY(push(PyRef::borrow(either->value.get())));
  return out;
}

// The core error of `kind` with `text` (and "detail" as the second text of two-text kinds).
Error error_of_kind(int kind, std::string text) {
  switch (static_cast<ErrorKind>(kind)) {
    case ErrorKind::DifferentEnvironments:
      return Error::different_environments();
    case ErrorKind::VariableExists:
      return Error::variable_exists(text);
    case ErrorKind::VariableNotExisting:
      return Error::variable_not_existing(text);
    case ErrorKind::VariableNameInvalid:
      return Error::variable_name_invalid(text, "detail");
    case ErrorKind::ConstraintNameInvalid:
      return Error::constraint_name_invalid(text);
    case ErrorKind::InvalidBounds:
      return Error::invalid_bounds(text);
    case ErrorKind::InvalidInversion:
      return Error::invalid_inversion(text);
    case ErrorKind::Compression:
      return Error::compression(text);
    case ErrorKind::Decoding:
      return Error::decoding(text);
    case ErrorKind::Formatter:
      return Error::formatter(text);
    case ErrorKind::UnsupportedOperation:
      return Error::unsupported_operation(text);
    case ErrorKind::Internal:
      return Error::internal(text);
    case ErrorKind::Dtype:
      return Error::dtype(text);
    case ErrorKind::Computation:
      return Error::computation(text);
    case ErrorKind::NoConstraintForKey:
      return Error::no_constraint_for_key(text);
    case ErrorKind::DuplicateConstraintName:
      return Error::duplicate_constraint_name(text);
    case ErrorKind::ModelNotQuadratic:
      return Error::model_not_quadratic();
    case ErrorKind::ModelNotUnconstrained:
      return Error::model_not_unconstrained();
    case ErrorKind::ModelSenseNotMinimize:
      return Error::model_sense_not_minimize();
    case ErrorKind::Vtype:
      return Error::vtype(text);
    case ErrorKind::Translation:
      return Error::translation(text);
    case ErrorKind::IndexOutOfBounds:
      return Error::index_out_of_bounds(text);
    case ErrorKind::Evaluation:
      return Error::evaluation(text);
    case ErrorKind::SampleIncorrectLength:
      return Error::sample_incorrect_length(text);
    case ErrorKind::SampleUnexpectedVariable:
      return Error::sample_unexpected_variable(text);
    case ErrorKind::SampleIncompatibleVtype:
      return Error::sample_incompatible_vtype();
    case ErrorKind::VariableNames:
      return Error::variable_names(text);
    case ErrorKind::TransformationPass:
      return Error::transformation_pass(text, "detail");
    case ErrorKind::AnalysisPass:
      return Error::analysis_pass(text, "detail");
    case ErrorKind::IfElsePass:
      return Error::if_else_pass(text);
    case ErrorKind::MetaAnalysisPass:
      return Error::meta_analysis_pass(text, "detail");
    case ErrorKind::Transformation:
      return Error::transformation(text);
    case ErrorKind::RandomSampling:
      return Error::random_sampling(text);
    case ErrorKind::InvalidTolerance:
      return Error::invalid_tolerance(text);
    case ErrorKind::Infeasible:
      return Error::infeasible(text, "detail");
    case ErrorKind::Interrupted:
      return Error::interrupted();
    case ErrorKind::WithCause:
      break;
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

// fail(kind, text, causes=()): raises the core error of `kind`, wrapped in one `WithCause` per
// item of `causes` (innermost first): an exception instance becomes a Python cause, a str a
// plain cause.
PyResult<void> fail_with(int32_t kind, std::string_view text, PyObject* items) {
  std::vector<CauseHandle> causes;
  if (items != nullptr) {
    if (!PyTuple_Check(items))
      return py_fail(with_argument_note(downcast_error(items, "tuple"), "causes"));
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items); ++i) {
      PyObject* item = PyTuple_GET_ITEM(items, i);
      if (PyExceptionInstance_Check(item)) {
        causes.push_back(OV_TRY(PyErrorCause::read(Py_NewRef(item))));
      } else {
        auto cause_text = extract_str(item);
        if (!cause_text)
          return py_fail(with_argument_note(std::move(cause_text).error(), "causes"));
        causes.push_back(std::make_shared<const TextCause>(std::string(*cause_text)));
      }
    }
  }
  Error error = error_of_kind(kind, std::string(text));
  for (CauseHandle& cause : causes) error = Error::with_cause(std::move(error), std::move(cause));
  return py_fail(into_py_err(error));
}

// An internal failure inside the guarded region; no message means a payload that is no text.
void panic_in_scope(Given<std::string_view> message) {
  if (!message) throw 7;
  panic(std::string(*message));
}

// An internal failure that escapes an entry point with no guarded region: the boundary's own
// catch raises the generic panic exception.
constexpr const char* kMessageName[] = {"message"};
constexpr ParameterDescription kPanicOutside{"panic_outside_scope", "", kMessageName, 0, 0};

PyObject* panic_outside_scope(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) noexcept {
  EntryScope entry;
  try {
    PyObject* message = nullptr;
    auto parsed = parse_arguments(kPanicOutside, args, nargs, kwnames, &message);
    if (!parsed) {
      std::move(parsed).error().restore();
      return nullptr;
    }
    if (message == nullptr) throw 7;
    auto text = extract_str(message);
    if (!text) {
      std::move(text).error().restore();
      return nullptr;
    }
    panic(std::string(*text));
  } catch (...) {
    raise_generic_panic();
  }
  return nullptr;
}

// A failed allocation escaping an entry point with no guarded region, and one inside it:
// MemoryError both, never a panic.
PyObject* out_of_memory_outside_scope(PyObject*, PyObject* const*, Py_ssize_t, PyObject*) noexcept {
  EntryScope entry;
  try {
    throw std::bad_alloc();
  } catch (...) {
    raise_generic_panic();
  }
  return nullptr;
}

int64_t out_of_memory_in_scope() { throw std::bad_alloc(); }

// Drops an error cause holding `exception` on a thread that is not attached: its reference is
// queued and released by the next entry point.
void drop_off_thread(PyObject* exception) {
  CauseHandle cause = std::make_shared<const PyErrorCause>(Py_NewRef(exception), "dropped");
  Py_BEGIN_ALLOW_THREADS std::thread([held = std::move(cause)]() mutable { held.reset(); }).join();
  Py_END_ALLOW_THREADS
}

// Which of two names a capsule has: 0 for a probe capsule, 1 for the datetime C API capsule.
PyResult<size_t> read_either(CapsuleArg capsule) {
  auto cell = OV_TRY(read_capsule_either<Shared<int64_t>, char>(
      capsule.object, "builtins.capsule._TestProbe", "datetime.datetime_CAPI"));
  return cell.index();
}

// A SIGINT sent to this process from a native thread: it arrives while a long core call holds the
// interpreter, as Ctrl-C does. One at a time; `cancel_sigint` withdraws it if not yet sent.
struct SigintTimer {
  std::mutex mutex;
  std::condition_variable cancelled;
  bool cancel = false;
  std::thread thread;
  pid_t tid = 0;  // the thread's, set by it; read after the join
};
// Never destroyed: a thread still joinable at exit must not terminate the process.
SigintTimer& g_sigint = *new SigintTimer;

void cancel_pending_sigint() {
  if (!g_sigint.thread.joinable()) return;
  {
    std::lock_guard lock(g_sigint.mutex);
    g_sigint.cancel = true;
  }
  g_sigint.cancelled.notify_all();
  Py_BEGIN_ALLOW_THREADS g_sigint.thread.join();
  // A joined thread may still be listed in /proc/self/task for a moment while the kernel ends it;
  // wait until it is gone, so that the tests counting this process's threads do not count it.
  const std::string task = "/proc/self/task/" + std::to_string(g_sigint.tid);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (access(task.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  Py_END_ALLOW_THREADS
}

void sigint_after(double seconds) {
  cancel_pending_sigint();
  g_sigint.cancel = false;
  g_sigint.thread = std::thread([seconds] {
    g_sigint.tid = gettid();
    std::unique_lock lock(g_sigint.mutex);
    if (!g_sigint.cancelled.wait_for(lock, std::chrono::duration<double>(seconds),
                                     [] { return g_sigint.cancel; })) {
      kill(getpid(), SIGINT);
    }
  });
}

// Withdraws the SIGINT of `sigint_after` if it is not sent yet; one already sent is handled here,
// by the handler installed now.
PyResult<void> cancel_sigint() {
  cancel_pending_sigint();
  if (PyErr_CheckSignals() < 0) return py_fail_fetched();
  return {};
}

// The polls of `_ov`'s calls: its hook (this module's core has a hook of its own) wrapped to count
// the polls that ask it on the main thread, to time the stretches between them on this thread's
// clock (what another process takes of the core is not counted), and to make a SIGINT pending at
// one of them: as if Ctrl-C came right before, or sent for real (`kill`), which the hook then
// finds. Installed until `stop_counting_polls`.
struct PollCount {
  InterruptHook (*set)(InterruptHook) noexcept = nullptr;
  InterruptHook inner = nullptr;  // `_ov`'s own
  uint64_t count = 0;
  uint64_t sigint_at = 0;
  bool real_sigint = false;
  int64_t started = 0;  // nanoseconds of this thread's time on a core
  int64_t last = 0;
  int64_t longest = 0;
  uint64_t longest_ends = 0;  // the poll that ends the longest stretch
  int64_t last_wall = 0;      // monotonic nanoseconds of the last poll
  int64_t longest_from = 0;   // monotonic nanoseconds of the longest stretch's ends
  int64_t longest_to = 0;
};
PollCount g_polls;

int64_t thread_time() noexcept {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

int64_t wall_time() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void note_stretch(uint64_t ends) noexcept {
  const int64_t now = thread_time();
  const int64_t wall = wall_time();
  if (now - g_polls.last > g_polls.longest) {
    g_polls.longest = now - g_polls.last;
    g_polls.longest_ends = ends;
    g_polls.longest_from = g_polls.last_wall;
    g_polls.longest_to = wall;
  }
  g_polls.last = now;
  g_polls.last_wall = wall;
}

bool counting_hook() noexcept {
  if (PyGILState_Check() != 0) {
    const uint64_t k = ++g_polls.count;
    note_stretch(k);
    if (k == g_polls.sigint_at) {
      if (g_polls.real_sigint) {
        kill(getpid(), SIGINT);
      } else {
        PyErr_SetInterruptEx(SIGINT);
      }
    }
  }
  return g_polls.inner();
}

// count_polls(sigint_at=0, real=False): counts and times from zero; poll `sigint_at` (none when 0)
// finds a SIGINT, sent for real when `real`.
PyResult<void> count_polls(Optional<uint64_t> sigint_at, Given<bool> real) {
  if (g_polls.set == nullptr) {
    PyObject* dict = PyInterpreterState_GetDict(PyInterpreterState_Get());
    if (dict == nullptr) return py_fail_fetched();
    PyRef capsule;
    {
      PyObject* found = nullptr;
      if (PyDict_GetItemStringRef(dict, kInterruptHookSwapKey, &found) < 0)
        return py_fail_fetched();
      if (found == nullptr) return py_fail_fixed(PyExc::RuntimeError, "orvela._ov is not loaded");
      capsule = PyRef::steal(found);
    }
    auto* swap =
        static_cast<InterruptHookSwap*>(PyCapsule_GetPointer(capsule.get(), kInterruptHookSwapKey));
    if (swap == nullptr) return py_fail_fetched();
    g_polls.set = swap->set;
  }
  g_polls.count = 0;
  g_polls.sigint_at = sigint_at.value_or(0);
  g_polls.real_sigint = real.value_or(false);
  g_polls.longest = 0;
  g_polls.longest_ends = 0;
  if (g_polls.inner == nullptr) g_polls.inner = g_polls.set(&counting_hook);
  g_polls.started = g_polls.last = thread_time();
  g_polls.last_wall = wall_time();
  return {};
}

// (from, to): the monotonic nanoseconds at which the longest stretch began and ended.
std::tuple<int64_t, int64_t> longest_span() { return {g_polls.longest_from, g_polls.longest_to}; }

// The polls counted since `count_polls`.
uint64_t polls() { return g_polls.count; }

// (polls, whole, longest, ends): the polls counted since `count_polls`, the seconds of this
// thread's time on a core since then, and the longest of the stretches that the polls part it
// into, the last one ending now, with the poll that ends it (polls + 1 for the last).
std::tuple<uint64_t, double, double, uint64_t> poll_stretches() {
  note_stretch(g_polls.count + 1);
  return {g_polls.count, static_cast<double>(g_polls.last - g_polls.started) * 1e-9,
          static_cast<double>(g_polls.longest) * 1e-9, g_polls.longest_ends};
}

// Gives `_ov` its own hook back.
void stop_counting_polls() {
  if (g_polls.inner == nullptr) return;
  (void)g_polls.set(g_polls.inner);
  g_polls.inner = nullptr;
}

PyResult<PyRef> panic_type() {
  PyObject* type = generic_panic_type();
  if (type == nullptr) return py_fail_fetched();
  return PyRef::borrow(type);
}

}  // namespace

// --- the probe class: a handle class with a shared core value ----------------------------

struct Probe : PyClass<Probe, ClassId::TestProbe, Shared<int64_t>> {
  static constexpr char kCapsule[] = "builtins.capsule._TestProbe";
  static void define(ClassBuilder<Probe>& c);
};

namespace {

// Another probe's handle, copied under its own shared borrow.
struct ProbeOperand {
  Shared<int64_t> handle;
};

}  // namespace

template <>
struct FromPy<ProbeOperand> {
  static PyResult<ProbeOperand> extract(PyObject* object) {
    OV_TRY(Probe::downcast(object));
    auto borrow = OV_TRY(Probe::borrow(object));
    return ProbeOperand{Probe::payload(object)};
  }
};

namespace {

Shared<int64_t> probe_new() { return Shared<int64_t>::make(0); }

PyResult<void> call_back(PyObject* callback) {
  if (callback == nullptr || callback == Py_None) return {};
  PyObject* result = PyObject_CallNoArgs(callback);
  if (result == nullptr) return py_fail_fetched();
  Py_DECREF(result);
  return {};
}

// Holds a shared borrow while the callback runs (no core lock held), then reads the value.
PyResult<int64_t> probe_read(const Shared<int64_t>& probe, PyObject* callback) {
  OV_TRY(call_back(callback));
  return *probe.read();
}

// Holds an exclusive borrow while the callback runs, then adds one under the write lock.
PyResult<int64_t> probe_edit(Shared<int64_t>& probe, PyObject* callback) {
  OV_TRY(call_back(callback));
  auto guard = probe.write();
  return ++*guard;
}

// An internal failure while the write lock is held.
void probe_panic(Shared<int64_t>& probe, std::string_view message) {
  auto guard = probe.write();
  ++*guard;
  panic(std::string(message));
}

// Adds other's value to this one. The operand's handle is copied under its own shared borrow
// before the receiver is borrowed exclusively, so `p.add_from(p)` works; the core locks are
// paired by `with_write_read`, so an operand sharing the receiver's handle works too.
PyResult<int64_t> probe_add_from(PyObject* self, ProbeOperand other) {
  auto borrow = OV_TRY(Probe::borrow_mut(self));
  return with_write_read(Probe::payload(self), other.handle,
                         [](int64_t& target, const int64_t& source) { return target += source; });
}

// probe[i] is i * value for i in 0..2: an item lookup with no iterator, so iteration goes
// through the sequence item slot the builder derives from it.
PyResult<int64_t> probe_subscript(const Shared<int64_t>& probe, int64_t index) {
  if (index < 0 || index > 2) return py_fail_fixed(PyExc::IndexError, "probe index out of range");
  return index * *probe.read();
}

Py_ssize_t probe_borrow_count(PyObject* self) { return Probe::object(self)->borrow.count(); }

int64_t probe_get_value(const Shared<int64_t>& probe) { return *probe.read(); }

void probe_set_value(Shared<int64_t>& probe, int64_t number) { *probe.write() = number; }

}  // namespace

void Probe::define(ClassBuilder<Probe>& c) {
  c.subclassable();
  c.constructor<"()", &probe_new>();
  c.method<"read(callback=None)", &probe_read>();
  c.method<"edit(callback=None)", &probe_edit>();
  c.method<"panic(message)", &probe_panic>();
  c.method<"add_from(other)", &probe_add_from>();
  c.getter<"borrow_count", &probe_borrow_count>();
  c.property<"value", &probe_get_value, &probe_set_value>("The shared value.");
  c.slot<Py_mp_subscript, &probe_subscript, "__getitem__(key)">();
  add_payload_capsule<Probe, Probe::kCapsule>(c);
}

// --- a class whose attribute factory fails until told otherwise --------------------------

struct Broken : PyClass<Broken, ClassId::TestBroken, int> {
  static void define(ClassBuilder<Broken>& c);
};

namespace {

bool g_broken_fixed = false;

PyResult<PyRef> fine_factory() { return PyRef::steal(PyLong_FromLong(1)); }
PyResult<PyRef> broken_factory() {
  if (!g_broken_fixed) return py_fail_fixed(PyExc::ValueError, "no value");
  return PyRef::steal(PyLong_FromLong(2));
}

// The class object of `_TestBroken`, after setting whether its failing attribute is fixed.
PyResult<PyRef> broken_class(bool fixed) {
  g_broken_fixed = fixed;
  PyTypeObject* type = OV_TRY(Broken::type_object());
  return PyRef::borrow(reinterpret_cast<PyObject*>(type));
}

}  // namespace

void Broken::define(ClassBuilder<Broken>& c) {
  c.attribute("fine", &fine_factory);
  c.attribute("broken", &broken_factory);
}

// --- the module -----------------------------------------------------------------------------

namespace {

PyMethodDef g_functions[] = {
    module_function<"parse(a, b, /, c, d=None, *, e, f=None)", &parse>(),
    module_function<"convert(text=None, flag=None, number=None, small=None, index=None, "
                    "pair=None, items=None, either=None)",
                    &convert>(),
    module_function<"fail(kind, text, causes=())", &fail_with>(),
    module_function<"panic_in_scope(message=None)", &panic_in_scope>(),
    {"panic_outside_scope",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&panic_outside_scope)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"out_of_memory_outside_scope",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&out_of_memory_outside_scope)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    module_function<"out_of_memory_in_scope()", &out_of_memory_in_scope>(),
    module_function<"drop_off_thread(exception)", &drop_off_thread>(),
    module_function<"read_either(capsule)", &read_either>(),
    module_function<"broken_class(fixed)", &broken_class>(),
    module_function<"panic_type()", &panic_type>(),
    module_function<"sigint_after(seconds)", &sigint_after>(),
    module_function<"cancel_sigint()", &cancel_sigint>(),
    module_function<"count_polls(sigint_at=0, real=False)", &count_polls>(),
    module_function<"polls()", &polls>(),
    module_function<"poll_stretches()", &poll_stretches>(),
    module_function<"longest_span()", &longest_span>(),
    module_function<"stop_counting_polls()", &stop_counting_polls>(),
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef g_module = {
    PyModuleDef_HEAD_INIT, "_ov_testing", "", -1, g_functions, nullptr, nullptr, nullptr, nullptr};

PyObject* make_module() {
  PyRef ov = PyRef::steal(PyImport_ImportModule("orvela._ov"));
  if (!ov || !adopt_exception_types(ov.get())) return nullptr;
  define_class<Probe>();
  define_class<Broken>();
  PyRef module = PyRef::steal(PyModule_Create(&g_module));
  if (!module) return nullptr;
  auto probe = Probe::type_object();
  if (!probe) {
    std::move(probe).error().restore();
    return nullptr;
  }
  if (PyModule_AddObjectRef(module.get(), "Probe", reinterpret_cast<PyObject*>(*probe)) < 0) {
    return nullptr;
  }
  return module.release();
}

}  // namespace

}  // namespace ov::py

PyMODINIT_FUNC PyInit__ov_testing() { return ov::py::make_module(); }
