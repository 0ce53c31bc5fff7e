// Solution tables: the column and row layouts with their summary block.
#pragma once

#include <string>

#include "core/solution/solution.hpp"
#include "io/fmt_opts.hpp"

namespace ov {

/// str(solution) and `PySolution.print`: `PySol` picks the layout of its options; `Display`
/// gives the column layout with the default options. The tables order every sample first:
/// `Interrupted` when the interrupt hook asks to stop, with nothing appended.
[[nodiscard]] Status fmt_text(std::string& out, const Solution& solution, const PyFmtOpts& opts);

/// One line per displayed sample, one column per variable. Only the samples and columns shown
/// are formatted.
[[nodiscard]] Status fmt_column_table(std::string& out, const Solution& solution,
                                      const PrintOptions& options);

/// One line per variable, one column per displayed sample.
[[nodiscard]] Status fmt_row_table(std::string& out, const Solution& solution,
                                   const PrintOptions& options);

/// The closing block: total and unique samples, variables, and the timing when there is one.
void append_solution_summary_text(std::string& out, const Solution& solution);

}  // namespace ov
