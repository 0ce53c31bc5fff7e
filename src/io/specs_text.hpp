// The text of a model specification.
#pragma once

#include <string>

#include "core/model/model_specs.hpp"

namespace ov {

/// "ModelSpecs(sense=Minimize, vtype=Binary | Spin, constraints=None, max_degree=2, ...)".
void fmt_display(std::string& out, const ModelSpecs& specs);

}  // namespace ov
