// Reading and resolving the environment argument of decoding.
#include "python/constraint/constraint_collection_decode_env.hpp"

#include <array>
#include <string_view>

#include "python/environment/byte_form.hpp"
#include "python/environment/py_environment.hpp"
#include "python/frame/extract_forms.hpp"
#include "serializer/blobs.hpp"

namespace ov::py {

// The environment form is tried first. A failure that propagate_stop passes on ends the call
// there; any other failure falls through to the bytes form.
PyResult<DecodeEnvData> DecodeEnvData::extract(PyObject* object) {
  auto env = PyEnvironment::extract(object);
  if (env) return DecodeEnvData{std::move(*env)};
  OV_TRY(propagate_stop(env));
  auto bytes = extract_bytes(object);
  // Holds a new reference to the object itself. Its content is read only when resolve runs.
  if (bytes) return DecodeEnvData{PyRef::borrow(object)};
  static constexpr std::array<std::string_view, 2> kForms{"Env", "Bytes"};
  // Both failures are kept, in the order of kForms, so the TypeError reports why each form was
  // refused.
  std::array<PendingPyError, 2> failures{
      field_extraction_error("DecodeEnvData::Env", std::move(env).error()),
      field_extraction_error("DecodeEnvData::Bytes", std::move(bytes).error())};
  return py_fail(enum_extraction_error("DecodeEnvData", kForms, failures));
}

PyResult<EnvHandle> DecodeEnvData::resolve() const {
  if (const auto* env = std::get_if<0>(&value)) return *env;
  // Only the Bytes form reaches this point, and its content is viewed in place, not copied, while
  // it is decoded.
  PyObject* bytes = std::get<1>(value).get();
  std::string_view data(PyBytes_AS_STRING(bytes), static_cast<size_t>(PyBytes_GET_SIZE(bytes)));
  auto decoded = decode_environment(byte_view(data));
  if (!decoded) return py_fail(read_error_to_py(decoded.error()));
  return EnvHandle::make(std::move(*decoded));
}

}  // namespace ov::py
