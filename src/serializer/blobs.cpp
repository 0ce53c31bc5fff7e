// Top-level blobs with the version-1/version-0 dispatch.
#include "serializer/blobs.hpp"

#include <new>

#include "serializer/constraints_message.hpp"
#include "serializer/environment_message.hpp"
#include "serializer/expression_message.hpp"

namespace ov {
namespace {

// Every encoder writes version 1. `compress` and `level` go to `write_blob` unchanged.
Result<Bytes> wrap(const Bytes& message, std::optional<bool> compress,
                   std::optional<int32_t> level) {
  return write_blob(message, compress, level, 1);
}

// Opens the blob and runs the reader its version selects. Running out of memory stays
// `std::bad_alloc`, for the caller's frame to report as such.
template <class T, class V1, class V0>
ReadResult<T> read_blob(ByteView blob, V1&& v1, V0&& v0) {
  return read_opened_blob<T>(blob, [&](const BlobPayload& payload, InterruptPoll& poll) {
    // Version 1 goes to the v1 reader, and any other version that reaches this point goes to the
    // v0 reader. Both readers share the poll that `read_opened_blob` supplies.
    return payload.version == 1 ? v1(payload.data, poll) : v0(payload.data, poll);
  });
}

}  // namespace

Result<Bytes> encode_environment(const Environment& env, std::optional<bool> compress,
                                 std::optional<int32_t> level) {
  // If encoding fails, OV_TRY returns the error before anything is wrapped.
  return wrap(OV_TRY(encode_environment_v1(env)), compress, level);
}

Result<Bytes> encode_expression(const Expression& expr, std::optional<bool> compress,
                                std::optional<int32_t> level) {
  return wrap(OV_TRY(encode_expression_v1(expr)), compress, level);
}

Result<Bytes> encode_constraints(const ConstraintCollection& collection,
                                 std::optional<bool> compress, std::optional<int32_t> level) {
  return wrap(OV_TRY(encode_constraints_v1(collection)), compress, level);
}

ReadResult<Environment> decode_environment(ByteView blob) {
  // Environments decode on their own, with no environment handle.
  return read_blob<Environment>(
      blob, [](ByteView b, InterruptPoll& poll) { return decode_environment_v1(b, poll); },
      [](ByteView b, InterruptPoll& poll) { return decode_environment_v0(b, poll); });
}

ReadResult<Expression> decode_expression(ByteView blob, EnvHandle env) {
  // The lambdas capture `env` by reference. This holds because they run only within this call.
  return read_blob<Expression>(
      blob, [&](ByteView b, InterruptPoll& poll) { return decode_expression_v1(b, env, poll); },
      [&](ByteView b, InterruptPoll& poll) { return decode_expression_v0(b, env, poll); });
}

ReadResult<ConstraintCollection> decode_constraints(ByteView blob, const EnvHandle& env) {
  // Constraints are decoded against the given environment handle, as expressions are.
  return read_blob<ConstraintCollection>(
      blob, [&](ByteView b, InterruptPoll& poll) { return decode_constraints_v1(b, env, poll); },
      [&](ByteView b, InterruptPoll& poll) { return decode_constraints_v0(b, env, poll); });
}

}  // namespace ov
