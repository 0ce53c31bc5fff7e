// Texts of environments, variables and bounds.
#pragma once

#include <string>

#include "base/interrupt.hpp"
#include "core/environment/bound.hpp"
#include "core/environment/environment.hpp"
#include "core/environment/var_ref.hpp"
#include "io/fmt_opts.hpp"

namespace ov {

/// "Environment {id}\n  {names joined by ", "}". The caller holds the environment's lock.
/// `Interrupted` when the interrupt hook asks to stop (the text then half made).
[[nodiscard]] Status fmt_display(std::string& out, const Environment& env, const PyFmtOpts& opts);

/// "x: Binary", "n: Integer(lower=0)", "<deleted>" for a removed variable. Panics for `PySol`.
void fmt_display(std::string& out, const VarRef& var, const PyFmtOpts& opts);
/// 'Variable(name="x", vtype=Binary, id=0, env=...)' or "DeletedVariable(id=0, env=...)".
/// Panics for `PySol`.
void fmt_repr(std::string& out, const VarRef& var, const PyFmtOpts& opts);

/// "Bounds(lower=0, upper=Unbounded)".
void fmt_display(std::string& out, const Bounds& bounds);
/// The sides as given: "Bounds(lower=None, upper=5)".
void fmt_display(std::string& out, const LazyBounds& bounds);
/// "LazyBounds(lower=None, upper=5)".
void fmt_repr(std::string& out, const LazyBounds& bounds);

}  // namespace ov
