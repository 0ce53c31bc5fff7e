// Term access of `PyExpression`: environment, counts, degree, single coefficients, term lists
// and the term iterator. Everything is read under the source's read lock; Python objects are
// made after it is released.
#include <type_traits>
#include <utility>
#include <vector>

#include "core/expression/iterators.hpp"
#include "python/environment/py_environment.hpp"
#include "python/expression/py_expression.hpp"
#include "python/expression/term_classes.hpp"
#include "python/frame/entry.hpp"
#include "python/variable/py_variable.hpp"
#include "python/unwind/panic_bridge.hpp"

namespace ov::py {

namespace {

// Runs `fn(const Expression&)` on self's source under a shared borrow and the read lock.
template <class Fn>
auto read_source(PyObject* self, Fn&& fn)
    -> PyResult<std::invoke_result_t<Fn&, const Expression&>> {
  auto borrow = OV_TRY(PyExpression::borrow(self));
  return PanicHookScope::run([&] { return PyExpression::payload(self).read(fn); });
}

PyResult<PyRef> float_object(double value) {
  PyObject* object = PyFloat_FromDouble(value);
  if (object == nullptr) return py_fail_fetched();
  return PyRef::steal(object);
}

PyResult<PyRef> size_object(size_t value) {
  PyObject* object = PyLong_FromSize_t(value);
  if (object == nullptr) return py_fail_fetched();
  return PyRef::steal(object);
}

PyResult<PyRef> get_environment(PyObject* self) {
  EnvHandle env = OV_TRY(read_source(self, [](const Expression& e) { return e.environment; }));
  return PyEnvironment::wrap(std::move(env));
}

PyResult<PyRef> get_num_variables(PyObject* self) {
  return size_object(OV_TRY(read_source(self, [](const Expression& e) { return e.num_variables(); })));
}

PyResult<PyRef> get_offset(PyObject* self) {
  return float_object(OV_TRY(read_source(self, [](const Expression& e) { return e.offset; })));
}

PyResult<PyRef> degree(PyObject* self) {
  return size_object(OV_TRY(read_source(self, [](const Expression& e) { return e.degree(); })));
}

PyResult<PyRef> is_constant(PyObject* self) {
  return boolean(OV_TRY(read_source(self, [](const Expression& e) { return e.degree() == 0; })));
}

PyResult<PyRef> has_quadratic(PyObject* self) {
  return boolean(OV_TRY(read_source(self, [](const Expression& e) {
    if (!e.quadratic) return false;
    for (const auto& row : e.quadratic->adj) {
      for (const auto& entry : row.neighborhood) {
        if (entry.bias != 0.0) return true;
      }
    }
    return false;
  })));
}

PyResult<PyRef> has_higher_order(PyObject* self) {
  return boolean(OV_TRY(read_source(self, [](const Expression& e) {
    if (!e.higher_order) return false;
    for (const auto& [key, value] : e.higher_order->entries) {
      if (value != 0.0) return true;
    }
    return false;
  })));
}

PyResult<PyRef> items(PyObject* self) {
  std::vector<ExprTerm> terms = OV_TRY(read_source(self, [](const Expression& e) {
    std::vector<ExprTerm> out;
    ExprTerms walk(e);
    while (auto term = walk.next()) out.push_back(std::move(*term));
    return out;
  }));
  return PyExpressionIterator::wrap(TermSnapshot{std::move(terms), 0});
}

PyResult<PyRef> variables(PyObject* self) {
  std::vector<VarRef> found = OV_TRY(read_source(self, [](const Expression& e) {
    std::vector<VarRef> out;
    ExprVariables walk(e);
    while (auto var = walk.next()) out.push_back(std::move(*var));
    return out;
  }));
  return wrap_variable_list(std::move(found));
}

// A new tuple holding the given new references (each stolen, also on failure).
PyResult<PyRef> tuple_of(std::initializer_list<PyObject*> items) {
  PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(items.size()));
  Py_ssize_t i = 0;
  bool failed = tuple == nullptr;
  for (PyObject* item : items) {
    if (item == nullptr) failed = true;
    if (!failed) {
      PyTuple_SET_ITEM(tuple, i++, item);
    } else {
      Py_XDECREF(item);
    }
  }
  if (failed) {
    Py_XDECREF(tuple);
    if (!PyErr_Occurred()) PyErr_NoMemory();
    return py_fail_fetched();
  }
  return PyRef::steal(tuple);
}

PyObject* new_variable(VarRef var) {
  auto object = PyVariable::wrap(std::move(var));
  if (!object) {
    std::move(object).error().restore();
    return nullptr;
  }
  return object->release();
}

PyResult<PyRef> linear_items(PyObject* self) {
  std::vector<ExprTerm> terms = OV_TRY(read_source(self, [](const Expression& e) {
    std::vector<ExprTerm> out;
    for (const auto& t : e.linear.biases) {
      if (t.bias != 0.0) out.push_back({{VarRef(e.environment, t.idx)}, t.bias});
    }
    return out;
  }));
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(terms.size())));
  if (!list) return py_fail_fetched();
  for (size_t i = 0; i < terms.size(); ++i) {
    PyRef item = OV_TRY(tuple_of({new_variable(std::move(terms[i].variables[0])),
                                  PyFloat_FromDouble(terms[i].coefficient)}));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

PyResult<PyRef> quadratic_items(PyObject* self) {
  std::vector<QuadraticTermIter::Item> terms = OV_TRY(read_source(self, [](const Expression& e) {
    std::vector<QuadraticTermIter::Item> out;
    QuadraticTermIter walk(e);
    while (auto item = walk.next()) out.push_back(std::move(*item));
    return out;
  }));
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(terms.size())));
  if (!list) return py_fail_fetched();
  for (size_t i = 0; i < terms.size(); ++i) {
    PyRef item = OV_TRY(tuple_of({new_variable(std::move(terms[i].first)),
                                  new_variable(std::move(terms[i].second)),
                                  PyFloat_FromDouble(terms[i].coefficient)}));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

PyResult<PyRef> higher_order_items(PyObject* self) {
  std::vector<ExprTerm> terms = OV_TRY(read_source(self, [](const Expression& e) {
    std::vector<ExprTerm> out;
    HigherOrderTermIter walk(e);
    while (auto item = walk.next()) out.push_back(std::move(*item));
    return out;
  }));
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(terms.size())));
  if (!list) return py_fail_fetched();
  for (size_t i = 0; i < terms.size(); ++i) {
    PyRef variables = OV_TRY(wrap_variable_list(std::move(terms[i].variables)));
    PyRef item = OV_TRY(tuple_of({variables.release(), PyFloat_FromDouble(terms[i].coefficient)}));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

constexpr const char* kVarName[] = {"var"};
constexpr ParameterDescription kGetLinear{"get_linear", "PyExpression", kVarName, 0, 1};

PyResult<PyRef> get_linear(PyObject* self, const Arguments& args) {
  VarRef var = OV_TRY(args.get(0, &PyVariable::extract));
  const uint32_t idx = var.idx();
  return float_object(OV_TRY(read_source(self, [&](const Expression& e) { return e.linear.get(idx); })));
}

constexpr const char* kPairNames[] = {"u", "v"};
constexpr ParameterDescription kGetQuadratic{"get_quadratic", "PyExpression", kPairNames, 0, 2};

PyResult<PyRef> get_quadratic(PyObject* self, const Arguments& args) {
  VarRef u = OV_TRY(args.get(0, &PyVariable::extract));
  VarRef v = OV_TRY(args.get(1, &PyVariable::extract));
  return float_object(OV_TRY(read_source(self, [&](const Expression& e) {
    return e.quadratic ? e.quadratic->get(u.idx(), v.idx()) : 0.0;
  })));
}

constexpr const char* kVarsName[] = {"vars"};
constexpr ParameterDescription kGetHigherOrder{"get_higher_order", "PyExpression", kVarsName, 0, 1};

PyResult<PyRef> get_higher_order(PyObject* self, const Arguments& args) {
  std::vector<VarRef> vars = OV_TRY(args.get(0, &extract_variable_sequence));
  std::vector<uint32_t> indices;
  indices.reserve(vars.size());
  for (const VarRef& v : vars) indices.push_back(v.idx());
  return float_object(OV_TRY(read_source(self, [&](const Expression& e) {
    return e.higher_order ? e.higher_order->get(indices) : 0.0;
  })));
}

const MethodDef kDefs[] = {
    getter_def("environment", &getter_entry<&get_environment>),
    getter_def("num_variables", &getter_entry<&get_num_variables>),
    method_noargs("get_offset", &noargs_entry<&get_offset>, "get_offset($self)\n--\n\n"),
    method_noargs("items", &noargs_entry<&items>, "items($self)\n--\n\n"),
    method_noargs("variables", &noargs_entry<&variables>, "variables($self)\n--\n\n"),
    method_noargs("degree", &noargs_entry<&degree>, "degree($self)\n--\n\n"),
    method_noargs("linear_items", &noargs_entry<&linear_items>, "linear_items($self)\n--\n\n"),
    method_noargs("quadratic_items", &noargs_entry<&quadratic_items>, "quadratic_items($self)\n--\n\n"),
    method_noargs("higher_order_items", &noargs_entry<&higher_order_items>,
                  "higher_order_items($self)\n--\n\n"),
    method_noargs("is_constant", &noargs_entry<&is_constant>, "is_constant($self)\n--\n\n"),
    method_noargs("has_quadratic", &noargs_entry<&has_quadratic>, "has_quadratic($self)\n--\n\n"),
    method_noargs("has_higher_order", &noargs_entry<&has_higher_order>,
                  "has_higher_order($self)\n--\n\n"),
    method_fastcall("get_linear", &fastcall_entry<kGetLinear, &get_linear>,
                    "get_linear($self, var)\n--\n\n"),
    method_fastcall("get_quadratic", &fastcall_entry<kGetQuadratic, &get_quadratic>,
                    "get_quadratic($self, u, v)\n--\n\n"),
    method_fastcall("get_higher_order", &fastcall_entry<kGetHigherOrder, &get_higher_order>,
                    "get_higher_order($self, vars)\n--\n\n"),
};
const MethodBlock kBlock{kDefs, {}};

}  // namespace

OV_PY_METHOD_BLOCK(ClassId::PyExpression, kBlock);

}  // namespace ov::py
