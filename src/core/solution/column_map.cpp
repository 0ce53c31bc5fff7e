// The one instantiation of the column map.
#include "core/solution/column_map.hpp"

#include "core/utils/hole_map_impl.hpp"

namespace ov {

template class HoleMap<SampleColumn>;

}  // namespace ov
