// Walks over step lists that run nothing: their text, and the ids they require, provide and
// invalidate.
#pragma once

#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transpiler/pass.hpp"

namespace ov {

// Ids in ascending byte order without duplicates.
using KeySet = std::set<std::string, std::less<>>;

/// Terminal columns of a UTF-8 text (East Asian Width): wide, fullwidth and emoji-presentation
/// characters take two, an emoji followed by U+FE0F two, marks and other zero-width
/// characters none, every other character one.
[[nodiscard]] size_t display_width(std::string_view text);

/// One line per step, `indent` spaces before each pass's describe text (before the first line
/// of a text of several lines); a pipeline step by `describe_pipeline`. Lines joined by "\n",
/// none at the end; an empty list gives "".
[[nodiscard]] std::string describe_steps(std::span<const PassStep> steps, size_t indent);
/// `indent` spaces, "🛢️ ", the name, two spaces and "\n", then the steps two spaces deeper.
[[nodiscard]] std::string describe_pipeline(const PassPipeline& pipeline, size_t indent);

/// Add what each step declares, recursing into pipelines; the order of steps is not modelled.
void collect_step_provides(std::span<const PassStep> steps, KeySet& keys);
void collect_step_requires(std::span<const PassStep> steps, KeySet& keys);
void collect_step_invalidates(std::span<const PassStep> steps, KeySet& keys);

/// The set's ids in ascending order.
[[nodiscard]] std::vector<std::string> string_set_to_vec(const KeySet& keys);

}  // namespace ov
