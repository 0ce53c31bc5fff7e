// Operand extraction: expression, variable or number, tried in that order.
#include "python/expression/operand.hpp"

#include <string_view>

#include "python/expression/py_expression.hpp"
#include "python/frame/extract.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/utilities/extract_objects.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

namespace {

// An ordinary failure of the read is discarded; an absent attribute costs no exception object.
PyResult<PyRef> read_attribute_fast(PyObject* object, const char* name) {
  // When the attribute is absent the call returns 0 without raising and leaves `value` null, so
  // the steal yields an empty reference; a discarded read failure ends the same way.
  PyObject* value = nullptr;
  if (PyObject_GetOptionalAttrString(object, name, &value) < 0) [[unlikely]]
    OV_TRY(discard_ordinary_error());
  return PyRef::steal(value);
}

// Only the object's own payload is tried, then one level of the named attribute. A `_expr` whose
// value only carries its own `_expr` gives nullopt, since the attribute's value is not searched
// further.
template <class Class>
auto clone_held(PyObject* object, const char* attribute)
    -> PyResult<std::optional<typename Class::PayloadType>> {
  if (auto payload = try_clone_payload<Class>(object)) return payload;
  if (PyRef held = OV_TRY(read_attribute_fast(object, attribute)))
    return try_clone_payload<Class>(held.get());
  return std::nullopt;
}

}  // namespace

PyResult<PyExprContent> PyExpression::extract(PyObject* object) {
  return extract_held<PyExpression>(object, "_expr", "Expected (Py)Expression");
}

PyResult<std::optional<OpsOther>> OpsOther::try_extract(PyObject* object) {
  // Exact numbers and variables carry no `_expr`: their variant is known at once.
  if (PyFloat_CheckExact(object)) return OpsOther{PyFloat_AS_DOUBLE(object)};
  // If the clone fails, the attribute routes below are still tried.
  if (PyVariable::is_exact(object)) {
    if (auto var = try_clone_payload<PyVariable>(object)) return OpsOther{std::move(*var)};
  }
  if (auto content = OV_TRY(clone_held<PyExpression>(object, "_expr")))
    return OpsOther{std::move(*content)};
  if (auto var = OV_TRY(clone_held<PyVariable>(object, "_v"))) return OpsOther{std::move(*var)};
  // -1.0 is both the failure marker and a valid result. Only an error that is set marks failure:
  // the int -1 gives -1.0 with no error and is kept as a number.
  double number = PyFloat_AsDouble(object);
  if (number == -1.0 && PyErr_Occurred()) {
    // Discarding the ordinary error leaves the interpreter's error state clear for the caller's
    // NotImplemented. A stop passes up instead.
    OV_TRY(discard_ordinary_error());
    return std::nullopt;
  }
  return OpsOther{number};
}

PyResult<OpsOther> OpsOther::extract(PyObject* object) {
  if (PyFloat_CheckExact(object)) return OpsOther{PyFloat_AS_DOUBLE(object)};
  auto content = PyExpression::extract(object);
  if (content) return OpsOther{std::move(*content)};
  // A stop ends extraction at once rather than being listed as a failure, so no later attempt runs
  // Python code.
  OV_TRY(propagate_stop(content));
  auto var = PyVariable::extract(object);
  if (var) return OpsOther{std::move(*var)};
  OV_TRY(propagate_stop(var));
  auto number = extract_float(object);
  if (number) return OpsOther{*number};
  // The order of the failures matches `kVariants`.
  PendingPyError failures[] = {
      field_extraction_error("OpsOther::Expr", std::move(content).error()),
      field_extraction_error("OpsOther::Var", std::move(var).error()),
      field_extraction_error("OpsOther::Num", std::move(number).error()),
  };
  static constexpr std::string_view kVariants[] = {"Expr", "Var", "Num"};
  return py_fail(enum_extraction_error("OpsOther", kVariants, failures));
}

PyResult<std::optional<OtherOrTuple>> OtherOrTuple::try_extract(PyObject* object) {
  auto alone = OpsOther::try_extract(object);
  if (!alone) return py_fail(std::move(alone).error());
  if (*alone) return OtherOrTuple{std::move(**alone), {}};
  // A 2-tuple never extracts as a lone operand, because its float conversion fails, so it reaches
  // this step. For (x, "c1") the operand is x and the name is "c1".
  if (!PyTuple_Check(object) || PyTuple_GET_SIZE(object) != 2) return std::nullopt;
  PyObject* name = PyTuple_GET_ITEM(object, 1);
  if (!PyUnicode_Check(name)) return std::nullopt;
  // A nested tuple as the first item fails here and gives nullopt.
  auto operand = OpsOther::try_extract(PyTuple_GET_ITEM(object, 0));
  if (!operand) return py_fail(std::move(operand).error());
  if (!*operand) return std::nullopt;
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(name, &size);
  if (text == nullptr) {
    OV_TRY(discard_ordinary_error());
    return std::nullopt;
  }
  // The size is passed, so a name with embedded NULs is copied whole.
  return OtherOrTuple{std::move(**operand), std::string(text, static_cast<size_t>(size))};
}

}  // namespace ov::py
