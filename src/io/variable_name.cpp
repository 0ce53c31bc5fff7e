// Name lookups of the text renderers.
#include "io/variable_name.hpp"

#include "base/panic.hpp"

namespace ov {

std::string variable_name(const EnvHandle& env, uint32_t idx) {
  std::string name;
  {
    auto guard = env.read();
    Result<const Variable*> found = guard->variable(idx);
    if (found) {
      name = (*found)->name;
      return name;
    }
    name = found.error().display();
  }
  panic(std::move(name));
}

}  // namespace ov
