// `PyUnbounded`'s constructor (always refused) and the text of its instances.
#include "python/bounds/py_unbounded.hpp"

#include <string_view>

#include "python/frame/entry.hpp"

namespace ov::py {

namespace {

PyResult<UnboundedMarker> unbounded_new() {
  return py_fail_fixed(PyExc::OrvelaError,
                       "Unbounded cannot be instantiated directly. Use the `Unbounded` type.");
}

std::string_view text(PyObject*) { return "Unbounded"; }

}  // namespace

void define_unbounded(ClassBuilder<PyUnbounded>& c) {
  c.subclassable();
  c.constructor<"()", &unbounded_new>();
  c.slot<Py_tp_str, &text>();
  c.slot<Py_tp_repr, &text>();
}

}  // namespace ov::py
