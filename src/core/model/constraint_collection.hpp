// Constraints under unique names, in the order they were added.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "core/model/constraint.hpp"
#include "core/utils/hole_map.hpp"

namespace ov {

class DebugWriter;

// A constraint is some 250 bytes: the entries lie in a deque, which grows without moving them.
using ConstraintMap = HoleMap<Constraint, std::deque<std::pair<std::string, Constraint>>>;
extern template class HoleMap<Constraint, std::deque<std::pair<std::string, Constraint>>>;

// A plain value; its holder (a model or a Python object) locks it. Removal keeps the order of
// the others and costs about the same wherever the entry stands (see `HoleMap`).
struct ConstraintCollection {
  ConstraintMap data;

  size_t size() const noexcept { return data.size(); }
  bool empty() const noexcept { return data.empty(); }

  /// Stores `constraint` under `name`, or else its own name; an automatic own name becomes the
  /// first free "c{n}" counting up from the number of stored constraints. Fails, leaving the
  /// collection unchanged, with `DuplicateConstraintName` when the name is taken, then with the
  /// name rules' `ConstraintNameInvalid`. Returns the name used.
  [[nodiscard]] Result<std::string> add(Constraint constraint,
                                        std::optional<std::string> name = std::nullopt);
  /// `add` for one of a run of additions with no removal between them, `next_auto` (0 before the
  /// first) carried from one to the next: the search for an automatic name goes on from the last
  /// one given, as the names passed over stay taken while the collection only grows. So a run
  /// costs a probe per constraint and per name passed over, where searching from the size each
  /// time costs the names stored above it (after removals, up to the whole collection) each time.
  [[nodiscard]] Result<std::string> add(Constraint constraint, std::optional<std::string> name,
                                        uint64_t& next_auto);

  /// Adds every constraint of `other` in order, each under `prefix` + its key (or the key),
  /// and returns the names used. At the first error it stops: the ones added before stay. An
  /// interrupt (`Interrupted`) stops it too and takes back what this call added.
  [[nodiscard]] Result<std::vector<std::string>> from_entries(
      ConstraintCollection other, std::optional<std::string_view> prefix = std::nullopt);

  /// Removes the named constraint; `NoConstraintForKey` with the name when absent.
  [[nodiscard]] Status remove(std::string_view name);

  /// `{"name": Constraint { .. }, ..}`; "{}" when empty.
  std::string fmt_debug(bool pretty = false) const;
  void fmt_debug(DebugWriter& writer) const;
};

}  // namespace ov
