// `PyModel.encode`/`serialize`, the class methods `decode`/`deserialize`, and `hash(model)`.
#include <utility>

#include "hashing/content_hash.hpp"
#include "python/environment/byte_form.hpp"
#include "python/frame/entry.hpp"
#include "core/model/variables_exist.hpp"
#include "python/model/py_model.hpp"
#include "serializer/model_message.hpp"

namespace ov::py {

namespace {

constexpr const char* kEncodeParams[] = {"compress", "level"};
constexpr ParameterDescription kEncode{"encode", "PyModel", kEncodeParams, 0, 0};
constexpr ParameterDescription kSerialize{"serialize", "PyModel", kEncodeParams, 0, 0};

PyResult<PyRef> encode(PyObject* self, const Arguments& args) {
  EncodeOptions options = OV_TRY(extract_encode_options(args, 0, 1));
  auto borrow = OV_TRY(PyModel::borrow(self));
  Bytes blob = OV_TRY(PanicHookScope::run([&]() -> Result<Bytes> {
    auto model = PyModel::payload(self).model.read();
    OV_TRY(check_variables_exist(*model));
    return encode_model(*model, options.compress, options.level);
  }));
  return make_bytes(blob);
}

constexpr const char* kDataParam[] = {"data"};
constexpr ParameterDescription kDecode{"decode", "PyModel", kDataParam, 0, 1};
constexpr ParameterDescription kDeserialize{"deserialize", "PyModel", kDataParam, 0, 1};

// Always a `PyModel` on a new environment with empty metadata; nothing is made on failure.
PyResult<PyRef> decode(PyObject*, const Arguments& args) {
  std::string_view data = OV_TRY(args.get(0, extract_bytes));
  Model model = OV_TRY(PanicHookScope::run([&]() -> PyResult<Model> {
    auto decoded = decode_model(byte_view(data));
    if (!decoded) return py_fail(read_error_to_py(decoded.error()));
    return std::move(*decoded);
  }));
  return wrap_model(std::move(model));
}

// The content hash as a signed value; -1 is reserved by the interpreter for errors.
PyResult<Py_hash_t> model_hash(PyObject* self) {
  auto borrow = OV_TRY(PyModel::borrow(self));
  uint64_t hash = OV_TRY(PanicHookScope::run([&] {
    auto model = PyModel::payload(self).model.read();
    return content_hash(*model);
  }));
  auto value = static_cast<Py_hash_t>(hash);
  return value == -1 ? -2 : value;
}

const MethodDef kDefs[] = {
    method_fastcall("encode", &fastcall_entry<kEncode, &encode>,
                    "encode($self, compress=True, level=3)\n--\n\n"
                    "Serialize the model into a compact binary format.\n"
                    "\n"
                    "Parameters\n"
                    "----------\n"
                    "compress : bool, optional\n"
                    "    Whether to compress the binary output. Default is True.\n"
                    "level : int, optional\n"
                    "    Compression level (0\xe2\x80\x93" "9). Default is 3.\n"
                    "\n"
                    "Returns\n"
                    "-------\n"
                    "bytes\n"
                    "    Encoded model representation.\n"
                    "\n"
                    "Raises\n"
                    "------\n"
                    "IOError\n"
                    "    If serialization fails."),
    method_fastcall("serialize", &fastcall_entry<kSerialize, &encode>,
                    "serialize($self, compress=True, level=3)\n--\n\n"
                    "Alias for `encode()`.\n"
                    "\n"
                    "See `encode()` for full documentation."),
    method_fastcall("decode", &fastcall_entry<kDecode, &decode>,
                    "decode($cls, data)\n--\n\n"
                    "Reconstruct a model from encoded bytes.\n"
                    "\n"
                    "Parameters\n"
                    "----------\n"
                    "data : bytes\n"
                    "    Binary blob returned by `encode()`.\n"
                    "\n"
                    "Returns\n"
                    "-------\n"
                    "Model\n"
                    "    Deserialized model object.\n"
                    "\n"
                    "Raises\n"
                    "------\n"
                    "DecodeError\n"
                    "    If decoding fails due to corruption or incompatibility.",
                    METH_CLASS),
    method_fastcall("deserialize", &fastcall_entry<kDeserialize, &decode>,
                    "deserialize($cls, data)\n--\n\n"
                    "Alias for `decode()`.\n"
                    "\n"
                    "See `decode()` for full documentation.",
                    METH_CLASS),
};
const PyType_Slot kSlots[] = {
    {Py_tp_hash, reinterpret_cast<void*>(&value_entry<&model_hash, Py_hash_t, PyObject*>)},
};
const MethodBlock kBlock{kDefs, kSlots};

}  // namespace

OV_PY_METHOD_BLOCK(ClassId::PyModel, kBlock);

}  // namespace ov::py
