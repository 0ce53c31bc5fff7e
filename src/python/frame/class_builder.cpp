// Docstrings made from declared signatures, and the frame's MemoryError.
#include "python/frame/class_builder.hpp"

namespace ov::py {

namespace class_builder_detail {

std::string method_doc(std::string_view name, std::string_view receiver,
                       std::string_view parameters, std::string_view text) {
  std::string doc;
  doc.reserve(name.size() + receiver.size() + parameters.size() + text.size() + 10);
  doc += name;
  doc += '(';
  doc += receiver;
  if (!receiver.empty() && !parameters.empty()) doc += ", ";
  doc += parameters;
  doc += ")\n--\n\n";
  doc += text;
  return doc;
}

}  // namespace class_builder_detail

namespace bind_detail {

PendingPyError memory_error() noexcept {
  PyErr_NoMemory();
  return PendingPyError::fetch();
}

}  // namespace bind_detail

}  // namespace ov::py
