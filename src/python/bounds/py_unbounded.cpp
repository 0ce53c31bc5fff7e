// `PyUnbounded`: its constructor (always refused), the text of its instances and its capsule
// methods, which exchange the capsule name as text.
#include "python/bounds/py_unbounded.hpp"

#include <string>
#include <string_view>

#include "python/frame/class_builder.hpp"

namespace ov::py {

namespace {

PyResult<UnboundedMarker> unbounded_new() {
  return py_fail_fixed(PyExc::OrvelaError,
                       "Unbounded cannot be instantiated directly. Use the `Unbounded` type.");
}

std::string_view text(PyObject*) { return "Unbounded"; }

std::string_view to_capsule(const UnboundedMarker&) { return PyUnbounded::kCapsule; }

Result<UnboundedMarker> from_capsule(std::string_view text) {
  if (text != PyUnbounded::kCapsule) {
    return fail(Error::internal("unknown unbounded capsule: " + std::string(text)));
  }
  return UnboundedMarker{};
}

}  // namespace

void PyUnbounded::define(ClassBuilder<PyUnbounded>& c) {
  c.subclassable();
  c.constructor<"()", &unbounded_new>();
  c.slot<Py_tp_str, &text>();
  c.slot<Py_tp_repr, &text>();
  c.method<"_to_capsule()", &to_capsule>();
  c.static_method<"_from_capsule(capsule)", &from_capsule>();
}

}  // namespace ov::py
