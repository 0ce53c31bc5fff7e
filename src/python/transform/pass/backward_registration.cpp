// Module initialisation enters the backward mappings into the process-wide registry: the
// built-in transformations' and the one of Python-defined passes.
#include "python/transform/pass/backward_registration.hpp"

#include "python/transform/pass/python_backward.hpp"
#include "transform/backward_passes.hpp"

namespace ov::py {

void register_backward_mappings() { register_backward_passes(&python_pass_backward); }

}  // namespace ov::py
