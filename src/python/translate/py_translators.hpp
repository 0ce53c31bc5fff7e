// The translator classes (static methods only) and `PyQubo`, the dense QUBO value.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <variant>

#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"
#include "translate/model/qubo/back_translate.hpp"

namespace ov::py {

struct PyLpTranslator : PyClass<PyLpTranslator, ClassId::PyLpTranslator, std::monostate> {
  static void define(ClassBuilder<PyLpTranslator>& c);
};

struct PyMpsTranslator : PyClass<PyMpsTranslator, ClassId::PyMpsTranslator, std::monostate> {
  static void define(ClassBuilder<PyMpsTranslator>& c);
};

struct PyBqmTranslator : PyClass<PyBqmTranslator, ClassId::PyBqmTranslator, std::monostate> {
  static void define(ClassBuilder<PyBqmTranslator>& c);
};

struct PyQuboTranslator : PyClass<PyQuboTranslator, ClassId::PyQuboTranslator, std::monostate> {
  static void define(ClassBuilder<PyQuboTranslator>& c);
};

// Made only by `PyQuboTranslator.from_ov`; never changed afterwards.
struct PyQubo : PyClass<PyQubo, ClassId::PyQubo, DenseQubo> {
  static void define(ClassBuilder<PyQubo>& c);
};

template <>
struct ToPy<DenseQubo> : WrapAs<PyQubo> {};

}  // namespace ov::py
