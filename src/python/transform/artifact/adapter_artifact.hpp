// The artifact of a Python-defined transformation or composite pass: the classes of the pass
// and of the artifact object by name, the object itself, and its stored form in a record.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <memory>
#include <string>
#include <string_view>

#include "python/frame/py_class.hpp"
#include "python/transform/py_object_holder.hpp"
#include "transpiler/record.hpp"

namespace ov::py {

struct AdapterArtifact {
  std::string pass_module;                         // `__module__` of the pass object's class
  std::string pass_qualname;                       // `__qualname__` of that class
  std::shared_ptr<const PyObjectHolder> artifact;  // what the pass returned as its artifact
};

// Made only by `PyErasedArtifact.restore()`; it shows nothing to Python.
struct PyTransformationPassAdapterArtifact
    : PyClass<PyTransformationPassAdapterArtifact, ClassId::PyTransformationPassAdapterArtifact,
              AdapterArtifact> {
  /// The erased artifact tagged "orvela::PyTransformationPassAdapterArtifact" whose data is the
  /// artifact envelope: the artifact object's class by module and qualified name, the bytes of
  /// its `serialize()`, and the pass's class. A Python failure (an attribute or `__module__`
  /// that is no str, `serialize` raising or not giving bytes) is returned as `External` around
  /// `wrap_python_error`; so is an envelope that cannot be written. Attaches for its work.
  static PassResult<ErasedArtifact> to_erased(const AdapterArtifact& artifact);

  /// The adapter artifact back from such an erased artifact: the tag checked, the envelope read
  /// whole, then the named pass class and artifact class found again by importing their
  /// modules, and the artifact rebuilt by the artifact class's `deserialize(bytes)`. Only a
  /// class is called, and only when the pass class is a Python-defined transformation or
  /// composite pass. Attaches for its work.
  static PassResult<AdapterArtifact> from_erased(const ErasedArtifact& erased);

  static void define(ClassBuilder<PyTransformationPassAdapterArtifact>& c);
};

/// The refusal of a pass class found again by name that is no Python-defined transformation or
/// composite pass: `Backward` of the adapter artifact's tag, naming the class.
TranspileError not_an_artifact_pass(std::string_view module, std::string_view qualname);

}  // namespace ov::py
