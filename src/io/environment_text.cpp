// Texts of environments, variables and bounds.
#include "io/environment_text.hpp"

#include <optional>

#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "core/utils/polled_text.hpp"

namespace ov {

namespace {

// A finite side with the zero rule: -0.0 prints "0".
void append_side(std::string& out, double value) {
  // -0.0 compares equal to 0.0, so both signs of zero print "0".
  if (value == 0.0) {
    out.push_back('0');
  } else {
    append_number_text(out, value);
  }
}

void append_bound(std::string& out, const Bound& bound) {
  if (bound.is_unbounded()) {
    out += "Unbounded";
  } else {
    append_side(out, bound.value());
  }
}

void append_lazy_side(std::string& out, const LazySide& side) {
  // An absent side prints "None", distinct from "Unbounded"; finite values go straight to
  // append_number_text, without the zero rule of append_side.
  if (!side) {
    out += "None";
  } else if (side->is_unbounded()) {
    out += "Unbounded";
  } else {
    append_number_text(out, side->value());
  }
}

void append_lazy(std::string& out, std::string_view head, const LazyBounds& bounds) {
  out += head;
  out += "(lower=";
  append_lazy_side(out, bounds.lower);
  out += ", upper=";
  append_lazy_side(out, bounds.upper);
  out.push_back(')');
}

void require_display(const PyFmtOpts& opts) {
  if (!opts.is_display()) {
    panic("internal error: entered unreachable code: cannot format VarRef as Solution.");
  }
}

}  // namespace

// Writes "Environment <id>", then every variable name on one indented line, separated by ", "; an
// empty environment ends with the indent alone.
Status fmt_display(std::string& out, const Environment& env, const PyFmtOpts&) {
  out += "Environment ";
  out += uuid_decimal_text(env.id());
  out += "\n  ";
  // A text of millions of names that grew by itself would copy all of itself at once to grow.
  InterruptPoll poll;
  bool first = true;
  for (const auto& entry : env.variable_map()) {
    OV_TRY(poll.step());
    // Reserving the name and its ", " through reserve_text lets growth of a long text consult the
    // poll.
    OV_TRY(reserve_text(out, entry.second.name.size() + 2, poll));
    if (!first) out += ", ";
    first = false;
    out += entry.second.name;
  }
  return {};
}

void fmt_display(std::string& out, const VarRef& var, const PyFmtOpts& opts) {
  require_display(opts);
  // The variable is copied out under the read lock and the lock is released before any text is
  // written.
  std::optional<Variable> variable;
  {
    auto guard = var.env().read();
    if (const Variable* found = guard->find(var.idx())) variable = *found;
  }
  if (!variable) {
    out += "<deleted>";
    return;
  }
  out += variable->name;
  out += ": ";
  out += vtype_name(variable->vtype);
  // Only Integer and Real get bounds; each side that is not finite is left out, so lower 0 with
  // upper unbounded gives "name: <type>(lower=0)", and with neither side finite nothing follows
  // the type.
  if (variable->vtype != Vtype::Integer && variable->vtype != Vtype::Real) return;
  const Bound& lower = variable->bounds.lower;
  const Bound& upper = variable->bounds.upper;
  if (lower.is_finite() && upper.is_finite()) {
    out += "(lower=";
    append_side(out, lower.value());
    out += ", upper=";
    append_side(out, upper.value());
    out.push_back(')');
  } else if (lower.is_finite()) {
    out += "(lower=";
    append_side(out, lower.value());
    out.push_back(')');
  } else if (upper.is_finite()) {
    out += "(upper=";
    append_side(out, upper.value());
    out.push_back(')');
  }
}

void fmt_repr(std::string& out, const VarRef& var, const PyFmtOpts& opts) {
  require_display(opts);
  // Name and type under one read lock, so a concurrent removal cannot split them.
  std::optional<std::pair<std::string, Vtype>> found;
  {
    auto guard = var.env().read();
    if (const Variable* v = guard->find(var.idx())) found.emplace(v->name, v->vtype);
  }
  // Index and environment id are written whether or not the variable still exists, so a deleted
  // one is still identified.
  const std::string index = std::to_string(var.idx());
  const std::string env = uuid_decimal_text(Environment::id_of(var.env()));
  if (!found) {
    out += "DeletedVariable(id=" + index + ", env=" + env + ")";
    return;
  }
  out += "Variable(name=\"";
  out += found->first;
  out += "\", vtype=";
  out += vtype_name(found->second);
  out += ", id=" + index + ", env=" + env + ")";
}

void fmt_display(std::string& out, const Bounds& bounds) {
  out += "Bounds(lower=";
  append_bound(out, bounds.lower);
  out += ", upper=";
  append_bound(out, bounds.upper);
  out.push_back(')');
}

// Display and repr share append_lazy and differ only in the head word.
void fmt_display(std::string& out, const LazyBounds& bounds) { append_lazy(out, "Bounds", bounds); }

void fmt_repr(std::string& out, const LazyBounds& bounds) {
  append_lazy(out, "LazyBounds", bounds);
}

}  // namespace ov
