// Per-class cells, the type builder and the class getter.
#include "python/frame/class_registry.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/panic.hpp"

namespace ov::py {

namespace {

// Process-wide state of one class; never freed.
struct ClassRuntime {
  // Stored by register_class_definition with release. build_type_object fails with RuntimeError
  // while it is still null.
  std::atomic<const ClassDefinition*> definition{nullptr};
  std::mutex once;                           // guards storing `type`
  // Holds the built but possibly unfilled type. Only g_ready_types, written after the class
  // attributes are set, feeds the fast path.
  std::atomic<PyTypeObject*> type{nullptr};  // the type-object cell
  std::mutex filling_lock;
  // Lets a class-attribute factory that asks for its own class, on the same thread, get the
  // unfilled type instead of recursing.
  std::vector<std::thread::id> filling;  // threads setting the class attributes now
};

constinit std::array<ClassRuntime, kClassCount> g_classes{};

std::atomic<PyTypeObject*>& ready_type(ClassId id) {
  return detail::g_ready_types[static_cast<size_t>(id)];
}

ClassRuntime& runtime(ClassId id) { return g_classes[static_cast<size_t>(id)]; }

// Routes the sequence item slot to the mapping subscript: index 3 becomes int key 3 for
// PyObject_GetItem. The key is released on both the success and the error path.
PyObject* sq_item_via_mapping(PyObject* self, Py_ssize_t index) noexcept {
  PyObject* key = PyLong_FromSsize_t(index);
  if (key == nullptr) return nullptr;
  PyObject* item = PyObject_GetItem(self, key);
  Py_DECREF(key);
  return item;
}

// A null value means deletion, as the sq_ass_item protocol passes it. Returns -1 with the Python
// error set on failure.
int sq_ass_item_via_mapping(PyObject* self, Py_ssize_t index, PyObject* value) noexcept {
  PyObject* key = PyLong_FromSsize_t(index);
  if (key == nullptr) return -1;
  int rc = value == nullptr ? PyObject_DelItem(self, key) : PyObject_SetItem(self, key, value);
  Py_DECREF(key);
  return rc;
}

// Turns the registered definition into a heap type through PyType_FromSpec. It merges the
// docstring, the declared slots, a methods table, getter/setter pairs merged by name, sequence
// slots mirroring the mapping subscripts, the base and dealloc. Class attributes are not set here;
// class_type_object_slow sets them once the type exists.
PyResult<PyTypeObject*> build_type_object(ClassId id, ClassRuntime& rt) {
  const ClassInfo& info = class_info(id);
  const ClassDefinition* def = rt.definition.load(std::memory_order_acquire);
  if (def == nullptr) {
    return py_fail(PyExc::RuntimeError, std::string("class ") + info.name + " is not defined");
  }
  std::vector<PyType_Slot> slots;
  unsigned long flags = Py_TPFLAGS_DEFAULT;
  if (!def->doc.empty()) slots.push_back({Py_tp_doc, const_cast<char*>(def->doc.c_str())});
  if (def->subclassable) flags |= Py_TPFLAGS_BASETYPE;

  bool has_new = false, has_subscript = false, has_ass_subscript = false;
  // Referred to by the type object for the life of the process.
  auto* methods = new std::vector<PyMethodDef>();
  auto* getsets = new std::vector<PyGetSetDef>();
  for (const PyType_Slot& slot : def->slots) {
    slots.push_back(slot);
    has_new |= slot.slot == Py_tp_new;
    has_subscript |= slot.slot == Py_mp_subscript;
    has_ass_subscript |= slot.slot == Py_mp_ass_subscript;
    // Any tp_traverse slot turns on GC support automatically.
    if (slot.slot == Py_tp_traverse) flags |= Py_TPFLAGS_HAVE_GC;
  }
  for (const MethodDef& item : def->defs) {
    switch (item.kind) {
      case MethodDef::Kind::Method:
        methods->push_back({item.name, item.method, item.flags, item.doc});
        break;
      case MethodDef::Kind::Getter:
      case MethodDef::Kind::Setter: {
        // A getter and a setter with the same name share one PyGetSetDef. For example,
        // getter_def("x") then setter_def("x") leave a single entry with both get and set filled.
        auto same = std::find_if(getsets->begin(), getsets->end(), [&](const PyGetSetDef& g) {
          return std::strcmp(g.name, item.name) == 0;
        });
        if (same == getsets->end()) {
          getsets->push_back({item.name, nullptr, nullptr, nullptr, nullptr});
          same = getsets->end() - 1;
        }
        if (item.kind == MethodDef::Kind::Getter) {
          same->get = item.get;
          same->doc = item.doc;
        } else {
          same->set = item.set;
        }
        break;
      }
      // Skipped here; these values are created and set after the type exists.
      case MethodDef::Kind::ClassAttribute:
        break;
    }
  }
  if (!methods->empty()) {
    // CPython reads both tables up to an all-null sentinel. The vectors are not grown after
    // .data() is taken, so the pointers stay valid.
    methods->push_back({nullptr, nullptr, 0, nullptr});
    slots.push_back({Py_tp_methods, methods->data()});
  }
  if (!getsets->empty()) {
    getsets->push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
    slots.push_back({Py_tp_getset, getsets->data()});
  }
  // Sequence-protocol callers reach the same subscript code as mapping callers.
  if (has_subscript) slots.push_back({Py_sq_item, reinterpret_cast<void*>(&sq_item_via_mapping)});
  if (has_ass_subscript) {
    slots.push_back({Py_sq_ass_item, reinterpret_cast<void*>(&sq_ass_item_via_mapping)});
  }
  PyTypeObject* base = &PyBaseObject_Type;
  if (info.derives_from_pass_entry) {
    // May build the PyPassEntry type first through the class getter.
    auto pass_entry = class_type_object(ClassId::PyPassEntry);
    if (!pass_entry) {
      delete methods;
      delete getsets;
      return py_fail(std::move(pass_entry).error());
    }
    base = *pass_entry;
  }
  slots.push_back({Py_tp_base, base});
  // With no tp_new slot, calling the class from Python raises TypeError.
  if (!has_new) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(def->layout.dealloc)});
  slots.push_back({0, nullptr});

