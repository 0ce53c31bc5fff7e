// The text of a model's metadata map, from its keys and the texts of its values.
#pragma once

#include <span>
#include <string>
#include <utility>

namespace ov {

/// "{'k': 'v', ...}" in the given order: each entry "'{key}': '{value}'" unescaped, separated by
/// ", "; an entry that would pass column 80 starts a new line indented by two spaces (after a
/// comma, or right after "{" for the first). An entry is never split. "{}" when empty.
void fmt_metadata(std::string& out, std::span<const std::pair<std::string, std::string>> entries);

}  // namespace ov
