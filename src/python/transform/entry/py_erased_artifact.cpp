// `PyErasedArtifact`: its tag and bytes, and `restore()` into the concrete artifact class.
#include "python/transform/entry/py_erased_artifact.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "python/environment/byte_form.hpp"
#include "python/error/into_py_err.hpp"
#include "python/frame/class_builder.hpp"
#include "python/transform/artifact/adapter_artifact.hpp"
#include "python/transform/artifact/artifact_classes.hpp"
#include "python/transform/entry/py_record.hpp"
#include "python/transform/payload_copy.hpp"
#include "transform/transformation/binary_spin/binary_spin_pass.hpp"
#include "transform/transformation/equality_penalty/equality_penalty_pass.hpp"
#include "transform/transformation/ge_to_le/ge_to_le_pass.hpp"
#include "transform/transformation/integer_to_binary/integer_to_binary_pass.hpp"
#include "transform/transformation/reduce_inverted_binary/reduce_inverted_binary_pass.hpp"
#include "transpiler/record_copy.hpp"

namespace ov::py {

PyResult<ErasedArtifact> PyErasedArtifact::extract(PyObject* object) {
  return copy_payload<PyErasedArtifact>(object, copy_artifact);
}

namespace {

std::string_view type_tag(const ErasedArtifact& self) { return self.type_tag; }

PyResult<PyRef> data(const ErasedArtifact& self) { return make_bytes(self.data); }

// The artifact of a built-in pass whose data decodes; nothing when it does not.
template <class Artifact>
std::optional<PyResult<PyRef>> decoded(const ErasedArtifact& erased) {
  auto artifact = Artifact::decode(erased.data);
  if (!artifact) return std::nullopt;
  return ToPy<Artifact>::convert(std::move(*artifact));
}

std::optional<PyResult<PyRef>> builtin_artifact(const ErasedArtifact& erased) {
  const std::string_view tag = erased.type_tag;
  if (tag == kBinarySpinId) return decoded<BinarySpinArtifact>(erased);
  if (tag == kChangeSenseId) return decoded<ChangeSenseArtifact>(erased);
  if (tag == kEqualityPenaltyId) {
    // le-to-eq-constraints stores its slack names under this tag too; the penalty's own
    // artifact is always empty, so data that reads as slack names is le-to-eq's.
    if (!erased.data.empty()) {
      if (auto slacks = decoded<LeToEqConstraintsArtifact>(erased)) return slacks;
    }
    return PyEqualityConstraintsToQuadraticPenaltyArtifact::wrap(NoArtifact{});
  }
  if (tag == kGeToLeConstraintsId) return PyGeToLeArtifact::wrap(NoArtifact{});
  if (tag == kIntegerToBinaryId) return decoded<IntegerToBinaryArtifact>(erased);
  if (tag == kReduceInvertedBinaryId) return PyReduceInvertedBinaryPassArtifact::wrap(NoArtifact{});
  return std::nullopt;
}

// Only the one failure is reported: why a Python-defined pass's artifact could not be rebuilt
// is dropped with it, unless Ctrl-C or another exception that is no `Exception` stopped it.
// The artifact is read where it lies: the object's shared borrow keeps it as it is while the
// Python code of a rebuild runs, and a copy of hundreds of megabytes would be freed at the end
// with no poll.
PyResult<PyRef> restore(const ErasedArtifact& self) {
  if (auto builtin = builtin_artifact(self)) return std::move(*builtin);
  auto adapter = PyTransformationPassAdapterArtifact::from_erased(self);
  if (adapter) return PyTransformationPassAdapterArtifact::wrap(std::move(*adapter));
  if (adapter.error().interrupted()) {
    return py_fail(error_to_pyerr_with_record(std::move(adapter).error()));
  }
  return py_fail(
      into_py_err(Error::internal("failed to restore artifact for tag: " + self.type_tag)));
}

}  // namespace

void PyErasedArtifact::define(ClassBuilder<PyErasedArtifact>& c) {
  c.getter<"type_tag", &type_tag>(
      "Artifact type identifier used for downcasting during restoration.");
  c.getter<"data", &data>("Serialized artifact payload.");
  c.method<"restore()", &restore>(
      "Restore the erased artifact into the first supported concrete Python wrapper.\n"
      "\n"
      "This mirrors the currently registered built-in transformation artifacts as\n"
      "well as Python-defined transformation adapters.");
}

}  // namespace ov::py
