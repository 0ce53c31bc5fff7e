// The built-in transformations as Python classes: each holds the parameters of one core pass,
// runs it on a copy of a model (`forward`) and maps solutions back (`backward`).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/frame/py_class.hpp"
#include "transform/transformation/binary_spin/binary_spin_pass.hpp"
#include "transform/transformation/change_sense/change_sense_pass.hpp"
#include "transform/transformation/equality_penalty/equality_penalty_pass.hpp"
#include "transform/transformation/ge_to_le/ge_to_le_pass.hpp"
#include "transform/transformation/integer_to_binary/integer_to_binary_pass.hpp"
#include "transform/transformation/le_to_eq/le_to_eq_pass.hpp"
#include "transform/transformation/reduce_inverted_binary/reduce_inverted_binary_pass.hpp"

namespace ov::py {

// Each holds the core pass itself, so that a step made from the object is a copy of it.
struct PyBinarySpinPass : PyClass<PyBinarySpinPass, ClassId::PyBinarySpinPass, BinarySpinPass> {
  static void define(ClassBuilder<PyBinarySpinPass>& c);
};
struct PyChangeSensePass : PyClass<PyChangeSensePass, ClassId::PyChangeSensePass, ChangeSensePass> {
  static void define(ClassBuilder<PyChangeSensePass>& c);
};
struct PyEqualityConstraintsToQuadraticPenaltyPass
    : PyClass<PyEqualityConstraintsToQuadraticPenaltyPass,
              ClassId::PyEqualityConstraintsToQuadraticPenaltyPass,
              EqualityConstraintsToQuadraticPenaltyPass> {
  static void define(ClassBuilder<PyEqualityConstraintsToQuadraticPenaltyPass>& c);
};
struct PyGeToLeConstraintsPass
    : PyClass<PyGeToLeConstraintsPass, ClassId::PyGeToLeConstraintsPass, GeToLeConstraintsPass> {
  static void define(ClassBuilder<PyGeToLeConstraintsPass>& c);
};
struct PyIntegerToBinaryPass
    : PyClass<PyIntegerToBinaryPass, ClassId::PyIntegerToBinaryPass, IntegerToBinaryPass> {
  static void define(ClassBuilder<PyIntegerToBinaryPass>& c);
};
struct PyLeToEqConstraintsPass
    : PyClass<PyLeToEqConstraintsPass, ClassId::PyLeToEqConstraintsPass, LeToEqConstraintsPass> {
  static void define(ClassBuilder<PyLeToEqConstraintsPass>& c);
};
struct PyReduceInvertedBinaryPass
    : PyClass<PyReduceInvertedBinaryPass, ClassId::PyReduceInvertedBinaryPass,
              ReduceInvertedBinaryPass> {
  static void define(ClassBuilder<PyReduceInvertedBinaryPass>& c);
};

}  // namespace ov::py
