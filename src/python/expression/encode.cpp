// `PyExpression.encode`/`serialize` and the class methods `decode`/`deserialize`: the
// expression message in the versioned, optionally compressed envelope, without its environment.
#include <utility>

#include "python/environment/byte_form.hpp"
#include "python/error/into_py_err.hpp"
#include "python/expression/expression_bodies.hpp"
#include "serializer/blobs.hpp"

namespace ov::py::expression_body {

PyResult<PyRef> encode(const PyExprContent& source, Given<CompressArg> compress,
                       Optional<int32_t> level) {
  // The read lock spans building, compressing and enveloping; the bytes object and any error
  // are made once it is released.
  auto blob = source.read(
      [&](const Expression& e) { return encode_expression(e, compress_of(compress), level); });
  if (!blob) return py_fail(into_py_err(blob.error()));
  return make_bytes(*blob);
}

PyResult<Expression> decode(PyTypeObject*, BytesArg data, DecodeEnvData env) {
  // The environment first: when both are faulty, its error is the one raised.
  EnvHandle handle = OV_TRY(env.resolve());
  auto decoded = decode_expression(byte_view(data.data), std::move(handle));
  if (!decoded) return py_fail(read_error_to_py(decoded.error()));
  return std::move(*decoded);
}

}  // namespace ov::py::expression_body
