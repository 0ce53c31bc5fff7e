// The byte-form bodies of `PyEnvironment` (declared with the class in py_environment.cpp).
#pragma once

#include "python/environment/py_environment.hpp"
#include "python/utilities/byte_args.hpp"

namespace ov::py {

/// `encode`/`serialize`: the environment in the versioned, optionally compressed envelope.
PyResult<PyRef> encode_environment_bytes(const EnvHandle& env, Given<CompressArg> compress,
                                         Optional<int32_t> level);
/// Class methods `decode`/`deserialize`: a new environment (fresh identifier) from such bytes.
PyResult<EnvHandle> decode_environment_bytes(PyTypeObject*, BytesArg data);

}  // namespace ov::py