  // The type's __module__ reads "builtins" and its __name__ is info.name.
  std::string name = std::string("builtins.") + info.name;
  PyType_Spec spec{name.c_str(), static_cast<int>(def->layout.basic_size), 0,
                   static_cast<unsigned int>(flags), slots.data()};
  PyObject* type = PyType_FromSpec(&spec);
  if (type == nullptr) {
    delete methods;
    delete getsets;
    return py_fail_fetched();
  }
  return reinterpret_cast<PyTypeObject*>(type);
}

__attribute__((noinline, cold)) PendingPyError class_error(const ClassInfo& info,
                                                           PendingPyError cause) {
  return with_cause(
      LazyPyError(PyExc::RuntimeError,
                  std::string("An error occurred while initializing class ") + info.name),
      std::move(cause));
}

// Removes the calling thread from the filling list on every way out.
class FillingMark {
 public:
  explicit FillingMark(ClassRuntime& rt) : rt_(rt) {}
  ~FillingMark() {
    std::lock_guard lock(rt_.filling_lock);
    std::erase(rt_.filling, std::this_thread::get_id());
  }
  FillingMark(const FillingMark&) = delete;
  FillingMark& operator=(const FillingMark&) = delete;

 private:
  ClassRuntime& rt_;
};

}  // namespace

constinit std::array<std::atomic<PyTypeObject*>, kClassCount> detail::g_ready_types{};

