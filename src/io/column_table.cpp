// The column layout of a solution table: a line per displayed sample, a column per variable.
#include <algorithm>
#include <span>
#include <vector>

#include "base/interrupt.hpp"
#include "core/utils/unicode.hpp"
#include "io/row_order.hpp"
#include "io/solution_cells.hpp"
#include "io/solution_table.hpp"
#include "io/whole_text.hpp"

namespace ov {

namespace {

// One shown column: its header and one cell per displayed sample, all aligned to its width.
struct TableColumn {
  // Already right-aligned to the column width.
  std::string header;
  std::vector<std::string> cells;
  // False only for an ellipsis column shown when no variable column fits; the header line then
  // skips that column's cell.
  bool has_header = true;
};

// An energy column's cells ("?" without the list), aligned to max(3, longest cell).
size_t energy_cells(const std::optional<std::vector<double>>& values, std::span<const size_t> shown,
                    size_t col_len, std::vector<std::string>& out) {
  // Starting at 3 keeps the column at least as wide as its "raw" or "obj" header.
  size_t width = 3;
  for (const size_t row : shown) {
    out.push_back(values ? float_cell_text(col_len, (*values)[row]) : std::string("?"));
    width = std::max(width, count_chars(out.back()));
  }
  for (auto& cell : out) cell = right_aligned(cell, width);
  return width;
}

TableColumn variable_column(const std::string& name, const SampleColumn& column,
                            std::span<const size_t> shown, size_t col_len, size_t& width) {
  const size_t name_len = count_chars(name);
  // The name's length capped at col_len is the first width, raised to 2 for spin and integer
  // columns and 4 for real ones, then widened to the longest cell: name "x", real cells "0.5" and
  // "-12.25" give 1, 4, then 6.
  size_t w = std::min(col_len, name_len);
  if (column.kind() == ColumnKind::Spin || column.kind() == ColumnKind::Integer)
    w = std::max<size_t>(w, 2);
  if (column.kind() == ColumnKind::Real) w = std::max<size_t>(w, 4);
  TableColumn out;
  out.cells.reserve(shown.size());
  for (const size_t row : shown) {
    const double value = column[row];
    switch (column.kind()) {
      case ColumnKind::Binary:
        out.cells.push_back(binary_cell_text(value, w));
        break;
      case ColumnKind::Spin:
        out.cells.push_back(spin_cell_text(value, w));
        break;
      case ColumnKind::Integer:
        // Integer cells are limited by col_len, while binary and spin cells are given the running
        // width `w`.
        out.cells.push_back(int_cell_text(static_cast<int64_t>(value), col_len));
        break;
      case ColumnKind::Real:
        out.cells.push_back(float_cell_text(col_len, value));
        break;
    }
    w = std::max(w, count_chars(out.cells.back()));
  }
  for (auto& cell : out.cells) cell = right_aligned(cell, w);
  // A name longer than the final width shows only its first `w` characters.
  out.header = right_aligned(first_chars(name, w), w);
  width = w;
  return out;
}

void append_joined(std::string& out, std::span<const std::string> cells) {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out += cells[i];
  }
}

Status append_column_table(std::string& out, const Solution& solution,
                           const PrintOptions& options) {
  const size_t n = solution.num_samples();
  // row_order gives the display order of all n rows; `shown` is the first max_lines of it.
  const std::vector<size_t> order = OV_TRY(row_order(solution));
  // Every shown cell is a string or two: a poll per column and per line of them.
  InterruptPoll poll;
  const std::span<const size_t> shown(order.data(), std::min<uint64_t>(n, options.max_lines));
  const size_t r = shown.size();
  const size_t col_len = std::min<uint64_t>(options.max_col_len, kMaxCellWidth);
  const uint64_t max_line = options.max_line_len;

  // Metadata: feas, raw, obj, count, each a header and r cells.
  const bool hide = options.show_metadata == ShowMetadata::Hide;
  std::vector<std::vector<std::string>> meta(4);
  std::vector<std::string> meta_headers;
  uint64_t line_len = 0;
  if (!hide) {
    for (const size_t row : shown) {
      // The four-character cells line up with the "feas" header without padding.
      meta[0].emplace_back(!solution.feasible          ? "   ?"
                           : (*solution.feasible)[row] ? "   t"
                                                       : "   f");
    }
    const size_t raw_w = energy_cells(solution.raw_energies, shown, col_len, meta[1]);
    const size_t obj_w = energy_cells(solution.obj_values, shown, col_len, meta[2]);
    size_t count_w = 5;
    for (const size_t row : shown) {
      meta[3].push_back(count_cell_text(solution.counts[row], col_len));
      count_w = std::max(count_w, count_chars(meta[3].back()));
    }
    for (auto& cell : meta[3]) cell = right_aligned(cell, count_w);
    meta_headers = {"feas", right_aligned("raw", raw_w), right_aligned("obj", obj_w),
                    right_aligned("count", count_w)};
    // With widths 3, 3 and 5 this is 20, while "feas raw obj count │ " is 21 characters; the
    // missing character is the +1 each variable column adds below.
    line_len = raw_w + obj_w + count_w + 9;
  }

  // Variable columns until one no longer fits.
  std::vector<TableColumn> columns;
  bool cut = false;
  for (const auto& [name, column] : solution.samples) {
    OV_TRY(poll.step(1 + r));
    size_t w = 0;
    TableColumn shown_column = variable_column(name, column, shown, col_len, w);
    // The first column that would push the line past max_line stops the loop; its cells were
    // already built, and no later column is tried.
    if (line_len + w + 1 > max_line) {
      cut = true;
      break;
    }
    columns.push_back(std::move(shown_column));
    line_len += w + 1;
  }
  if (cut) {
    TableColumn ellipsis{"   ", std::vector<std::string>(r, "...")};
    // When the ellipsis (3 characters and a space) does not fit, the last variable column is
    // dropped to make room; with none to drop, the ellipsis keeps its "..." cells but loses its
    // header.
    if (line_len + 4 > max_line) {
      if (columns.empty()) {
        ellipsis.has_header = false;
      } else {
        columns.pop_back();
      }
    }
    columns.push_back(std::move(ellipsis));
  }

  // Header line; an absent header cell leaves no separator behind.
  std::vector<std::string> header;
  if (options.show_metadata == ShowMetadata::Before) {
    header = meta_headers;
    // Header cells are joined by single spaces, so the bar as a cell of its own reads " │ ", as on
    // the sample lines.
    header.emplace_back("│");
  }
  for (auto& column : columns) {
    if (column.has_header) header.push_back(std::move(column.header));
  }
  if (options.show_metadata == ShowMetadata::After) {
    header.emplace_back("│");
    header.insert(header.end(), meta_headers.begin(), meta_headers.end());
  }
  append_joined(out, header);

  for (size_t i = 0; i < r; ++i) {
    // Each line weighs one plus its column count, matching the cells it copies.
    OV_TRY(poll.step(1 + columns.size()));
    out.push_back('\n');
    if (options.show_metadata == ShowMetadata::Before) {
      for (size_t m = 0; m < 4; ++m) {
        if (m > 0) out.push_back(' ');
        out += meta[m][i];
      }
      out += " │ ";
    }
    for (size_t c = 0; c < columns.size(); ++c) {
      if (c > 0) out.push_back(' ');
      out += columns[c].cells[i];
    }
    if (options.show_metadata == ShowMetadata::After) {
      out += " │ ";
      for (size_t m = 0; m < 4; ++m) {
        if (m > 0) out.push_back(' ');
        out += meta[m][i];
      }
    }
  }
  // The "..." line marks rows cut by max_lines, and only when there are variable columns at all.
  if (!solution.samples.empty() && r < n) out += "\n...";
  append_solution_summary_text(out, solution);
  return {};
}

}  // namespace

Status fmt_column_table(std::string& out, const Solution& solution, const PrintOptions& options) {
  // Building goes through append_whole, which passes the lambda the text to append the table to.
  return append_whole(
      out, [&](std::string& text) { return append_column_table(text, solution, options); });
}

}  // namespace ov
