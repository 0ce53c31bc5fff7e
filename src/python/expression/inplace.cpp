// The in-place number slots of `PyExpression` (+=, -=, *=, **=): the source is edited where it
// lies, under its holder's write lock, and the same object is returned.
#include <optional>
#include <utility>

#include "core/ops/operand_arithmetic.hpp"
#include "python/expression/expression_bodies.hpp"
#include "python/frame/entry.hpp"
#include "python/frame/extract.hpp"

namespace ov::py::expression_body {

namespace {

using Assign = Status (*)(const ExprSource&, const Operand&);

// `kSign` is the sign of a variable operand's term (0.0: no shortcut for variables).
template <Assign kAssign, double kSign>
PyResult<PyRef> inplace(Mut<PyExpression> self, PyObject* other) {
  if constexpr (kSign != 0.0) {
    // A variable's handle never changes: read in place, without a copy.
    if (PyVariable::is_exact(other)) {
      OV_TRY(as_py_result(source_add_variable(self.payload, PyVariable::payload(other), kSign)));
      return PyRef::borrow(self.object);
    }
  }
  // The same object on the right is held here already: it does not extract, and the
  // interpreter falls back to the operator building a new expression.
  auto operand = OpsOther::try_extract(other);
  if (!operand) return not_implemented();
  OV_TRY(as_py_result(kAssign(self.payload, *operand)));
  return PyRef::borrow(self.object);
}

std::optional<int64_t> quiet_int64(PyObject* object) {
  auto value = extract_int64(object);
  if (value) return *value;
  PyErr_Clear();
  return std::nullopt;
}

}  // namespace

PyResult<PyRef> inplace_add(Mut<PyExpression> self, PyObject* other) {
  return inplace<&source_add_assign, 1.0>(self, other);
}

PyResult<PyRef> inplace_subtract(Mut<PyExpression> self, PyObject* other) {
  return inplace<&source_sub_assign, -1.0>(self, other);
}

PyResult<PyRef> inplace_multiply(Mut<PyExpression> self, PyObject* other) {
  return inplace<&source_mul_assign, 0.0>(self, other);
}

PyResult<PyRef> inplace_power(Mut<PyExpression> self, PyObject* exponent, PyObject* modulo) {
  auto n = quiet_int64(exponent);
  if (!n) return not_implemented();
  bool has_modulo = modulo != nullptr && modulo != Py_None;
  if (has_modulo && !quiet_int64(modulo)) return not_implemented();
  if (has_modulo) return py_fail_fixed(PyExc::OrvelaError, "the 'modulo' parameter is not supported.");
  uint64_t count = OV_TRY(extract_non_negative(*n));
  OV_TRY(as_py_result(source_pow_assign(self.payload, count)));
  return PyRef::borrow(self.object);
}

}  // namespace ov::py::expression_body
