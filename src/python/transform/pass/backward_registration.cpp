// Module initialisation enters the backward mappings into the process-wide registry: the
// built-in transformations' and the one of Python-defined passes.
#include "python/module_hooks.hpp"
#include "python/transform/pass/python_backward.hpp"
#include "transform/backward_passes.hpp"

namespace ov::py {

namespace {

void register_mappings() { register_backward_passes(&python_pass_backward); }

const ModuleHook kHook{[] { set_backward_registration(&register_mappings); }};

}  // namespace

}  // namespace ov::py
