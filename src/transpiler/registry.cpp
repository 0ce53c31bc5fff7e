// The backward registry.
#include "transpiler/registry.hpp"

namespace ov {

BackwardRegistry& BackwardRegistry::instance() {
  // A function-local static: built empty on the first call, and initialised only once even when
  // threads call it together, as the language provides for local statics.
  static BackwardRegistry registry;
  return registry;
}

void BackwardRegistry::add(std::string id, BackwardFn fn) {
  // The function is moved into its shared block before the lock is taken, so the allocation
  // happens outside it.
  auto shared = std::make_shared<const BackwardFn>(std::move(fn));
  const std::lock_guard guard(lock_);
  functions_.insert_or_assign(std::move(id), std::move(shared));
}

std::shared_ptr<const BackwardFn> BackwardRegistry::find(std::string_view id) const {
  const std::lock_guard guard(lock_);
  const auto it = functions_.find(id);
  return it == functions_.end() ? nullptr : it->second;
}

}  // namespace ov
