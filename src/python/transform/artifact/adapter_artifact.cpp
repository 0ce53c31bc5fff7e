// Python-defined passes' artifacts to and from their stored form.
#include "python/transform/artifact/adapter_artifact.hpp"

#include <string_view>
#include <utility>

#include "python/environment/byte_form.hpp"
#include "python/frame/attach.hpp"
#include "python/frame/class_builder.hpp"
#include "python/frame/extract.hpp"
#include "python/transform/pass/python_pass_classes.hpp"
#include "python/transform/python_calls.hpp"
#include "transform/adapter_envelope.hpp"

namespace ov::py {

namespace {

// A pending Python exception is carried into the transpile error as an external failure.
TranspileError python_failure(PendingPyError error) {
  return TranspileError::external(wrap_python_error(std::move(error)));
}

// The message is built as quoted "module.qualname" followed by `what`. For example, module "pkg",
// qualname "Art" and "is not a class" give 'pkg.Art' is not a class. The error is a backward pass
// error under the adapter artifact tag.
TranspileError class_refused(std::string_view module, std::string_view qualname,
                             std::string_view what) {
  std::string message = "'";
  message += module;
  message += '.';
  message += qualname;
  message += "' ";
  message += what;
  return TranspileError::external(PassError::backward(std::string(kPyAdapterArtifactTag), message));
}

// The artifact object's class names and serialized bytes, in the envelope with the pass's.
PyResult<Result<Bytes>> write_envelope(const AdapterArtifact& artifact) {
  // The string views point into the module, qualname and serialized-bytes objects. They stay valid
  // only because those `PyRef`s live until the envelope has been encoded. A Python failure takes
  // the outer error path, while an encoding failure is the inner `Result`.
  PyObject* object = artifact.artifact->get();
  PyRef type = OV_TRY(attribute(object, "__class__"));
  PyRef module = OV_TRY(attribute(type.get(), "__module__"));
  const std::string_view module_text = OV_TRY(extract_str(module.get()));
  PyRef qualname = OV_TRY(attribute(type.get(), "__qualname__"));
  const std::string_view qualname_text = OV_TRY(extract_str(qualname.get()));
  PyRef data = OV_TRY(call_method(object, "serialize"));
  const std::string_view bytes = OV_TRY(extract_bytes(data.get()));
  return encode_adapter_envelope(
      {module_text, qualname_text,
       ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), artifact.pass_module,
       artifact.pass_qualname});
}

// The artifact rebuilt by its class; `std::nullopt` inside when a name is not what it must be
// (`refusal` says which). Nothing is called before both classes have passed.
PyResult<std::optional<PyRef>> rebuild_artifact(const AdapterEnvelope& envelope,
                                                std::optional<TranspileError>& refusal) {
  PyRef pass = OV_TRY(module_attribute(envelope.pass_module, envelope.pass_qualname));
  if (!is_artifact_pass_class(pass.get())) {
    refusal = not_an_artifact_pass(envelope.pass_module, envelope.pass_qualname);
    return std::optional<PyRef>();
  }
  PyRef type = OV_TRY(module_attribute(envelope.artifact_module, envelope.artifact_qualname));
  if (!PyType_Check(type.get())) {
    refusal = class_refused(envelope.artifact_module, envelope.artifact_qualname, "is not a class");
    return std::optional<PyRef>();
  }
  // `deserialize` is looked up on the class and called with the stored bytes as its single
  // argument.
  PyRef deserialize = OV_TRY(attribute(type.get(), "deserialize"));
  PyRef data = OV_TRY(make_bytes(envelope.artifact_data));
  PyObject* args[] = {data.get()};
  return std::optional<PyRef>(OV_TRY(call_python(deserialize.get(), args)));
}

}  // namespace

// This check accepts only the two pass bases named in the message.
TranspileError not_an_artifact_pass(std::string_view module, std::string_view qualname) {
  return class_refused(module, qualname,
                       "is not a subclass of PyTransformationPass or PyCompositePass");
}

PassResult<ErasedArtifact> PyTransformationPassAdapterArtifact::to_erased(
    const AdapterArtifact& artifact) {
  // The interpreter stays attached for all Python access while writing the envelope. A Python
  // error is wrapped by `python_failure`, and an encoding error passes through `OV_TRY_EXTERNAL`.
  AttachInterpreter attach;
  auto written = write_envelope(artifact);
  if (!written) return fail(python_failure(std::move(written).error()));
  Bytes data = OV_TRY_EXTERNAL(std::move(*written));
  return ErasedArtifact{std::string(kPyAdapterArtifactTag), std::move(data)};
}

PassResult<AdapterArtifact> PyTransformationPassAdapterArtifact::from_erased(
    const ErasedArtifact& erased) {
  // The tag check and the envelope decoding run before the interpreter is attached. A mismatched
  // tag or undecodable bytes therefore fail without touching Python.
  if (erased.type_tag != kPyAdapterArtifactTag) {
    return fail(TranspileError::artifact_type_mismatch(std::string(kPyAdapterArtifactTag),
                                                       erased.type_tag));
  }
  AdapterEnvelope envelope = OV_TRY_EXTERNAL(decode_adapter_envelope(erased.data));
  AttachInterpreter attach;
  std::optional<TranspileError> refusal;
  auto rebuilt = rebuild_artifact(envelope, refusal);
  if (!rebuilt) return fail(python_failure(std::move(rebuilt).error()));
  // An empty inner optional means `rebuild_artifact` set `refusal`, so that error is returned
  // instead of a Python failure.
  if (!*rebuilt) return fail(std::move(*refusal));
  return AdapterArtifact{std::move(envelope.pass_module), std::move(envelope.pass_qualname),
                         std::make_shared<const PyObjectHolder>(std::move(**rebuilt))};
}

// No Python members are defined for this class here.
void PyTransformationPassAdapterArtifact::define(
    ClassBuilder<PyTransformationPassAdapterArtifact>&) {}

}  // namespace ov::py
