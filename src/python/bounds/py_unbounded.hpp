// The declaration of `PyUnbounded`, the marker class of an unbounded bound.
#pragma once

#include "python/frame/class_builder.hpp"
#include "python/utilities/unbounded.hpp"

namespace ov::py {

/// `PyUnbounded`'s constructor (always refused) and the text of its instances.
void define_unbounded(ClassBuilder<PyUnbounded>& c);

}  // namespace ov::py
