// `SerExpression`: the expression message (written in version 1, read in versions 0 and 1).
#pragma once

#include <cstdint>
#include <vector>

#include "base/interrupt.hpp"
#include "core/expression/expression.hpp"
#include "serializer/wire_reader.hpp"

namespace ov {

struct SerExpression {
  uint32_t num_variables = 0;
  std::vector<bool> active;
  double offset = 0.0;
  std::vector<double> linear_values;  // field 4: `linear` in version 0
  uint32_t quad_size = 0;
  std::vector<uint32_t> quad_neighborhood_indices;
  std::vector<uint32_t> quad_neighborhoods;
  std::vector<double> quad_neighborhoods_values;
  std::vector<uint32_t> quad_neighborhoods_len;
  uint32_t ho_size = 0;
  std::vector<double> ho_values;
  std::vector<uint32_t> ho_indices;
  std::vector<uint32_t> ho_lens;
  std::vector<uint32_t> linear_indices;  // version 1 only
  bool is_new = false;                   // version 1 only

  /// The version-1 message; non-zero terms only, stored zeros still count in the sizes.
  /// `VariableNotExisting` for a variable its environment no longer holds.
  [[nodiscard]] static Result<SerExpression> from_expression(const Expression& expr,
                                                             InterruptPoll& poll);
  [[nodiscard]] Result<Bytes> encode_to_vec(InterruptPoll& poll) const;
  /// Parses the fields of one format version (0 or 1). Steps `poll` as it reads; a stop fails
  /// with `DecodeError::interrupted()`.
  static Decoded<SerExpression> parse(ByteView bytes, uint32_t version, InterruptPoll& poll);

  /// Builds the expression on `env`. `sparse`: the linear part comes from fields 14 and 4.
  /// Fails with `Decoding` for an index that `env` does not hold or a higher-order term of
  /// fewer than three factors; panics when rows or terms reach past their lists. Steps `poll`
  /// all along; `Interrupted` when it asks to stop.
  Result<Expression> into_expression(EnvHandle env, bool sparse, InterruptPoll& poll) const;

 private:
  /// Whether the first `rows` quadratic rows are ascending, each within the stored lists, with
  /// strictly ascending entries none below its row; `Interrupted` when `poll` asks to stop.
  Result<bool> canonical_rows(size_t rows, InterruptPoll& poll) const;
};

/// `VariableNotExisting` for a variable its environment no longer holds. Millions of terms take
/// a while: the writers step `poll` (their own when not given) and fail with `Interrupted` when
/// it asks to stop.
[[nodiscard]] Result<Bytes> encode_expression_v1(const Expression& expr);
[[nodiscard]] Result<Bytes> encode_expression_v1(const Expression& expr, InterruptPoll& poll);
/// Both readers share `env` with the result. Millions of terms take a while: they step `poll`
/// (their own when not given) and fail with `Interrupted` when it asks to stop.
Result<Expression> decode_expression_v0(ByteView bytes, EnvHandle env);
Result<Expression> decode_expression_v0(ByteView bytes, EnvHandle env, InterruptPoll& poll);
Result<Expression> decode_expression_v1(ByteView bytes, EnvHandle env);
Result<Expression> decode_expression_v1(ByteView bytes, EnvHandle env, InterruptPoll& poll);

}  // namespace ov
