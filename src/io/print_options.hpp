// The arguments of a printed solution table: layout and metadata texts, and the lower limits.
#pragma once

#include <string_view>

#include "core/solution/build_error.hpp"
#include "io/fmt_opts.hpp"

namespace ov {

/// Exactly "row" or "column"; else `ValueFault` on "layout": "Invalid spec '{}'. Expected one
/// of 'row', 'column'.".
[[nodiscard]] BuildResult<TableLayout> parse_table_layout(std::string_view text);

/// Exactly "before", "after" or "hide"; else `ValueFault` on "show_metadata": "Invalid spec
/// '{}'. Expected one of 'before', 'after', 'hide'.".
[[nodiscard]] BuildResult<ShowMetadata> parse_show_metadata(std::string_view text);

/// max_line_len at least 5, then max_col_len, max_lines and max_var_name_len at least 1, each
/// refused with its own `ValueFault` naming the value.
[[nodiscard]] BuildResult<void> check_print_limits(const PrintOptions& options);

}  // namespace ov
