// The row layout of a solution table: a line per variable, a column per displayed sample.
#include <algorithm>
#include <deque>
#include <memory>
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

// The cells of every line, each line a label then one cell per display index, their texts kept
// in blocks of a megabyte with each cell's place and character count beside them: a table of
// millions of cells is made and dropped with few allocations (a string per cell took a fifth of
// a second to free for 10^6 lines, with no poll), and nothing large is ever moved to grow.
class Lines {
 public:
  /// Starts a line whose first cell is `label`.
  void start(std::string_view label) {
    starts_.push_back(cells_.size());
    add(label, count_chars(label));
  }
  /// Appends a cell of `chars` characters to the last line.
  void add(std::string_view cell, size_t chars) {
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().size < cell.size()) {
      const size_t capacity = std::max(kBlock, cell.size());
      blocks_.push_back({std::make_unique_for_overwrite<char[]>(capacity), 0, capacity});
    }
    Block& block = blocks_.back();
    char* at = block.text.get() + block.size;
    std::copy(cell.begin(), cell.end(), at);
    block.size += cell.size();
    cells_.push_back({at, cell.size(), chars});
  }

  size_t size() const noexcept { return starts_.size(); }
  /// The cells of line `i`, its label included.
  size_t cells(size_t i) const noexcept { return end_of(i) - starts_[i]; }
  std::string_view cell(size_t i, size_t k) const noexcept {
    const Cell& c = cells_[starts_[i] + k];
    return {c.text, c.bytes};
  }
  size_t chars(size_t i, size_t k) const noexcept { return cells_[starts_[i] + k].chars; }

 private:
  static constexpr size_t kBlock = size_t{1} << 20;
  struct Block {
    std::unique_ptr<char[]> text;
    size_t size;
    size_t capacity;
  };
  struct Cell {
    const char* text;
    size_t bytes;
    size_t chars;  // characters, not bytes
  };
  size_t end_of(size_t i) const noexcept {
    return i + 1 < starts_.size() ? starts_[i + 1] : cells_.size();
  }

  std::vector<Block> blocks_;
  std::deque<Cell> cells_;
  std::vector<size_t> starts_;  // each line's first cell
};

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

  /// Appends cells for display indices 0, 1, ... to the last line within one line budget;
  /// `make(j, u)` gives the cell of index j for a width u. The first cell that breaks the budget
  /// lowers the limit. A step of `poll` per cell: a line may hold a cell per sample.
  template <class MakeCell>
  Status fill(Lines& lines, size_t n, size_t col_len, InterruptPoll& poll, MakeCell make) {
    uint64_t budget = 0;
    for (size_t j = 0; j < n; ++j) {
      if (j > limit_) return {};
      OV_TRY(poll.step());
      const size_t u = std::min(std::max(col_len, width(j + 1)), kMaxCellWidth);
      const std::string cell = make(j, u);
      const size_t c = count_chars(cell);
      budget += c + 1;
      if (budget > max_line_len_) {
        limit_ = std::min(limit_, j);
        return {};
      }
      widen(j + 1, c);
      lines.add(cell, c);
    }
    return {};
  }

 private:
  std::vector<size_t> widths_{0};
  size_t limit_;
  uint64_t max_line_len_;
};

// The bytes `append_line` writes for line i.
size_t line_size(const Lines& lines, size_t i, const RowLayout& layout, size_t printed) {
  const size_t cells = lines.cells(i);
  const size_t shown = std::min(printed, cells);
  size_t size = shown == 0 ? 0 : shown - 1;
  for (size_t k = 0; k < shown; ++k) {
    const size_t chars = lines.chars(i, k);
    size += lines.cell(i, k).size() + (chars < layout.width(k) ? layout.width(k) - chars : 0);
  }
  return size + (cells > printed ? 4 : 0);
}

// The bytes of every line and a line break after each.
Result<size_t> lines_size(const Lines& lines, const RowLayout& layout, size_t printed,
                          InterruptPoll& poll) {
  size_t size = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    OV_TRY(poll.step(1 + std::min(printed, lines.cells(i))));
    size += line_size(lines, i, layout, printed) + 1;
  }
  return size;
}

