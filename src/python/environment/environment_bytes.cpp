// `PyEnvironment.encode`/`serialize` and the class methods `decode`/`deserialize`.
#include "python/environment/environment_bytes.hpp"

#include <utility>

#include "python/environment/byte_form.hpp"
#include "python/error/into_py_err.hpp"
#include "serializer/blobs.hpp"

namespace ov::py {

PyResult<PyRef> encode_environment_bytes(const EnvHandle& env, Given<CompressArg> compress,
                                         Optional<int32_t> level) {
  // The read lock spans building, compressing and enveloping: one consistent state. The bytes
  // object and any error are made once it is released.
  auto blob = encode_environment(*env.read(), compress_of(compress), level);
  if (!blob) return py_fail(into_py_err(blob.error()));
  return make_bytes(*blob);
}

PyResult<EnvHandle> decode_environment_bytes(PyTypeObject*, BytesArg data) {
  auto decoded = decode_environment(byte_view(data.data));
  if (!decoded) return py_fail(read_error_to_py(decoded.error()));
  return EnvHandle::make(std::move(*decoded));
}

}  // namespace ov::py
