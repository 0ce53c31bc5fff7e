// Name lookups of the text renderers.
#include "io/variable_name.hpp"

namespace ov {

Result<std::string> variable_name(const EnvHandle& env, uint32_t idx) {
  auto guard = env.read();
  return OV_TRY(guard->variable(idx))->name;
}

}  // namespace ov
