// Samples as Python callers give them: a variable named by a str or by a variable object, one
// sample's dict of values, and a list of such dicts.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <vector>

#include "core/solution/sample_key.hpp"
#include "python/frame/convert.hpp"

namespace ov::py {

/// A str (or subclass) as a name; else a variable (a `PyVariable` or an object whose `_v` holds
/// one) as a handle; else TypeError "keys have to be 'str' or 'Variable'".
PyResult<SampleKey> extract_sample_key(PyObject* object);

/// A dict (or subclass; else the type-mismatch error naming "dict") in its own order: each key
/// by `extract_sample_key`, each value through the float conversion, a key equal to an earlier
/// one replacing that one's value in its place. A variable key whose variable is gone fails with
/// `VariableNotExisting`; a conversion that changes the dict's size with RuntimeError.
PyResult<SampleDict> extract_sample_dict(PyObject* object);

/// A sequence (not a str) of sample dicts, in order.
PyResult<std::vector<SampleDict>> extract_sample_list(PyObject* object);

template <>
struct FromPy<SampleKey> : ExtractVia<&extract_sample_key> {};
template <>
struct FromPy<SampleDict> : ExtractVia<&extract_sample_dict> {};
template <>
struct FromPy<std::vector<SampleDict>> : ExtractVia<&extract_sample_list> {};

}  // namespace ov::py
