// Version-1 expression reader: the linear part is sparse when `is_new` is set.
#include "serializer/expression_message.hpp"

namespace ov {

Result<Expression> decode_expression_v1(ByteView bytes, EnvHandle env, InterruptPoll& poll) {
  auto parsed = SerExpression::parse(bytes, 1, poll);
  if (!parsed) return fail(parsed.error().to_error());
  return parsed->into_expression(std::move(env), parsed->is_new, poll);
}

Result<Expression> decode_expression_v1(ByteView bytes, EnvHandle env) {
  InterruptPoll poll;
  return decode_expression_v1(bytes, std::move(env), poll);
}

}  // namespace ov
