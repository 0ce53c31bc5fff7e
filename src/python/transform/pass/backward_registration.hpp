// Entering the backward mappings into the process-wide registry.
#pragma once

namespace ov::py {

/// The built-in transformations' mappings and the one of Python-defined passes; module
/// initialisation calls it once per execution.
void register_backward_mappings();

}  // namespace ov::py
