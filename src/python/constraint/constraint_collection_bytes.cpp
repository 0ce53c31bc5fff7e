// `PyConstraintCollection.encode`/`serialize` and the class methods `decode`/`deserialize`.
#include <utility>

#include "core/model/variables_exist.hpp"
#include "python/constraint/collection_members.hpp"
#include "python/environment/byte_form.hpp"
#include "serializer/blobs.hpp"

namespace ov::py::collection_members {

// The read lock spans building, compressing and enveloping: one consistent state.
PyResult<PyRef> encode(const Content& self, Given<CompressArg> compress, Optional<int32_t> level) {
  Bytes blob = OV_TRY(as_py_result(self.read([&](const ConstraintCollection& c) -> Result<Bytes> {
    OV_TRY(check_variables_exist(c));
    return encode_constraints(c, compress_of(compress), level);
  })));
  return make_bytes(blob);
}

// Always a standalone collection; nothing is made on failure.
PyResult<Content> decode(PyTypeObject*, BytesArg data, DecodeEnvData env_data) {
  EnvHandle env = OV_TRY(env_data.resolve());
  auto decoded = decode_constraints(byte_view(data.data), env);
  if (!decoded) return py_fail(read_error_to_py(decoded.error()));
  return standalone(std::move(*decoded));
}

}  // namespace ov::py::collection_members
