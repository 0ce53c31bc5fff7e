// `DecodeEnvData`: the environment argument of decoding: an environment object, or the bytes
// of an encoded environment.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <variant>

#include "core/environment/environment.hpp"
#include "python/error/py_error.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/py_ref.hpp"

namespace ov::py {

struct DecodeEnvData {
  // `Env`: the caller's handle (shared, no copy); `Bytes`: a reference to a bytes object.
  std::variant<EnvHandle, PyRef> value;

  /// An environment (or `_env` holder) first, then a bytes object; otherwise the TypeError
  /// "failed to extract enum DecodeEnvData ('Env | Bytes')" with both failures.
  static PyResult<DecodeEnvData> extract(PyObject* object);

  /// The environment to build on: the given handle, or a new environment decoded from the
  /// bytes (fresh identifier).
  PyResult<EnvHandle> resolve() const;
};

template <>
struct FromPy<DecodeEnvData> : ExtractVia<&DecodeEnvData::extract> {};

}  // namespace ov::py
