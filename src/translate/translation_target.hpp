// Targets a model can be translated to.
#pragma once

#include <cstdint>

namespace ov {

enum class TranslationTarget : uint8_t {
  Qubo = 0,
  Lp = 1,
  Mps = 2,
  Bqm = 3,
  Cqm = 4,
  OptMapper = 5
};

}  // namespace ov
