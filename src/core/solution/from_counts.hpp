// Solutions from bit-string counts of binary or spin variables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/solution/build_context.hpp"

namespace ov {

/// `from_counts`. The variable list is `var_order`, else the working environment's variables in
/// order; each name must be a variable there (`SampleUnexpectedVariable`), binary or spin
/// (`Translation` "solution contains reference to non-binary or non-spin variables."); columns
/// stand in ascending variable index. `bit_order` must be "LTR" or "RTL" (`Translation`). Entry
/// i's key must have one byte per name (`SampleIncorrectLength` "sample at index '{}' has an
/// unexpected length"); its characters, read forwards for LTR and backwards for RTL, give the
/// names' values in list order: '0' is 0 (binary) or +1 (spin), '1' is 1 or -1, anything else
/// `Translation` "unexpected char in bitstring.". Then refused as `ValueFault`: a name listed
/// twice, and energies of another length than the entries. Finished by the context.
[[nodiscard]] BuildResult<Solution> solution_from_counts(
    const BuildContext& context, const std::vector<std::pair<std::string, uint64_t>>& data,
    std::string_view bit_order, std::optional<std::vector<double>> energies,
    std::optional<std::vector<std::string>> var_order);

}  // namespace ov
