// Short ids by the Sqids algorithm: default alphabet, minimum length 0, default blocklist.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ov {

/// Encodes the numbers ("bM" for {0}, "Uk" for {1}); empty input gives "".
[[nodiscard]] std::string sqids_encode(std::span<const uint64_t> numbers);

[[nodiscard]] inline std::string sqids_encode(uint64_t number) {
  return sqids_encode(std::span(&number, 1));
}

}  // namespace ov
