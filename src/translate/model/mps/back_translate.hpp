// The MPS writer: a model as free-format MPS text.
#pragma once

#include <string>

#include "core/model/model.hpp"

namespace ov {

/// The MPS text of a model: NAME, OBJSENSE, ROWS (objective row "OBJ", or "OBJ_", "OBJ__", ...
/// when a constraint holds that name), COLUMNS with integer
/// marker blocks (a variable of quadratic terms alone has the entry "OBJ 0.0", so that it
/// reads back), RHS (constants moved to the right side; the set "RHS1", or "RHS1_", ... when a
/// row bears that name in any letter case), BOUNDS of the used variables (the set "BND1", stepped
/// aside so from the columns), QUADOBJ, QCMATRIX blocks and "ENDATA" (no line break after it).
/// Headers start in column 1,
/// data lines are indented. Reads the model only. Fails with `Translation`: "MPS files cannot
/// contain variables of type {}" (any InvertedBinary or Spin variable of the environment), "MPS
/// files cannot contain higher-order objective terms", "MPS files cannot contain higher-order
/// constraint terms", "MPS files cannot carry the number {} in the objective" (or "in
/// constraint '{}'") for a NaN anywhere, an infinite constant of a left side, or a value whose
/// written form overflows (a doubled QUADOBJ diagonal, a right side less its constant); "MPS
/// files cannot carry the model name '{}'" for one holding white space or a control character,
/// "... the constraint name '{}'" and "... the variable name '{}'" for one holding white space
/// (fields are split at it), "... the variable name '{}': it is a word of the MPS format" for a
/// section header word in any case ("NAME", "objsense", "ROWS", "QCMATRIX"), which leads the
/// column's lines; "MPS files cannot carry the lower bound {} of variable '{}'" (or "upper") for
/// a NaN side or an infinity pointing away from its side; names are quoted with each character
/// that does not show as its code; a variable the
/// environment no longer holds fails with `VariableNotExisting`; `Interrupted` when the
/// interrupt hook asks.
[[nodiscard]] Result<std::string> write_mps(const Model& model);

/// A number of the MPS text: the shortest decimal that reads back to the same value, never
/// with an exponent, with one decimal on integral values ("3.0", "-0.0", "0.5", "0.0000001"),
/// and "inf", "-inf", "NaN".
void append_mps_number(std::string& out, double value);
[[nodiscard]] std::string format_mps_number(double value);

}  // namespace ov
