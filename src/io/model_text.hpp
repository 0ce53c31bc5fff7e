// The texts of a model: the wrapped LP-like listing and the one-line summary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/interrupt.hpp"
#include "core/model/model.hpp"
#include "core/utils/polled_text.hpp"
#include "io/fmt_opts.hpp"

namespace ov {

// Writes indented lines wrapped at 80 columns; lengths and columns count UTF-8 bytes.
class ModelTextWriter {
 public:
  static constexpr size_t kLineWidth = 80;

  /// Appends `piece`; when it would end past the line width, trailing white space is removed
  /// and a new line begins first. A piece longer than a line is written whole.
  void write(std::string_view piece);
  /// "\n" and the indentation.
  void newline();
  /// One space, or a new line when the column has reached the line width.
  void separate();
  /// The separator, the piece, the separator.
  void write_spaced(std::string_view piece);
  void indent() noexcept { indent_ += 2; }
  /// Lowers the indentation by 2, never below zero.
  void dedent() noexcept { indent_ = indent_ >= 2 ? indent_ - 2 : 0; }

  const std::string& text() const noexcept { return text_; }
  std::string take() noexcept { return std::move(text_); }

  /// One step of the listing (a term, a constraint, a variable): the interrupt hook is asked
  /// every few thousand, as a model of millions of terms takes seconds to list. The text gets
  /// room for what the step writes here, where growing it is polled too.
  [[nodiscard]] Status step(uint64_t weight = 1) {
    OV_TRY(poll_.step(weight));
    return reserve_text(text_, kStepRoom, poll_);
  }

  // True while no term of the expression being written has been written.
  bool first_term = true;

 private:
  // More than a step writes but for a name or a number of unusual length.
  static constexpr size_t kStepRoom = size_t{1} << 16;

  InterruptPoll poll_;
  std::string text_;
  size_t column_ = 0;
  size_t indent_ = 0;
};

/// The sign and coefficient in front of a term: "", "-", "2.5 * " for a first term; "+ ", "- ",
/// "- 2.5 * ", "+ 2.5 * " for later ones.
[[nodiscard]] std::string model_term_prefix(bool first_term, double coefficient);

/// The terms of an expression ("1.5 * x * y + x - 3 * z + 4"), then the flag is reset.
[[nodiscard]] Status expression_text(ModelTextWriter& writer, const Expression& expr);

/// The whole listing: name, sense and objective, constraints, bounds, type sections.
[[nodiscard]] Status model_text(ModelTextWriter& writer, const Model& model);

/// str() of a model. Panics for `PySol`. The texts of this file give `VariableNotExisting` for a
/// variable removed from the environment since, and `Interrupted` when the interrupt hook asks
/// to stop; `out` is then left as it was.
[[nodiscard]] Status fmt_display(std::string& out, const Model& model, const PyFmtOpts& opts);

/// repr() of a model: "Model(name=m, sense=Minimize, objective=x + 2 y, constraints={...})".
[[nodiscard]] Status fmt_repr(std::string& out, const Model& model, const PyFmtOpts& opts);

}  // namespace ov
