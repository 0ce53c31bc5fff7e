// Every class of the module, declared in the order of the module's class table.
#include "python/classes.hpp"

#include <mutex>

#include "python/environment/py_environment.hpp"
#include "python/frame/class_builder.hpp"

namespace ov::py {

void define_classes() {
  static std::once_flag once;
  std::call_once(once, [] {
    define_class<PyEnvironment>();
  });
}

}  // namespace ov::py
