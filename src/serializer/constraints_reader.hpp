// The element step shared by the two constraint collection readers.
#pragma once

#include "serializer/constraints_message.hpp"

namespace ov {

/// Reads the left side by its nested envelope, builds the constraint with `Constraint::create`
/// ("<NN>" for no name) and stores it under its name, replacing in place.
Status add_decoded_constraint(ConstraintCollection& out, ByteView lhs, double rhs, int32_t cmp,
                              const std::string& name, const EnvHandle& env, InterruptPoll& poll);

}  // namespace ov
