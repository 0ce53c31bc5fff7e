// The process-wide registry of backward mappings, keyed by pass id.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/utils/ordered_map.hpp"
#include "transpiler/record.hpp"

namespace ov {

// Maps a solution of the rewritten model back through one artifact. The solution is taken over;
// on failure it is released.
using BackwardFn = std::function<PassResult<Solution>(const ErasedArtifact&, Solution)>;

// Created empty on first use, filled once by module initialisation; entries are never removed,
// and registering an id again replaces its function. The lock guards the map only: a lookup
// hands out the function and the mapping runs unlocked, so mappings of different threads run
// side by side and a mapping may use the registry itself.
class BackwardRegistry {
 public:
  static BackwardRegistry& instance();

  void add(std::string id, BackwardFn fn);
  /// The function registered under `id`, or null.
  std::shared_ptr<const BackwardFn> find(std::string_view id) const;

 private:
  BackwardRegistry() = default;

  mutable std::mutex lock_;
  std::unordered_map<std::string, std::shared_ptr<const BackwardFn>, StringHash, std::equal_to<>>
      functions_;  // guarded by lock_
};

}  // namespace ov
