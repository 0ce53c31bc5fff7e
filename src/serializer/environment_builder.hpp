// Collects decoded variables, refuses repeated indices and names, and builds the environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "base/panic.hpp"
#include "core/environment/environment.hpp"

namespace ov {

// While the variables arrive by ascending index with distinct names (what writers produce for
// an environment of one type), they go straight into the environment; otherwise they are
// collected, ordered and checked at the end.
class EnvironmentBuilder {
 public:
  /// `expected` only sizes the working lists; callers pass a count bounded by the input. Every
  /// step of the building steps `poll`: millions of variables take a second.
  EnvironmentBuilder(size_t expected, InterruptPoll& poll);

  /// `Interrupted` when the interrupt hook asks to stop.
  [[nodiscard]] Status add(uint32_t idx, Variable variable) {
    OV_TRY(poll_.step());
    // A refused insert (the name is taken) leaves `variable` as it was.
    if (direct_ && (env_.size() == 0 || idx > last_) &&
        env_.insert_variable(idx, std::move(variable))) {
      last_ = idx;
      return {};
    }
    return add_collected(idx, std::move(variable));
  }

  /// The environment with a fresh identifier, variables by ascending index. Fails with
  /// `Decoding` on a repeated index or name, or an index of 2^32 - 1 (no next index). The next
  /// index is the stored one when it lies above every index, else one above the largest.
  /// `Interrupted` when the interrupt hook asks to stop.
  [[nodiscard]] Result<Environment> finish(std::optional<uint32_t> stored_next) &&;

 private:
  [[nodiscard]] Status add_collected(uint32_t idx, Variable variable);

  InterruptPoll& poll_;
  Environment env_;
  bool direct_ = true;
  uint32_t last_ = 0;
  std::vector<std::pair<uint32_t, Variable>> variables_;  // once no longer direct
};

struct SerEnvironment;

inline constexpr Bounds kBinaryBounds{Bound::finite(0.0), Bound::finite(1.0)};

/// Adds the message's spin, integer and real variables, which both format versions store alike.
[[nodiscard]] Status add_spin_integer_real(EnvironmentBuilder& builder, const SerEnvironment& m);

/// Element `i` of a list that the message's length rules require to be there; panics otherwise.
template <class List>
const auto& required_entry(const List& list, size_t i, const char* what) {
  if (i >= list.size()) [[unlikely]]
    panic(std::string("index out of bounds: ") + what + " has " + std::to_string(list.size()) +
          " entries, entry " + std::to_string(i) + " is needed");
  return list[i];
}

/// The bool of `std::vector<bool>` (a proxy type above).
bool required_flag(const std::vector<bool>& list, size_t i, const char* what);

/// Bounds of an Integer or Real variable from its has-flags and value lists; the value cursors
/// advance per set flag. Panics on lists too short or a non-integral Integer bound.
Bounds decoded_bounds(Vtype vtype, size_t i, const std::vector<bool>& has_lower,
                      const std::vector<bool>& has_upper, const std::vector<double>& lower,
                      const std::vector<double>& upper, size_t& lower_at, size_t& upper_at);

}  // namespace ov
