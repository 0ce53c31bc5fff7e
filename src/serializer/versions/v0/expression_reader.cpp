// Version-0 expression reader: the linear part is dense (`active` and `linear`).
#include "serializer/expression_message.hpp"

namespace ov {

Result<Expression> decode_expression_v0(ByteView bytes, EnvHandle env) {
  auto parsed = SerExpression::parse(bytes, 0);
  if (!parsed) return fail(parsed.error().to_error());
  return parsed->into_expression(std::move(env), false);
}

}  // namespace ov
