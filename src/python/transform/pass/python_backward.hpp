// The backward mapping of Python-defined transformation and composite passes: the pass class's
// `_backward(artifact, solution)`.
#pragma once

#include "transpiler/registry.hpp"

namespace ov::py {

/// Rebuilds the adapter artifact (`PyTransformationPassAdapterArtifact::from_erased`), finds the
/// pass class again by module and name, and calls `_backward` on it with the artifact object and
/// a new `PySolution` over the solution. The result must be a `PySolution` whose handle nothing
/// else keeps ("Solution reference leaked out of backwards scope." otherwise). Attaches.
PassResult<Solution> python_pass_backward(const ErasedArtifact& artifact, Solution solution);

}  // namespace ov::py
