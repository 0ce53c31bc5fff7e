// The artifact classes of the built-in transformations: what each pass's backward mapping needs,
// readable through properties and turned into bytes and back.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"
#include "transform/transformation/binary_spin/binary_spin_artifact.hpp"
#include "transform/transformation/change_sense/change_sense_pass.hpp"
#include "transform/transformation/integer_to_binary/integer_to_binary_artifact.hpp"
#include "transform/transformation/le_to_eq/le_to_eq_pass.hpp"

namespace ov::py {

// The payload of the artifact classes of passes whose mapping back needs nothing.
struct NoArtifact {};

// Each class ties a `ClassId` to the C++ payload its instances hold; the getters and byte form in
// artifact_classes.cpp read that payload.
struct PyBinarySpinPassArtifact
    : PyClass<PyBinarySpinPassArtifact, ClassId::PyBinarySpinPassArtifact, BinarySpinArtifact> {
  static void define(ClassBuilder<PyBinarySpinPassArtifact>& c);
};
struct PyChangeSensePassArtifact
    : PyClass<PyChangeSensePassArtifact, ClassId::PyChangeSensePassArtifact, ChangeSenseArtifact> {
  static void define(ClassBuilder<PyChangeSensePassArtifact>& c);
};
// Holds `NoArtifact`, so its byte form is empty bytes in both directions.
struct PyEqualityConstraintsToQuadraticPenaltyArtifact
    : PyClass<PyEqualityConstraintsToQuadraticPenaltyArtifact,
              ClassId::PyEqualityConstraintsToQuadraticPenaltyArtifact, NoArtifact> {
  static void define(ClassBuilder<PyEqualityConstraintsToQuadraticPenaltyArtifact>& c);
};
// The three classes named "PyArtifact".
struct PyGeToLeArtifact : PyClass<PyGeToLeArtifact, ClassId::GeToLeArtifact, NoArtifact> {
  static void define(ClassBuilder<PyGeToLeArtifact>& c);
};
// As with `PyGeToLeArtifact` and `PyLeToEqArtifact`, the class id drops the `Py` prefix that the
// struct name carries.
struct PyIntegerToBinaryArtifact
    : PyClass<PyIntegerToBinaryArtifact, ClassId::IntegerToBinaryArtifact,
              IntegerToBinaryArtifact> {
  static void define(ClassBuilder<PyIntegerToBinaryArtifact>& c);
};
struct PyLeToEqArtifact
    : PyClass<PyLeToEqArtifact, ClassId::LeToEqArtifact, LeToEqConstraintsArtifact> {
  static void define(ClassBuilder<PyLeToEqArtifact>& c);
};
// Holds `NoArtifact`, like the equality-penalty and ge-to-le classes.
struct PyReduceInvertedBinaryPassArtifact
    : PyClass<PyReduceInvertedBinaryPassArtifact, ClassId::PyReduceInvertedBinaryPassArtifact,
              NoArtifact> {
  static void define(ClassBuilder<PyReduceInvertedBinaryPassArtifact>& c);
};

// These let a function that yields a payload value (a `decode`, a restore) produce an object of
// its class; `NoArtifact` gets none, because three classes share it.
template <>
struct ToPy<BinarySpinArtifact> : WrapAs<PyBinarySpinPassArtifact> {};
template <>
struct ToPy<ChangeSenseArtifact> : WrapAs<PyChangeSensePassArtifact> {};
template <>
struct ToPy<IntegerToBinaryArtifact> : WrapAs<PyIntegerToBinaryArtifact> {};
template <>
struct ToPy<LeToEqConstraintsArtifact> : WrapAs<PyLeToEqArtifact> {};

}  // namespace ov::py
