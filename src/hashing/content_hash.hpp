// Content hashes of models and expressions: seedless, order-independent fingerprints.
#pragma once

#include <cstdint>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "hashing/digest.hpp"

namespace ov {

struct Expression;
struct Model;

// Hashing a model of millions of terms takes a second: both ask the interrupt hook and fail
// with `Interrupted` when it asks to stop.

/// Writes the expression's words (offset, then the nonzero linear, quadratic and higher-order
/// terms in a canonical order) into `hasher` without finishing it. The environment's
/// identifier does not enter.
[[nodiscard]] Status content_hash(const Expression& expr, ContentHasher& hasher);
[[nodiscard]] Status content_hash(const Expression& expr, ContentHasher& hasher,
                                  InterruptPoll& poll);

/// The 64-bit content hash of a model: name, sense, objective, constraints by name and every
/// variable of the environment by index. Independent of constraint insertion order, of stored
/// zeros, of higher-order map order and of the environment's identifier. The caller holds the
/// model's read lock; the environment's read lock is taken for the variables.
[[nodiscard]] Result<uint64_t> content_hash(const Model& model);

}  // namespace ov
