// `PyModel.encode`/`serialize`, the class methods `decode`/`deserialize`, and `hash(model)`.
#include <utility>

#include "core/model/variables_exist.hpp"
#include "hashing/content_hash.hpp"
#include "python/environment/byte_form.hpp"
#include "python/model/model_members.hpp"
#include "serializer/model_message.hpp"

namespace ov::py::model_members {

PyResult<PyRef> encode(const Payload& self, Given<CompressArg> compress, Optional<int32_t> level) {
  Bytes blob = OV_TRY(as_py_result([&]() -> Result<Bytes> {
    auto model = self.model.read();
    OV_TRY(check_variables_exist(*model));
    return encode_model(*model, compress_of(compress), level);
  }()));
  return make_bytes(blob);
}

// Always a `PyModel` on a new environment with empty metadata; nothing is made on failure.
PyResult<Payload> decode(PyTypeObject*, BytesArg data) {
  auto decoded = decode_model(byte_view(data.data));
  if (!decoded) return py_fail(read_error_to_py(decoded.error()));
  return PyModel::from_model(std::move(*decoded));
}

// The content hash as a signed value (the frame turns -1, the interpreter's error value, into -2).
Result<Py_hash_t> model_hash(const Payload& self) {
  return static_cast<Py_hash_t>(OV_TRY(content_hash(*self.model.read())));
}

}  // namespace ov::py::model_members
