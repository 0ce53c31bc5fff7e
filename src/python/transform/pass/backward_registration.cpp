// Module initialisation enters the backward mappings into the process-wide registry.
#include "python/module_hooks.hpp"
#include "transform/backward_passes.hpp"

namespace ov::py {

namespace {

void register_mappings() { register_backward_passes(); }

const ModuleHook kHook{[] { set_backward_registration(&register_mappings); }};

}  // namespace

}  // namespace ov::py
