// The row layout of a solution table: a line per variable, a column per displayed sample.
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

using Line = std::vector<std::string>;  // the label, then one cell per display index

// The widths of the printed columns (V) and the first display index that no line shows (Z).
class RowLayout {
 public:
  RowLayout(size_t n, uint64_t max_line_len) : limit_(n + 1), max_line_len_(max_line_len) {}

  size_t width(size_t k) const noexcept { return k < widths_.size() ? widths_[k] : 0; }
  void widen(size_t k, size_t w) {
    if (k >= widths_.size()) widths_.resize(k + 1, 0);
    widths_[k] = std::max(widths_[k], w);
  }
  size_t limit() const noexcept { return limit_; }

  /// Appends cells for display indices 0, 1, ... within one line budget; `make(j, u)` gives the
  /// cell of index j for a width u. The first cell that breaks the budget lowers the limit.
  template <class MakeCell>
  void fill(Line& line, size_t n, size_t col_len, MakeCell make) {
    uint64_t budget = 0;
    for (size_t j = 0; j < n; ++j) {
      if (j > limit_) return;
      const size_t u = std::min(std::max(col_len, width(j + 1)), kMaxCellWidth);
      std::string cell = make(j, u);
      const size_t c = count_chars(cell);
      budget += c + 1;
      if (budget > max_line_len_) {
        limit_ = std::min(limit_, j);
        return;
      }
      widen(j + 1, c);
      line.push_back(std::move(cell));
    }
  }

 private:
  std::vector<size_t> widths_{0};
  size_t limit_;
  uint64_t max_line_len_;
};

void append_line(std::string& out, const Line& line, const RowLayout& layout, size_t printed) {
  const size_t shown = std::min(printed, line.size());
  for (size_t k = 0; k < shown; ++k) {
    if (k > 0) out.push_back(' ');
    append_right_aligned(out, line[k], layout.width(k));
  }
  if (line.size() > printed) out += " ...";
}

void append_lines(std::string& out, std::span<const Line> lines, const RowLayout& layout,
                  size_t printed) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    append_line(out, lines[i], layout, printed);
  }
}

std::string energy_cell(const std::optional<std::vector<double>>& values, size_t row,
                        size_t col_len) {
  return values ? float_cell_text(col_len, (*values)[row]) : std::string("?");
}

Status append_row_table(std::string& out, const Solution& solution, const PrintOptions& options) {
  const size_t n = solution.num_samples();
  const std::vector<size_t> order = OV_TRY(row_order(solution));
  const size_t col_len = std::min<uint64_t>(options.max_col_len, kMaxCellWidth);
  const size_t name_len = options.max_var_name_len;
  const size_t shown_vars = std::min<uint64_t>(solution.samples.size(), options.max_lines);
  RowLayout layout(n, options.max_line_len);

  std::vector<Line> variables;
  variables.reserve(shown_vars);
  for (auto it = solution.samples.begin(); variables.size() < shown_vars; ++it) {
    variables.push_back(Line{std::string(first_chars(it->first, name_len))});
    layout.widen(0, count_chars(variables.back()[0]));
  }
  // A line of cells per shown variable: a poll per line.
  InterruptPoll poll;
  auto it = solution.samples.begin();
  for (Line& line : variables) {
    OV_TRY(poll.step(1 + std::min(n, layout.limit())));
    const SampleColumn& column = (it++)->second;
    layout.fill(line, n, col_len, [&](size_t j, size_t u) {
      const double value = column[order[j]];
      switch (column.kind()) {
        case ColumnKind::Binary:
          return binary_cell_text(value, u);
        case ColumnKind::Spin:
          return spin_cell_text(value, u);
        case ColumnKind::Integer:
          return int_cell_text(static_cast<int64_t>(value), u);
        case ColumnKind::Real:
          break;
      }
      return float_cell_text(u, value);
    });
  }

  const bool hide = options.show_metadata == ShowMetadata::Hide;
  std::vector<Line> meta;
  if (!hide) {
    for (const std::string_view label : {"feasible", "raw energy", "objective value", "count"}) {
      meta.push_back(Line{std::string(first_chars(label, name_len))});
      layout.widen(0, count_chars(meta.back()[0]));
    }
    for (size_t j = 0; j < n && j <= layout.limit(); ++j) {
      meta[0].emplace_back(!solution.feasible ? "?" : (*solution.feasible)[order[j]] ? "t" : "f");
    }
    layout.fill(meta[1], n, col_len, [&](size_t j, size_t) {
      return energy_cell(solution.raw_energies, order[j], col_len);
    });
    layout.fill(meta[2], n, col_len, [&](size_t j, size_t) {
      return energy_cell(solution.obj_values, order[j], col_len);
    });
    layout.fill(meta[3], n, col_len, [&](size_t j, size_t) {
      return count_cell_text(solution.counts[order[j]], col_len);
    });
  }

  // Printed columns, the first included: every printed width leaves room for " ...". At least
  // the first column stays, so the sums below never wrap.
  const uint64_t budget = options.max_line_len >= 4 ? options.max_line_len - 4 : 0;
  size_t printed = std::max<size_t>(layout.limit(), 1);
  uint64_t used = 0;
  for (size_t k = 0; k < printed; ++k) used += layout.width(k);
  while (printed > 1 && used + (printed - 1) > budget) used -= layout.width(--printed);
  const uint64_t rule = used + (printed - 1) + (printed <= n ? 4 : 0);

  const bool cut_vars = options.max_lines < solution.samples.size();
  if (options.show_metadata == ShowMetadata::Before) {
    for (const Line& line : meta) {
      append_line(out, line, layout, printed);
      out.push_back('\n');
    }
    for (uint64_t i = 0; i < rule; ++i) out += "─";
    out.push_back('\n');
  }
  append_lines(out, variables, layout, printed);
  if (cut_vars) out += "\n...";
  if (options.show_metadata == ShowMetadata::After) {
    out.push_back('\n');
    for (uint64_t i = 0; i < rule; ++i) out += "─";
    out.push_back('\n');
    append_lines(out, meta, layout, printed);
  }
  append_solution_summary_text(out, solution);
  return {};
}

}  // namespace

Status fmt_row_table(std::string& out, const Solution& solution, const PrintOptions& options) {
  return append_whole(out,
                      [&](std::string& text) { return append_row_table(text, solution, options); });
}

}  // namespace ov
