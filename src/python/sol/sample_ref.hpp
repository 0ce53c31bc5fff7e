// One sample of a shared solution: what a sample view holds and what evaluation takes.
#pragma once

#include <cstddef>

#include "core/solution/solution.hpp"
#include "core/utils/shared.hpp"

namespace ov::py {

struct SampleRef {
  Shared<Solution> solution;
  size_t row;
};

}  // namespace ov::py
