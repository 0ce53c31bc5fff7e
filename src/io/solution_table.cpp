// The text of a solution for an options value: the layout the options ask for.
#include "io/solution_table.hpp"

namespace ov {

Status fmt_text(std::string& out, const Solution& solution, const PyFmtOpts& opts) {
  if (opts.is_display()) return fmt_column_table(out, solution, PrintOptions{});
  if (opts.print_options().layout == TableLayout::Row)
    return fmt_row_table(out, solution, opts.print_options());
  return fmt_column_table(out, solution, opts.print_options());
}

}  // namespace ov
