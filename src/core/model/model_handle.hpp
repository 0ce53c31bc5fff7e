// `ModelHandle`: the shared, reader-writer-locked model that Python objects and views hold.
#pragma once

#include "core/model/model.hpp"
#include "core/utils/shared.hpp"

namespace ov {

using ModelHandle = Shared<Model>;

}  // namespace ov
