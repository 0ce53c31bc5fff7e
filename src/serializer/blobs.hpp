// Top-level blobs of environments, expressions and constraint collections: the message inside
// `write_compressed` and `write_versioned` (version 1), read back with the version dispatch.
#pragma once

#include <optional>

#include "core/model/constraint_collection.hpp"
#include "serializer/envelope.hpp"

namespace ov {

/// The caller holds the environment's read lock.
Result<Bytes> encode_environment(const Environment& env, std::optional<bool> compress,
                                 std::optional<int32_t> level);
Result<Bytes> encode_expression(const Expression& expr, std::optional<bool> compress,
                                std::optional<int32_t> level);
Result<Bytes> encode_constraints(const ConstraintCollection& collection,
                                 std::optional<bool> compress, std::optional<int32_t> level);

/// Version 1 selects the version-1 reader; version 0 and the legacy marker the version-0 one.
ReadResult<Environment> decode_environment(ByteView blob);
ReadResult<Expression> decode_expression(ByteView blob, EnvHandle env);
ReadResult<ConstraintCollection> decode_constraints(ByteView blob, const EnvHandle& env);

}  // namespace ov
