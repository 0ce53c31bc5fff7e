// Solutions from sample dictionaries: one per sample, or one alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/solution/build_context.hpp"
#include "core/solution/sample_key.hpp"

namespace ov {

/// `from_dicts`. No dictionary: the context's empty solution, not merged or evaluated. Else the
/// variables of the working environment that the first dictionary names get columns, in the
/// environment's order (naming an inverted binary is `SampleUnexpectedVariable` naming its
/// counterpart); each dictionary must have the first one's size (`SampleIncorrectLength`
/// "expected {}, is {}") and name only those columns (`SampleUnexpectedVariable`); values go
/// through the checked append with the context's tolerance. Then refused as `ValueFault`: a
/// dictionary naming one variable twice (by name and by handle), and counts or energies whose
/// length is not the number of dictionaries. Counts default to ones. Finished by the context.
[[nodiscard]] BuildResult<Solution> solution_from_dicts(
    const BuildContext& context, std::span<const SampleDict> data,
    std::optional<std::vector<uint64_t>> counts, std::optional<std::vector<double>> energies);

/// `from_dict`: one sample by the same rules, its count (default 1) and optional raw energy.
[[nodiscard]] BuildResult<Solution> solution_from_dict(const BuildContext& context,
                                                       const SampleDict& data,
                                                       std::optional<uint64_t> count,
                                                       std::optional<double> energy);

}  // namespace ov
