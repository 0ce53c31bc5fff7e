// Version-0 expression reader: the linear part is dense (`active` and `linear`).
#include "serializer/expression_message.hpp"

namespace ov {

Result<Expression> decode_expression_v0(ByteView bytes, EnvHandle env, InterruptPoll& poll) {
  auto parsed = SerExpression::parse(bytes, 0, poll);
  if (!parsed) return fail(parsed.error().to_error());
  return parsed->into_expression(std::move(env), false, poll);
}

Result<Expression> decode_expression_v0(ByteView bytes, EnvHandle env) {
  InterruptPoll poll;
  return decode_expression_v0(bytes, std::move(env), poll);
}

}  // namespace ov
