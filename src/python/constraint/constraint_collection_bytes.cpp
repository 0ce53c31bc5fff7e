// `PyConstraintCollection.encode`/`serialize` and the class methods `decode`/`deserialize`.
#include <utility>

#include "python/error/into_py_err.hpp"
#include "python/constraint/constraint_collection.hpp"
#include "python/constraint/constraint_collection_decode_env.hpp"
#include "python/environment/byte_form.hpp"
#include "python/frame/entry.hpp"
#include "core/model/variables_exist.hpp"
#include "serializer/blobs.hpp"

namespace ov::py {

namespace {

constexpr const char* kEncodeParams[] = {"compress", "level"};
constexpr ParameterDescription kEncode{"encode", "PyConstraintCollection", kEncodeParams, 0, 0};
constexpr ParameterDescription kSerialize{"serialize", "PyConstraintCollection", kEncodeParams,
                                          0, 0};

PyResult<PyRef> encode(PyObject* self, const Arguments& args) {
  EncodeOptions options = OV_TRY(extract_encode_options(args, 0, 1));
  auto borrow = OV_TRY(PyConstraintCollection::borrow(self));
  // The read lock spans building, compressing and enveloping: one consistent state.
  Bytes blob = OV_TRY(PanicHookScope::run([&] {
    return PyConstraintCollection::payload(self).read([&](const ConstraintCollection& c)
                                                          -> Result<Bytes> {
      OV_TRY(check_variables_exist(c));
      return encode_constraints(c, options.compress, options.level);
    });
  }));
  return make_bytes(blob);
}

constexpr const char* kDecodeParams[] = {"data", "env"};
constexpr ParameterDescription kDecode{"decode", "PyConstraintCollection", kDecodeParams, 0, 2};
constexpr ParameterDescription kDeserialize{"deserialize", "PyConstraintCollection",
                                            kDecodeParams, 0, 2};

PyResult<PyRef> decode(PyObject*, const Arguments& args) {
  std::string_view data = OV_TRY(args.get(0, extract_bytes));
  DecodeEnvData env_data = OV_TRY(args.get(1, &DecodeEnvData::extract));
  EnvHandle env = OV_TRY(env_data.resolve());
  ConstraintCollection collection =
      OV_TRY(PanicHookScope::run([&]() -> PyResult<ConstraintCollection> {
        auto decoded = decode_constraints(byte_view(data), env);
        if (!decoded) return py_fail(read_error_to_py(decoded.error()));
        return std::move(*decoded);
      }));
  return wrap_collection(std::move(collection));
}

const MethodDef kDefs[] = {
    method_fastcall("encode", &fastcall_entry<kEncode, &encode>,
                    "encode($self, compress=True, level=3)\n--\n\n"
                    "Serialize the constraint collection to a binary blob.\n"
                    "\n"
                    "Parameters\n"
                    "----------\n"
                    "compress : bool, optional\n"
                    "    Whether to compress the result. Default is True.\n"
                    "level : int, optional\n"
                    "    Compression level (0\xe2\x80\x93" "3). Default is 3.\n"
                    "\n"
                    "Returns\n"
                    "-------\n"
                    "bytes\n"
                    "    Encoded representation of the constraints.\n"
                    "\n"
                    "Raises\n"
                    "------\n"
                    "IOError\n"
                    "    If serialization fails."),
    method_fastcall("serialize", &fastcall_entry<kSerialize, &encode>,
                    "serialize($self, compress=True, level=3)\n--\n\n"
                    "Alias for `encode()`.\n"
                    "\n"
                    "See `encode()` for details."),
    method_fastcall("decode", &fastcall_entry<kDecode, &decode>,
                    "decode($cls, data, env)\n--\n\n", METH_CLASS),
    method_fastcall("deserialize", &fastcall_entry<kDeserialize, &decode>,
                    "deserialize($cls, data, env)\n--\n\n"
                    "Alias for `decode()`.\n"
                    "\n"
                    "See `decode()` for usage.",
                    METH_CLASS),
};
const MethodBlock kBlock{kDefs, {}};

}  // namespace

OV_PY_METHOD_BLOCK(ClassId::PyConstraintCollection, kBlock);

}  // namespace ov::py
