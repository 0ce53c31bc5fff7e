// LP expressions built from their tokens.
#pragma once

#include <cstdint>
#include <span>

#include "core/environment/vtype.hpp"
#include "core/expression/expression.hpp"
#include "translate/model/lp/tokenizer.hpp"

namespace ov {

class TermBatch;

/// The expression of an LP token list on `env`: terms are separated by signs (a sign right
/// after another replaces it), multiplied by juxtaposition ("*" is skipped), a number may be
/// raised to a number and a variable only squared ("^ 2"), and "(" multiplies the term by the
/// tokens up to the ")" that closes it, nesting counted (one that none closes runs to the end;
/// a ")" that closes nothing is skipped). Products reduce by variable type. Every identifier must
/// name a variable of `env` (`VariableNotExisting`). Fails with `Translation`: "expected a number
/// after the caret (^) symbol", "LP files do not support powering a variable with a power != 2.0,
/// is '{}' a number after the caret (^) symbol", or "Unexpected character: ^: {reason}" for a
/// "^" that raises no number or variable (`lp_caret_fault`).
[[nodiscard]] Result<Expression> build_lp_expression(std::span<const LpToken> tokens,
                                                     const EnvHandle& env);

// The variables of a reader's name table: identifiers resolve by their `name_id`.
struct LpVariables {
  std::span<const uint32_t> index;  // by name id
  std::span<const Vtype> vtype;     // by name id
};

/// `build_lp_expression` for tokens of a reader, whose names all stand in `variables`;
/// `scratch` is reused between calls.
[[nodiscard]] Result<Expression> build_lp_expression(std::span<const LpToken> tokens,
                                                     const EnvHandle& env,
                                                     const LpVariables& variables,
                                                     TermBatch& scratch);

}  // namespace ov
