// The backward mappings of the built-in transformations, entered into the registry once at
// module initialisation.
#pragma once

#include "transpiler/registry.hpp"

namespace ov {

inline constexpr std::string_view kPyTransformationPassAdapterId =
    "orvela::PyTransformationPassAdapter";
inline constexpr std::string_view kPyCompositePassAdapterId = "orvela::PyCompositePassAdapter";

/// Registers, one id at a time and in this order: binary-spin, change-sense,
/// equality-constraints-to-quadratic-penalty, ge-to-le-constraints, integer-to-binary,
/// le-to-eq-constraints, reduce-inverted-binary, then `python_pass_backward` (the Python layer's
/// mapping of Python-defined passes, when given) under "orvela::PyTransformationPassAdapter"
/// and "orvela::PyCompositePassAdapter". Each built-in entry checks the artifact's tag first
/// (le-to-eq's artifacts carry the equality-penalty id), then decodes and maps back.
void register_backward_passes(const BackwardFn& python_pass_backward = {});

}  // namespace ov
