// `PyModelMetadata`: reading, writing and the text of a metadata map. Values are released and
// printed only after the map's lock is released, so a value's finaliser or str() may use the
// same map.
#include "python/model/model_metadata.hpp"

#include <string>
#include <utility>
#include <vector>

#include "io/metadata_text.hpp"
#include "python/frame/class_builder.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/frame/results.hpp"

namespace ov::py {

PyResult<MetadataHandle> PyModelMetadata::extract(PyObject* object) {
  OV_TRY(downcast(object));
  auto borrow = OV_TRY(PyModelMetadata::borrow(object));
  return payload(object);
}

namespace {

using Entries = std::vector<std::pair<std::string, PyRef>>;

MetadataHandle metadata_new() { return MetadataHandle::make(); }

PyRef get_item(const MetadataHandle& metadata, std::string_view key) {
  auto map = metadata.read();
  auto it = map->entries.find(std::string(key));
  if (it == map->entries.end()) return none();
  return PyRef::borrow(it->second.get());
}

// Stores (value set) or removes (value null); the replaced value is released after unlocking.
void write_item(const MetadataHandle& metadata, std::string_view key, PyObject* value) {
  PyRef released;
  {
    auto map = metadata.write();
    if (value != nullptr) {
      auto [it, inserted] = map->entries.try_emplace(std::string(key));
      released = std::exchange(it->second, PyRef::borrow(value));
    } else if (auto it = map->entries.find(std::string(key)); it != map->entries.end()) {
      released = std::move(it->second);
      map->entries.erase(it);
    }
  }
}

void set_item(MetadataHandle& metadata, std::string_view key, PyObject* value) {
  write_item(metadata, key, value);
}

void del_item(MetadataHandle& metadata, std::string_view key) {
  write_item(metadata, key, nullptr);
}

bool contains(const MetadataHandle& metadata, std::string_view key) {
  return metadata.read()->entries.contains(std::string(key));
}

size_t length(const MetadataHandle& metadata) { return metadata.read()->entries.size(); }

// The entries with one more reference each, taken under the read lock.
Entries snapshot(const MetadataHandle& metadata) {
  auto map = metadata.read();
  Entries out;
  out.reserve(map->entries.size());
  for (const auto& [key, value] : map->entries) out.emplace_back(key, PyRef::borrow(value.get()));
  return out;
}

PyResult<PyRef> to_dict(const MetadataHandle& metadata) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return py_fail_fetched();
  InterruptPoll poll;
  for (const auto& [key, value] : snapshot(metadata)) {
    OV_TRY(as_py_result(poll.step()));
    PyRef text = OV_TRY(make_str(key));
    if (PyDict_SetItem(dict.get(), text.get(), value.get()) < 0) return py_fail_fetched();
  }
  return dict;
}

// The values' texts are made after the map's lock is released.
PyResult<std::string> text(const MetadataHandle& metadata) {
  Entries entries = snapshot(metadata);
  std::vector<std::pair<std::string, std::string>> texts;
  texts.reserve(entries.size());
  InterruptPoll poll;
  for (auto& [key, value] : entries) {
    OV_TRY(as_py_result(poll.step()));
    texts.emplace_back(std::move(key), OV_TRY(object_text(value.get())));
  }
  std::string out;
  fmt_metadata(out, texts);
  return out;
}

}  // namespace

void PyModelMetadata::define(ClassBuilder<PyModelMetadata>& c) {
  c.constructor<"()", &metadata_new>();
  c.subclassable();
  c.method<"get_item(key)", &get_item>();
  c.method<"set_item(key, value)", &set_item>();
  c.method<"del_item(key)", &del_item>();
  c.method<"to_dict()", &to_dict>();
  c.slot<Py_mp_subscript, &get_item, "__getitem__(key)">();
  c.slot<Py_mp_ass_subscript, &set_item, "__setitem__(key, value)">();
  c.slot<Py_sq_contains, &contains, "__contains__(key)">();
  c.slot<Py_mp_length, &length>();
  c.slot<Py_tp_str, &text>();
  c.slot<Py_tp_repr, &text>();
}

}  // namespace ov::py
