// `PyExpression.encode`/`serialize` and the class methods `decode`/`deserialize`: the
// expression message in the versioned, optionally compressed envelope, without its environment.
#include <utility>

#include "python/constraint/constraint_collection_decode_env.hpp"
#include "python/environment/byte_form.hpp"
#include "python/expression/py_expression.hpp"
#include "python/frame/entry.hpp"
#include "serializer/blobs.hpp"

namespace ov::py {

namespace {

constexpr const char* kEncodeParams[] = {"compress", "level"};
constexpr ParameterDescription kEncode{"encode", "PyExpression", kEncodeParams, 0, 0};
constexpr ParameterDescription kSerialize{"serialize", "PyExpression", kEncodeParams, 0, 0};

PyResult<PyRef> encode(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyExpression::borrow(self));
  EncodeOptions options = OV_TRY(extract_encode_options(args, 0, 1));
  // The read lock spans building, compressing and enveloping.
  return PanicHookScope::run([&]() -> PyResult<PyRef> {
    return PyExpression::payload(self).read([&](const Expression& e) -> PyResult<PyRef> {
      auto blob = encode_expression(e, options.compress, options.level);
      if (!blob) return py_fail(into_py_err(blob.error()));
      return make_bytes(*blob);
    });
  });
}

constexpr const char* kDecodeParams[] = {"data", "env"};
constexpr ParameterDescription kDecode{"decode", "PyExpression", kDecodeParams, 0, 2};
constexpr ParameterDescription kDeserialize{"deserialize", "PyExpression", kDecodeParams, 0, 2};

PyResult<PyRef> decode(PyObject*, const Arguments& args) {
  std::string_view data = OV_TRY(args.get(0, extract_bytes));
  DecodeEnvData env_data = OV_TRY(args.get(1, &DecodeEnvData::extract));
  // The environment first: when both are faulty, its error is the one raised.
  EnvHandle env = OV_TRY(env_data.resolve());
  Expression expr = OV_TRY(PanicHookScope::run([&]() -> PyResult<Expression> {
    auto decoded = decode_expression(byte_view(data), std::move(env));
    if (!decoded) return py_fail(read_error_to_py(decoded.error()));
    return std::move(*decoded);
  }));
  return wrap_expression(std::move(expr));
}

constexpr const char kEncodeDoc[] =
    "encode($self, compress=True, level=3)\n--\n\n"
    "Serialize the expression into a compact binary format.\n\n"
    "Parameters\n----------\n"
    "compress : bool, optional\n    Whether to compress the data. Default is True.\n"
    "level : int, optional\n    Compression level (0\u20139). Default is 3.\n\n"
    "Returns\n-------\n"
    "bytes\n    Encoded representation of the expression.\n\n"
    "Raises\n------\n"
    "IOError\n    If serialization fails.";

constexpr const char kDecodeDoc[] =
    "decode($cls, data, env)\n--\n\n"
    "Reconstruct an expression from encoded bytes.\n\n"
    "Parameters\n----------\n"
    "data : bytes\n    Binary blob returned by `encode()`.\n\n"
    "Returns\n-------\n"
    "Expression\n    Deserialized expression object.\n\n"
    "Raises\n------\n"
    "DecodeError\n    If decoding fails due to corruption or incompatibility.";

const MethodDef kDefs[] = {
    method_fastcall("encode", &fastcall_entry<kEncode, &encode>, kEncodeDoc),
    method_fastcall("serialize", &fastcall_entry<kSerialize, &encode>,
                    "serialize($self, compress=True, level=3)\n--\n\n"
                    "Alias for `encode()`.\n\nSee `encode()` for full documentation."),
    method_fastcall("decode", &fastcall_entry<kDecode, &decode>, kDecodeDoc, METH_CLASS),
    method_fastcall("deserialize", &fastcall_entry<kDeserialize, &decode>,
                    "deserialize($cls, data, env)\n--\n\n"
                    "Alias for `decode()`.\n\nSee `decode()` for full documentation.",
                    METH_CLASS),
};
const MethodBlock kBlock{kDefs, {}};

}  // namespace

OV_PY_METHOD_BLOCK(ClassId::PyExpression, kBlock);

}  // namespace ov::py
