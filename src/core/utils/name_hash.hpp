// The hash of a variable: SipHash-1-3 with zero keys over the name's bytes and 0xFF, the same in
// every process.
#pragma once

#include <cstdint>
#include <string_view>

namespace ov {

/// SipHash-1-3 (keys 0, 0) of `bytes`.
uint64_t siphash13(std::string_view bytes) noexcept;

/// The name's hash as the Python API gives it: the name's bytes then 0xFF, read as signed; -1
/// (the interpreter's error marker) becomes -2.
int64_t variable_name_hash(std::string_view name);

}  // namespace ov
