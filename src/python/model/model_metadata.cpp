// `PyModelMetadata`: reading, writing and the text of a metadata map. No core work is involved,
// so no panic scope; values are released and printed only after the map's lock is released, so
// a value's finaliser or str() may use the same map.
#include "python/model/model_metadata.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/frame/entry.hpp"
#include "python/frame/extract_forms.hpp"

namespace ov::py {

namespace {

using Entries = std::vector<std::pair<std::string, PyRef>>;

PyResult<std::string_view> key_of(PyObject* key) {
  auto text = extract_str(key);
  if (!text) return py_fail(with_argument_note(std::move(text).error(), "key"));
  return *text;
}

const MetadataHandle& map_of(PyObject* self) { return PyModelMetadata::payload(self); }

constexpr ParameterDescription kNew{"__new__", "PyModelMetadata", {}, 0, 0};

PyResult<PyRef> metadata_new(PyTypeObject* type, const Arguments&) {
  return PyModelMetadata::wrap_in(type, MetadataHandle::make());
}

PyResult<PyRef> read_item(PyObject* self, std::string_view key) {
  auto borrow = OV_TRY(PyModelMetadata::borrow(self));
  auto map = map_of(self).read();
  auto it = map->entries.find(std::string(key));
  if (it == map->entries.end()) return none();
  return PyRef::borrow(it->second.get());
}

// Stores (value set) or removes (value null); the replaced value is released after unlocking.
// The caller holds the object's exclusive borrow.
void write_item(PyObject* self, std::string_view key, PyObject* value) {
  PyRef released;
  {
    auto map = map_of(self).write();
    if (value != nullptr) {
      auto [it, inserted] = map->entries.try_emplace(std::string(key));
      released = std::exchange(it->second, PyRef::borrow(value));
    } else if (auto it = map->entries.find(std::string(key)); it != map->entries.end()) {
      released = std::move(it->second);
      map->entries.erase(it);
    }
  }
}

constexpr const char* kKeyName[] = {"key"};
constexpr const char* kKeyValueNames[] = {"key", "value"};
constexpr ParameterDescription kGetItem{"get_item", "PyModelMetadata", kKeyName, 0, 1};
constexpr ParameterDescription kSetItem{"set_item", "PyModelMetadata", kKeyValueNames, 0, 2};
constexpr ParameterDescription kDelItem{"del_item", "PyModelMetadata", kKeyName, 0, 1};

PyResult<PyRef> get_item(PyObject* self, const Arguments& args) {
  return read_item(self, OV_TRY(args.get(0, extract_str)));
}

// The exclusive borrow comes before the key's conversion.
PyResult<PyRef> set_item(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyModelMetadata::borrow_mut(self));
  std::string_view key = OV_TRY(args.get(0, extract_str));
  write_item(self, key, args[1]);
  return none();
}

PyResult<PyRef> del_item(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyModelMetadata::borrow_mut(self));
  std::string_view key = OV_TRY(args.get(0, extract_str));
  write_item(self, key, nullptr);
  return none();
}

PyResult<PyRef> subscript(PyObject* self, PyObject* key) {
  return read_item(self, OV_TRY(key_of(key)));
}

PyResult<int> assign(PyObject* self, PyObject* key, PyObject* value) {
  auto borrow = OV_TRY(PyModelMetadata::borrow_mut(self));
  std::string_view text = OV_TRY(key_of(key));
  write_item(self, text, value);
  return 0;
}

PyResult<int> contains(PyObject* self, PyObject* key) {
  std::string_view text = OV_TRY(key_of(key));
  auto borrow = OV_TRY(PyModelMetadata::borrow(self));
  auto map = map_of(self).read();
  return map->entries.contains(std::string(text)) ? 1 : 0;
}

PyResult<Py_ssize_t> length(PyObject* self) {
  auto borrow = OV_TRY(PyModelMetadata::borrow(self));
  return static_cast<Py_ssize_t>(map_of(self).read()->entries.size());
}

// The entries with one more reference each, taken under the read lock.
Entries snapshot(PyObject* self) {
  auto map = map_of(self).read();
  Entries out;
  out.reserve(map->entries.size());
  for (const auto& [key, value] : map->entries) out.emplace_back(key, PyRef::borrow(value.get()));
  return out;
}

PyResult<PyRef> to_dict(PyObject* self) {
  auto borrow = OV_TRY(PyModelMetadata::borrow(self));
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return py_fail_fetched();
  for (const auto& [key, value] : snapshot(self)) {
    PyRef text = OV_TRY(make_str(key));
    if (PyDict_SetItem(dict.get(), text.get(), value.get()) < 0) return py_fail_fetched();
  }
  return dict;
}

// "{'k': 'v', ...}", wrapped before an entry that would pass column 80.
PyResult<PyRef> text(PyObject* self) {
  auto borrow = OV_TRY(PyModelMetadata::borrow(self));
  Entries entries = snapshot(self);
  std::string out = "{";
  size_t width = 1;
  bool first = true;
  for (const auto& [key, value] : entries) {
    std::string entry = "'" + key + "': '" + object_text(value.get()) + "'";
    if (!first) width += 2;
    if (width + entry.size() > 80) {
      out += first ? "\n  " : ",\n  ";
      width = 2;
    } else if (!first) {
      out += ", ";
    }
    out += entry;
    width += entry.size();
    first = false;
  }
  out += "}";
  return make_str(out);
}

const MethodDef kDefs[] = {
    method_fastcall("get_item", &fastcall_entry<kGetItem, &get_item>,
                    "get_item($self, key)\n--\n\n"),
    method_fastcall("set_item", &fastcall_entry<kSetItem, &set_item>,
                    "set_item($self, key, value)\n--\n\n"),
    method_fastcall("del_item", &fastcall_entry<kDelItem, &del_item>,
                    "del_item($self, key)\n--\n\n"),
    method_noargs("to_dict", &noargs_entry<&to_dict>, "to_dict($self)\n--\n\n"),
};
const PyType_Slot kSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&new_entry<kNew, &metadata_new>)},
    {Py_mp_subscript, reinterpret_cast<void*>(&object_entry<&subscript, PyObject*, PyObject*>)},
    {Py_mp_ass_subscript,
     reinterpret_cast<void*>(&value_entry<&assign, int, PyObject*, PyObject*, PyObject*>)},
    {Py_sq_contains, reinterpret_cast<void*>(&value_entry<&contains, int, PyObject*, PyObject*>)},
    {Py_mp_length, reinterpret_cast<void*>(&value_entry<&length, Py_ssize_t, PyObject*>)},
    {Py_tp_str, reinterpret_cast<void*>(&object_entry<&text, PyObject*>)},
    {Py_tp_repr, reinterpret_cast<void*>(&object_entry<&text, PyObject*>)},
};
const MethodBlock kBlock{kDefs, kSlots};

}  // namespace

OV_PY_CLASS(PyModelMetadata);
OV_PY_METHOD_BLOCK(ClassId::PyModelMetadata, kBlock);

}  // namespace ov::py
