// The LP writer: a model as LP text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/model.hpp"

namespace ov {

enum class LpExpressionMode : uint8_t { Objective, Constraint };

/// The LP text of a model: comment header, sense, objective, constraints, bounds of every
/// variable of the environment, binary and integer name lists and "End" (no line break after
/// it). A constraint's line has no constant on its left: its right-hand number is the right
/// side less that constant (`moved_rhs`). Numbers are the shortest decimals that read back to
/// the same value, never with an exponent. Reads the model only. Fails with `Translation`:
/// "cannot create an LP file from a model with higher order terms", "LP files cannot contain
/// variables of type SPIN" (any spin variable of the environment), "LP files cannot contain
/// inverted binary variables" (one used by the model), and "LP files cannot carry the number {}
/// in the objective" (or "in constraint '{}'") for an infinite or NaN coefficient or constant, a
/// quadratic objective coefficient whose doubling overflows, or a right-hand number that is a NaN
/// or an infinity other than the right side (`check_moved_rhs`); "LP files cannot carry the
/// constraint name '{}'" for an empty name or one holding ":", "\\", "<", ">", "=", a control
/// character or white space (its line would read back otherwise, here or in HiGHS); "LP files
/// cannot carry the variable name '{}'" for a written variable whose name is not a letter followed
/// by letters, digits and "_"; "LP files cannot carry the model name '{}'" for a name holding ":",
/// a control character or a line separator, or white space at an end; "LP files cannot carry the
/// variable name '{}': it is a word of the LP format" for a section header word in any case, the
/// reader's or HiGHS's ("min", "minimise", "st", "integer", "end"), and a variable named "subject"
/// or "such". Names are quoted with each character that does not show as its code
/// ("a{U+0085}b"). A variable the environment no longer holds fails with `VariableNotExisting`;
/// `Interrupted` when the interrupt hook asks. A maximised objective without terms is written
/// " 0": the reader takes the sense of a header only when its section holds text.
[[nodiscard]] Result<std::string> write_lp(const Model& model);

/// The text of one expression: linear terms, quadratic terms in a "[ ... ]" group (halved with
/// doubled coefficients in objective mode), "+ 0 name" for each of `extra` (variable indices)
/// that no term uses (objective mode only), then the constant; objective mode puts one space
/// before a non-empty text. Fails as `write_lp` does for the expression.
[[nodiscard]] Result<std::string> write_lp_expression(const Expression& expr,
                                                      std::span<const uint32_t> extra,
                                                      LpExpressionMode mode);

/// The names packed greedily into lines of at most 89 bytes, joined by single spaces; a name
/// longer than that stands alone on its line. No line is empty.
[[nodiscard]] std::vector<std::string> wrap_lp_names(std::span<const std::string_view> names);

}  // namespace ov