// Works in two phases. First the type is built once, and a thread that loses the race drops its
// copy. Then the class-attribute factories run and their values are set on the type. The type is
// published to g_ready_types only after every value has been set.
PyResult<PyTypeObject*> detail::class_type_object_slow(ClassId id) {
  ClassRuntime& rt = runtime(id);
  const ClassInfo& info = class_info(id);
  PyTypeObject* type = rt.type.load(std::memory_order_acquire);
  if (type == nullptr) {
    // Building runs outside `once` because it executes Python code. Concurrent builders race; the
    // first to store wins, and the other's type is released below.
    auto built = build_type_object(id, rt);
    if (!built) return py_fail(class_error(info, std::move(built).error()));
    PyTypeObject* discard = nullptr;
    {
      std::lock_guard lock(rt.once);
      type = rt.type.load(std::memory_order_relaxed);
      if (type == nullptr) {
        type = *built;
        rt.type.store(type, std::memory_order_release);
      } else {
        discard = *built;
      }
    }
    Py_XDECREF(reinterpret_cast<PyObject*>(discard));
  }
  // Another thread may have finished filling while this one was building.
  if (PyTypeObject* filled = ready_type(id).load(std::memory_order_acquire)) return filled;
  {
    std::lock_guard lock(rt.filling_lock);
    if (std::find(rt.filling.begin(), rt.filling.end(), std::this_thread::get_id()) !=
        rt.filling.end()) {
      return type;  // a class attribute's factory asking for its own class
    }
    rt.filling.push_back(std::this_thread::get_id());
  }
  // From here the mark removes this thread on every return, including failures, so a later call
  // retries the filling.
  FillingMark mark(rt);
  std::vector<std::pair<const char*, PyRef>> attributes;
  std::optional<PendingPyError> failure;
  for (const MethodDef& item : rt.definition.load(std::memory_order_acquire)->defs) {
    if (item.kind != MethodDef::Kind::ClassAttribute) continue;
    auto value = item.factory();
    if (!value) {
      std::string what =
          std::string("An error occurred while initializing `") + info.name + "." + item.name + "`";
      failure.emplace(
          with_cause(LazyPyError(PyExc::RuntimeError, std::move(what)), std::move(value).error()));
      // Stops at the first failing factory; values already made are dropped with `attributes`.
      break;
    }
    attributes.emplace_back(item.name, std::move(*value));
  }
  if (failure) return py_fail(class_error(info, std::move(*failure)));
  // If another thread published while the factories ran, its type is returned and these values are
  // never set.
  if (PyTypeObject* filled = ready_type(id).load(std::memory_order_acquire)) return filled;
  for (auto& [name, value] : attributes) {
    if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), name, value.get()) < 0) {
      PendingPyError set_error = with_cause(
          LazyPyError(PyExc::RuntimeError, std::string("An error occurred while initializing `") +
                                               info.name + ".__dict__`"),
          PendingPyError::fetch());
      return py_fail(class_error(info, std::move(set_error)));
    }
  }
  {
    std::lock_guard lock(rt.filling_lock);
    // Clears the entries of all threads, not only this one's.
    rt.filling.clear();
  }
  PyTypeObject* expected = nullptr;
  // Keeps the first published value. Every filler publishes the same rt.type pointer.
  ready_type(id).compare_exchange_strong(expected, type, std::memory_order_release,
                                         std::memory_order_relaxed);
  return type;
}

void register_class_definition(ClassId id, const ClassDefinition* definition) noexcept {
  runtime(id).definition.store(definition, std::memory_order_release);
}

// Never returns on failure. The error is restored, reported through the unraisable hook, and then
// panic is called.
PyTypeObject* detail::class_type_object_or_panic_slow(ClassId id) {
  auto type = class_type_object_slow(id);
  if (type) return *type;
  std::move(type).error().restore();
  PyErr_WriteUnraisable(nullptr);
  panic(std::string("failed to create type object for `") + class_info(id).name + "`");
}

}  // namespace ov::py
