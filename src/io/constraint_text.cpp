// Texts of constraints and constraint collections.
#include "io/constraint_text.hpp"

#include "base/interrupt.hpp"
#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "io/expression_text.hpp"
#include "io/whole_text.hpp"

namespace ov {

namespace {

// Left side through the expression formatter, then the comparator symbol and right side,
// space-separated.
Status append_constraint(std::string& out, const Constraint& constraint) {
  OV_TRY(fmt_display(out, constraint.lhs));
  out.push_back(' ');
  out += comparator_symbol(constraint.comparator);
  out.push_back(' ');
  // -0.0 compares equal to 0.0 as well, so both print "0".
  if (constraint.rhs == 0.0) {
    out.push_back('0');
  } else {
    append_number_text(out, constraint.rhs);
  }
  return {};
}

Status append_collection(std::string& out, const ConstraintCollection& collection) {
  // One entry prints "{name: constraint}" on a single line; an empty collection prints "{}", as no
  // newline is added and the loop never runs.
  const bool one_line = collection.size() == 1;
  out.push_back('{');
  if (collection.size() > 1) out.push_back('\n');
  bool first = true;
  // Each constraint's text polls on its own too, but a million small ones only ask here; one
  // weighs a few term texts.
  InterruptPoll poll;
  for (const auto& [name, constraint] : collection.data) {
    OV_TRY(poll.step(4));
    if (!one_line) {
      if (!first) out.push_back('\n');
      out += "  ";
    }
    first = false;
    out += name;
    out += ": ";
    OV_TRY(append_constraint(out, constraint));
    // Every entry of a multi-line collection ends with a comma, the last one included.
    if (!one_line) out.push_back(',');
  }
  if (collection.size() > 1) out.push_back('\n');
  out.push_back('}');
  return {};
}

}  // namespace

Status fmt_display(std::string& out, const Constraint& constraint, const PyFmtOpts& opts) {
  if (!opts.is_display()) {
    // Reaching here with non-display options is an internal error and panics instead of returning
    // a Status.
    panic("internal error: entered unreachable code: cannot format Constraint for PySol opts");
  }
  return append_constraint(out, constraint);
}

Status fmt_display(std::string& out, const ConstraintCollection& collection,
                   const PyFmtOpts& opts) {
  if (!opts.is_display()) {
    panic(
        "internal error: entered unreachable code: cannot format ConstraintCollection for PySol "
        "opts");
  }
  // Per this function's contract, append_whole keeps `out` as it was when a constraint fails or
  // the poll asks to stop partway.
  return append_whole(out, [&](std::string& text) { return append_collection(text, collection); });
}

}  // namespace ov
