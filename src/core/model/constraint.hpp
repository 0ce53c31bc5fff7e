// A constraint: an expression compared with a number, under a name.
#pragma once

#include <optional>
#include <string>

#include "base/error.hpp"
#include "core/expression/expression.hpp"
#include "core/model/comparator.hpp"

namespace ov {

class DebugWriter;

struct Constraint {
  Expression lhs;
  double rhs = 0.0;
  Comparator comparator = Comparator::Eq;
  std::string name;
  // True while the name is one given automatically; a collection replaces such a name.
  bool auto_name = false;

  /// Checks a given name, moves the left side's offset o to the right side (rhs - o, leaving
  /// 0.0 on the left, also for an infinite or NaN o), and without a name takes "c{n}" from the
  /// process-wide counter of automatic names. Fails with `ConstraintNameInvalid`.
  [[nodiscard]] static Result<Constraint> create(Expression lhs, Comparator comparator, double rhs,
                                                 std::optional<std::string> name);

  /// A copy, stepping `poll` as the left side is copied; `Interrupted` when asked to stop.
  [[nodiscard]] Result<Constraint> clone(InterruptPoll& poll) const {
    return Constraint{OV_TRY(lhs.clone(poll)), rhs, comparator, name, auto_name};
  }

  /// `Constraint { lhs: .., rhs: .., comparator: .., name: "..", auto_name: .. }`.
  std::string fmt_debug(bool pretty = false) const;
  void fmt_debug(DebugWriter& writer) const;
};

}  // namespace ov
