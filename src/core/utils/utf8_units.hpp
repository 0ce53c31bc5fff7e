// Well-formed UTF-8, and long texts measured and copied into arrays of fixed-width code units, a
// piece at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/error.hpp"
#include "base/interrupt.hpp"

namespace ov {

// What a valid UTF-8 text holds: its characters and its largest code point, every ASCII
// character counting as U+007F (which is all a choice of unit width needs).
struct Utf8Extent {
  size_t chars = 0;
  char32_t max = 0;
};

/// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::span<const uint8_t> text) noexcept;

/// The extent of `text`, none when it is not well-formed UTF-8 (overlong forms, surrogates,
/// code points past U+10FFFF, truncated sequences); `poll` is stepped for every piece of 64 KiB
/// (a text of hundreds of megabytes takes a while), `Interrupted` when it asks to stop.
[[nodiscard]] Result<std::optional<Utf8Extent>> measure_utf8(std::string_view text,
                                                             InterruptPoll& poll);

/// Writes the code points of `text`, which `measure_utf8` found well-formed, to `out`, one unit
/// each (room for its `chars`; every code point fits the unit, as its `max` tells), stepping
/// `poll` as `measure_utf8` does.
[[nodiscard]] Status copy_utf8(std::string_view text, uint8_t* out, InterruptPoll& poll);
[[nodiscard]] Status copy_utf8(std::string_view text, uint16_t* out, InterruptPoll& poll);
[[nodiscard]] Status copy_utf8(std::string_view text, uint32_t* out, InterruptPoll& poll);

}  // namespace ov
