// Solutions of uniformly random samples, reproducible bit for bit from a seed.
#pragma once

#include <cstdint>
#include <optional>

#include "core/solution/build_context.hpp"
#include "core/utils/chacha12.hpp"

namespace ov {

/// `from_random`: `n_samples` draws of every variable of the working environment in insertion
/// order, variable after variable, from ChaCha12 keyed by `pcg32_key(seed)` (else by the OS).
/// Binary and spin take the top bit of a 32-bit draw; integers a uniform 64-bit draw over their
/// bounds (unbounded sides as the 64-bit extremes; a finite side outside [-2^63, 2^63) is
/// `RandomSampling` "unexpected bounds."); reals lower + (v - 1) × scale for v in [1, 2) from
/// the top 52 bits of a 64-bit draw (an unbounded side as the largest finite float; a range too
/// wide is `RandomSampling` "Non-finite range in uniform distribution"). Inverted binaries are
/// not drawn. Counts are ones; the timing covers the drawing. Finished by the context.
/// Columns too large for memory fail with `std::bad_alloc` before any draw.
[[nodiscard]] BuildResult<Solution> solution_from_random(const BuildContext& context,
                                                         uint64_t n_samples,
                                                         std::optional<uint64_t> seed);

// The draws of one variable, exposed for their tests.
/// `n` Binary (else Spin) values.
void draw_binary(ChaCha12& rng, size_t n, bool spin, std::vector<double>& out);
/// `n` integers within the bounds; the bound checks come first.
[[nodiscard]] Status draw_integer(ChaCha12& rng, size_t n, const Bounds& bounds,
                                  std::vector<double>& out);
/// `n` reals within the bounds; the bound checks come first.
[[nodiscard]] Status draw_real(ChaCha12& rng, size_t n, const Bounds& bounds,
                               std::vector<double>& out);

}  // namespace ov
