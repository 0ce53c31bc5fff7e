// How deep step lists may nest: one limit for building, running and the record's byte form.
#pragma once

#include <cstddef>
#include <span>

#include "transpiler/pass.hpp"

namespace ov {

/// Levels of step lists a run may reach, the manager's own list being level 1. Every nested
/// list becomes a nested record, so this is also the deepest record the reader accepts.
inline constexpr size_t kPassNestingLimit = 100;

/// Levels that `steps` open below their own list: 0 for passes only, one more for each
/// pipeline or control-flow step around its deepest list. Walks without recursion and stops
/// counting past `cap`, so a list built past the limit costs no more than the limit.
[[nodiscard]] size_t nested_levels(std::span<const PassStep> steps, size_t cap = kPassNestingLimit);

/// `NestingTooDeep` when `steps`, placed in a list at `level`, would reach past the limit.
[[nodiscard]] PassStatus check_nesting(std::span<const PassStep> steps, size_t level);

}  // namespace ov