void append_line(std::string& out, const Lines& lines, size_t i, const RowLayout& layout,
                 size_t printed) {
  const size_t cells = lines.cells(i);
  const size_t shown = std::min(printed, cells);
  for (size_t k = 0; k < shown; ++k) {
    if (k > 0) out.push_back(' ');
    // Right-aligned to the column's width, never cut.
    const size_t chars = lines.chars(i, k);
    if (chars < layout.width(k)) out.append(layout.width(k) - chars, ' ');
    out += lines.cell(i, k);
  }
  if (cells > printed) out += " ...";
}

Status append_lines(std::string& out, const Lines& lines, const RowLayout& layout, size_t printed,
                    InterruptPoll& poll) {
  for (size_t i = 0; i < lines.size(); ++i) {
    OV_TRY(poll.step(1 + std::min(printed, lines.cells(i))));
    if (i > 0) out.push_back('\n');
    append_line(out, lines, i, layout, printed);
  }
  return {};
}

// The rule between the variables and the metadata: `length` box-drawing characters.
Status append_rule(std::string& out, uint64_t length, InterruptPoll& poll) {
  for (uint64_t i = 0; i < length; ++i) {
    OV_TRY(poll.step());
    out += "─";
  }
  return {};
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
  // Every walk below steps the poll, a cell or a line at a time: a wide solution has a line per
  // variable, a tall one a cell per sample on every line.
  InterruptPoll poll;

  // A line of cells per shown variable.
  Lines variables;
  for (auto it = solution.samples.begin(); variables.size() < shown_vars; ++it) {
    OV_TRY(poll.step());
    variables.start(first_chars(it->first, name_len));
    layout.widen(0, variables.chars(variables.size() - 1, 0));
    const SampleColumn& column = it->second;
    OV_TRY(layout.fill(variables, n, col_len, poll, [&](size_t j, size_t u) {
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
    }));
  }

  const bool hide = options.show_metadata == ShowMetadata::Hide;
  Lines meta;
  if (!hide) {
    meta.start(first_chars("feasible", name_len));
    layout.widen(0, meta.chars(0, 0));
    for (size_t j = 0; j < n && j <= layout.limit(); ++j) {
      OV_TRY(poll.step());
      meta.add(!solution.feasible ? "?" : (*solution.feasible)[order[j]] ? "t" : "f", 1);
    }
    meta.start(first_chars("raw energy", name_len));
    layout.widen(0, meta.chars(1, 0));
    OV_TRY(layout.fill(meta, n, col_len, poll, [&](size_t j, size_t) {
      return energy_cell(solution.raw_energies, order[j], col_len);
    }));
    meta.start(first_chars("objective value", name_len));
    layout.widen(0, meta.chars(2, 0));
    OV_TRY(layout.fill(meta, n, col_len, poll, [&](size_t j, size_t) {
      return energy_cell(solution.obj_values, order[j], col_len);
    }));
    meta.start(first_chars("count", name_len));
    layout.widen(0, meta.chars(3, 0));
    OV_TRY(layout.fill(meta, n, col_len, poll, [&](size_t j, size_t) {
      return count_cell_text(solution.counts[order[j]], col_len);
    }));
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
  // Room for the whole table first: growing a text of hundreds of megabytes copies it whole, with
  // no poll. The rule's characters take three bytes each; the summary a few hundred.
  constexpr size_t kSummary = 512;
  const size_t table = OV_TRY(lines_size(variables, layout, printed, poll)) +
                       OV_TRY(lines_size(meta, layout, printed, poll)) + 3 * rule + kSummary;
  out.reserve(out.size() + table);
  if (options.show_metadata == ShowMetadata::Before) {
    for (size_t i = 0; i < meta.size(); ++i) {
      append_line(out, meta, i, layout, printed);
      out.push_back('\n');
    }
    OV_TRY(append_rule(out, rule, poll));
    out.push_back('\n');
  }
  OV_TRY(append_lines(out, variables, layout, printed, poll));
  if (cut_vars) out += "\n...";
  if (options.show_metadata == ShowMetadata::After) {
    out.push_back('\n');
    OV_TRY(append_rule(out, rule, poll));
    out.push_back('\n');
    OV_TRY(append_lines(out, meta, layout, printed, poll));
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
