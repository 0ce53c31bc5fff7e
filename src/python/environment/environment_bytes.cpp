// `PyEnvironment.encode`/`serialize` and the class methods `decode`/`deserialize`.
#include <utility>

#include "python/environment/byte_form.hpp"
#include "python/environment/py_environment.hpp"
#include "python/frame/entry.hpp"
#include "serializer/blobs.hpp"

namespace ov::py {

namespace {

constexpr const char* kEncodeParams[] = {"compress", "level"};
constexpr ParameterDescription kEncode{"encode", "PyEnvironment", kEncodeParams, 0, 0};
constexpr ParameterDescription kSerialize{"serialize", "PyEnvironment", kEncodeParams, 0, 0};

PyResult<PyRef> encode(PyObject* self, const Arguments& args) {
  EncodeOptions options = OV_TRY(extract_encode_options(args, 0, 1));
  auto borrow = OV_TRY(PyEnvironment::borrow(self));
  // The read lock spans building, compressing and enveloping: one consistent state.
  return PanicHookScope::run([&]() -> PyResult<PyRef> {
    auto env = PyEnvironment::payload(self).read();
    auto blob = encode_environment(*env, options.compress, options.level);
    if (!blob) return py_fail(into_py_err(blob.error()));
    return make_bytes(*blob);
  });
}

constexpr const char* kDataParam[] = {"data"};
constexpr ParameterDescription kDecode{"decode", "PyEnvironment", kDataParam, 0, 1};
constexpr ParameterDescription kDeserialize{"deserialize", "PyEnvironment", kDataParam, 0, 1};

PyResult<PyRef> decode(PyObject*, const Arguments& args) {
  std::string_view data = OV_TRY(args.get(0, extract_bytes));
  EnvHandle env = OV_TRY(PanicHookScope::run([&]() -> PyResult<EnvHandle> {
    auto decoded = decode_environment(byte_view(data));
    if (!decoded) return py_fail(read_error_to_py(decoded.error()));
    return EnvHandle::make(std::move(*decoded));
  }));
  return PyEnvironment::wrap(std::move(env));
}

#define OV_ENCODE_DOC_BODY                                          \
  "Parameters\n"                                                    \
  "----------\n"                                                    \
  "compress : bool, optional\n"                                     \
  "    Whether to compress the binary output. Default is `True`.\n" \
  "level : int, optional\n"                                         \
  "    Compression level (e.g., from 0 to 9). Default is `3`.\n"    \
  "\n"                                                              \
  "Returns\n"                                                       \
  "-------\n"                                                       \
  "bytes\n"                                                         \
  "    Encoded binary representation of the environment.\n"         \
  "\n"                                                              \
  "Raises\n"                                                        \
  "------\n"                                                        \
  "IOError\n"                                                       \
  "    If serialization fails."

const MethodDef kDefs[] = {
    method_fastcall("encode", &fastcall_entry<kEncode, &encode>,
                    "encode($self, compress=True, level=3)\n--\n\n"
                    "Serialize the environment into a compact binary format.\n"
                    "\n"
                    "This is the preferred method for persisting an environment's state.\n"
                    "\n" OV_ENCODE_DOC_BODY),
    method_fastcall("serialize", &fastcall_entry<kSerialize, &encode>,
                    "serialize($self, compress=True, level=3)\n--\n\n"
                    "Alias for `encode()`.\n"
                    "\n"
                    "See `encode()` for full usage details."),
    method_fastcall("decode", &fastcall_entry<kDecode, &decode>, "decode($cls, data)\n--\n\n",
                    METH_CLASS),
    method_fastcall("deserialize", &fastcall_entry<kDeserialize, &decode>,
                    "deserialize($cls, data)\n--\n\n"
                    "Alias for `decode()`.\n"
                    "\n"
                    "See `decode()` for full usage details.",
                    METH_CLASS),
};

#undef OV_ENCODE_DOC_BODY

const MethodBlock kBlock{kDefs, {}};

}  // namespace

OV_PY_METHOD_BLOCK(ClassId::PyEnvironment, kBlock);

}  // namespace ov::py
