// The columns of a solution by name, in the order they were stored, with removals that cost no
// shift of the columns after them.
#pragma once

#include "core/solution/sample_column.hpp"
#include "core/utils/hole_map.hpp"

namespace ov {

using ColumnMap = HoleMap<SampleColumn>;
extern template class HoleMap<SampleColumn>;

}  // namespace ov
