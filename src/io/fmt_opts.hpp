// Options handed to every text renderer: plain display, or a solution table's print options.
#pragma once

#include <cstdint>

namespace ov {

enum class TableLayout : uint8_t { Row = 0, Column = 1 };
enum class ShowMetadata : uint8_t { Before = 0, After = 1, Hide = 2 };

// The limits of a solution table. The caller guarantees max_line_len >= 5 and the other limits
// >= 1; the tables still clamp their width arithmetic at zero, so smaller values are safe.
struct PrintOptions {
  TableLayout layout = TableLayout::Column;
  uint64_t max_line_len = 80;
  uint64_t max_col_len = 5;
  uint64_t max_lines = 10;
  uint64_t max_var_name_len = 10;
  ShowMetadata show_metadata = ShowMetadata::After;

  friend constexpr bool operator==(const PrintOptions&, const PrintOptions&) = default;
};

// `Display` is what str() and repr() pass; `PySol` carries the options of `PySolution.print`
// and is accepted by the solution table only.
class PyFmtOpts {
 public:
  enum class Kind : uint8_t { Display, PySol };

  static constexpr PyFmtOpts display() noexcept { return PyFmtOpts(Kind::Display, {}); }
  static constexpr PyFmtOpts py_sol(PrintOptions options) noexcept {
    return PyFmtOpts(Kind::PySol, options);
  }

  constexpr Kind kind() const noexcept { return kind_; }
  constexpr bool is_display() const noexcept { return kind_ == Kind::Display; }
  /// The print options of `PySol`; the defaults for `Display`.
  constexpr const PrintOptions& print_options() const noexcept { return options_; }

 private:
  constexpr PyFmtOpts(Kind kind, PrintOptions options) noexcept : kind_(kind), options_(options) {}
  Kind kind_;
  PrintOptions options_;
};

}  // namespace ov
