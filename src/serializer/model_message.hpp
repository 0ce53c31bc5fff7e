// `SerModel`: objective, constraints and environment in nested envelopes, name and sense.
#pragma once

#include <optional>

#include "core/model/model.hpp"
#include "serializer/envelope.hpp"

namespace ov {

/// The bare message; takes the environment's read lock while its message is built.
[[nodiscard]] Result<Bytes> encode_model_message(const Model& model);
/// The top-level blob: the message, `write_compressed`, then `write_versioned` with version 0.
Result<Bytes> encode_model(const Model& model, std::optional<bool> compress,
                           std::optional<int32_t> level);

/// A new model on a new environment (fresh identifier). Steps `poll` (its own when not given)
/// and fails with `Interrupted` when it asks to stop.
Result<Model> decode_model_message(ByteView bytes);
Result<Model> decode_model_message(ByteView bytes, InterruptPoll& poll);
/// Undoes the envelopes (the version is not looked at), then `decode_model_message`, with one
/// poll for both.
ReadResult<Model> decode_model(ByteView blob);

}  // namespace ov
