// `PyErasedArtifact`: its tag and bytes.
#include "python/transform/entry/py_erased_artifact.hpp"

#include <string_view>

#include "python/environment/byte_form.hpp"
#include "python/frame/class_builder.hpp"
#include "python/transform/payload_copy.hpp"

namespace ov::py {

PyResult<ErasedArtifact> PyErasedArtifact::extract(PyObject* object) {
  return copy_payload<PyErasedArtifact>(object);
}

namespace {

std::string_view type_tag(const ErasedArtifact& self) { return self.type_tag; }

PyResult<PyRef> data(const ErasedArtifact& self) { return make_bytes(self.data); }

}  // namespace

void PyErasedArtifact::define(ClassBuilder<PyErasedArtifact>& c) {
  c.getter<"type_tag", &type_tag>("Artifact type identifier used for downcasting during restoration.");
  c.getter<"data", &data>("Serialized artifact payload.");
}

}  // namespace ov::py
