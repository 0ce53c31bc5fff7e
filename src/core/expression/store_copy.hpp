// Copies of the term stores that answer Ctrl-C: millions of terms take a second to copy.
#pragma once

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "core/expression/term/higher_order.hpp"
#include "core/expression/term/linear.hpp"
#include "core/expression/term/quadratic.hpp"

namespace ov {

/// Copies of the stores, stepping `poll` as they go; `Interrupted` when asked to stop. A small
/// store is copied whole, as fast as a plain copy.
[[nodiscard]] Result<Linear> copy_store(const Linear& store, InterruptPoll& poll);
[[nodiscard]] Result<Quadratic> copy_store(const Quadratic& store, InterruptPoll& poll);
[[nodiscard]] Result<HigherOrder> copy_store(const HigherOrder& store, InterruptPoll& poll);

}  // namespace ov
