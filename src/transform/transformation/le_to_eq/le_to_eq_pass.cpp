// The le-to-eq-constraints transformation and its artifact.
#include "transform/transformation/le_to_eq/le_to_eq_pass.hpp"

#include <cmath>
#include <variant>

#include "base/interrupt.hpp"
#include "base/number_text.hpp"
#include "core/model/tolerance.hpp"
#include "transform/analysis/lhs_range.hpp"
#include "transform/analysis/min_value/min_value_analysis.hpp"
#include "transform/artifact.hpp"
#include "transform/transformation/equality_penalty/equality_penalty_pass.hpp"

namespace ov {
namespace {

TranspileError failed(std::string msg) {
  return TranspileError::external(
      PassError::transformation(std::string(kLeToEqConstraintsName), std::move(msg)));
}

bool whole(double v) { return std::isfinite(v) && std::trunc(v) == v; }

// The smallest value of a linear left side over the bounds its variables have now (its linear
// terms' smallest plus its constant), or none when `accepts(term, record)` refuses a term. The
// terms are summed as the min-value analysis sums them: where its result is current, this is
// that result plus the constant, to the bit. `find` gives a variable's record, or null.
template <class Find, class Accepts>
std::optional<Bound> smallest_value(const Expression& lhs, const Find& find,
                                    const Accepts& accepts) {
  double sum = 0.0;
  bool unbounded = false;
  for (const OneVarTerm& t : lhs.linear.biases) {
    if (t.bias == 0.0) continue;
    const Variable* v = find(t.idx);
    if (!accepts(t, v)) return std::nullopt;
    const Bound& bound = t.bias > 0.0 ? v->bounds.lower : v->bounds.upper;
    unbounded |= bound.is_unbounded();
    if (!unbounded) sum += t.bias * bound.value();
  }
  if (unbounded) return Bound::unbounded();
  return Bound::finite(lhs.offset != 0.0 ? sum + lhs.offset : sum);
}

// `smallest_value`, or none when a term or the constant is not whole or a variable is Real, or
// not found: `judged` then decides. Nearly every left side passes here.
template <class Find>
std::optional<Bound> whole_smallest_value(const Expression& lhs, const Find& find) {
  if (!whole(lhs.offset)) return std::nullopt;
  return smallest_value(lhs, find, [](const OneVarTerm& t, const Variable* v) {
    return whole(t.bias) && v != nullptr && v->vtype != Vtype::Real;
  });
}

// `whole_smallest_value` with the lookup chosen once: inline where the table's index view finds
// every variable (across an out-of-line call the sum would live in memory, and its chain of
// additions would set the pace), the environment's search elsewhere.
std::optional<Bound> whole_smallest_value(const Expression& lhs, const Environment& env) {
  const VariableTable::DenseView records(env.variable_map());
  if (records.complete()) {
    return whole_smallest_value(lhs, [&](uint32_t idx) { return records.find(idx); });
  }
  return whole_smallest_value(lhs, [&](uint32_t idx) { return env.find(idx); });
}

// What makes a left side take values that are not whole, which no integer slack can equal.
struct NotWhole {
  enum class Kind : uint8_t {
    RealVariable,     // `idx`
    Coefficient,      // `value` on `idx`
    Constant,         // `value`, the left side's own
    SpinCoefficient,  // `value` on the spin `idx`, whose binary takes `binary` = 2 `value`
    SpinConstant,     // `value` on the spin `idx`, leaving the constant `binary` over binaries
  };
  Kind kind;
  uint32_t idx = 0;
  double value = 0.0;
  double binary = 0.0;
};

// The smallest value of a linear left side that `whole_smallest_value` did not pass, or what makes
// it take a value that is not whole. Over binary and spin variables only the judgement is exact:
// with each spin s written 2 b - 1, the left side is a linear form over binaries, which takes
// only whole values exactly when each of its coefficients and its constant are whole ("0.5 s +
// 0.5 t" is b_s + b_t - 1). Any other left side is held to whole coefficients and constant and no
// Real variable.
[[gnu::noinline, gnu::cold]] Result<std::variant<Bound, NotWhole>> judged(const Expression& lhs,
                                                                          const Environment& env) {
  using Kind = NotWhole::Kind;
  bool over_binaries = true;
  for (const OneVarTerm& t : lhs.linear.biases) {
    if (t.bias == 0.0) continue;
    const Variable* v = OV_TRY(env.variable(t.idx));
    over_binaries &= v->vtype == Vtype::Binary || v->vtype == Vtype::Spin;
  }
  if (!over_binaries && !whole(lhs.offset)) return NotWhole{Kind::Constant, 0, lhs.offset};
  // The binary form's constant is the left side's less the spins' coefficients, each whole or
  // half an odd number: it is whole when the left side's is less a half for each such spin.
  double spins = 0.0;
  bool odd_spins = false;
  std::optional<NotWhole> first_odd_spin;
  for (const OneVarTerm& t : lhs.linear.biases) {
    if (t.bias == 0.0) continue;
    const Variable* v = env.find(t.idx);
    if (!over_binaries && v->vtype == Vtype::Real) return NotWhole{Kind::RealVariable, t.idx};
    if (over_binaries && v->vtype == Vtype::Spin) {
      if (!whole(2.0 * t.bias)) return NotWhole{Kind::SpinCoefficient, t.idx, t.bias, 2.0 * t.bias};
      spins += t.bias;
      if (whole(t.bias)) continue;
      odd_spins = !odd_spins;
      if (!first_odd_spin) first_odd_spin = NotWhole{Kind::SpinConstant, t.idx, t.bias};
    } else if (!whole(t.bias)) {
      return NotWhole{Kind::Coefficient, t.idx, t.bias};
    }
  }
  if (over_binaries && !whole(odd_spins ? lhs.offset - 0.5 : lhs.offset)) {
    if (!odd_spins) return NotWhole{Kind::Constant, 0, lhs.offset};
    first_odd_spin->binary = lhs.offset - spins;
    return *first_odd_spin;
  }
  // Every variable was found above.
  return *smallest_value(
      lhs, [&](uint32_t idx) { return env.find(idx); },
      [](const OneVarTerm&, const Variable*) { return true; });
}

// The refusal of a left side that takes values that are not whole, saying what was found.
[[gnu::noinline, gnu::cold]] TranspileError not_whole(const std::string& name,
                                                      const NotWhole& found,
                                                      const Environment& env) {
  using Kind = NotWhole::Kind;
  const auto number = [](double value) {
    std::string text;
    append_number_text(text, value);
    return text;
  };
  const std::string variable = found.kind == Kind::Constant ? "" : env.find(found.idx)->name;
  std::string msg = "constraint '" + name + "' ";
  switch (found.kind) {
    case Kind::RealVariable:
      msg += "holds the real variable '" + variable + "'";
      break;
    case Kind::Coefficient:
      msg += "has the coefficient " + number(found.value) + " on '" + variable +
             "', which is not a whole number";
      break;
    case Kind::Constant:
      msg += "has the constant " + number(found.value) +
             " on its left side, which is not a whole number";
      break;
    case Kind::SpinCoefficient:
      msg += "has the coefficient " + number(found.value) + " on the spin variable '" + variable +
             "', which is 2 b - 1 over a binary b: b's coefficient " + number(found.binary) +
             " is not a whole number";
      break;
    case Kind::SpinConstant:
      msg += "has the coefficient " + number(found.value) + " on the spin variable '" + variable +
             "', which is 2 b - 1 over a binary b: its left side's constant over binaries, " +
             number(found.binary) + ", is not a whole number";
      break;
  }
  msg += ", and an integer slack variable takes whole values only";
  return failed(std::move(msg));
}

// The slack's upper bound for a left side of whole values whose smallest value is `lower`: the
// largest whole value that meets `rhs` under the tolerance rule of evaluation (default
// tolerance), so that every value an evaluation finds satisfied stays reachable. That is `rhs`
// when whole, the whole number it lies within the tolerance of (as a whole column value would),
// or `lower` when that lies above `rhs` within the tolerance. None when the range is empty under
// the rule, or when `rhs` is no whole number. Out of line: inlined into `apply`, it made the
// walk of the left sides' terms a fifth slower (GCC 12, le_to_eq benchmark).
[[gnu::noinline]] std::optional<double> slack_upper_bound(const Bound& lower, double rhs) {
  if (lower.is_finite() && lower.value() > rhs) {
    if (!le_with_tolerance(kDefaultTolerance, lower.value(), rhs)) return std::nullopt;
    return lower.value();
  }
  if (whole(rhs)) return rhs;
  const double r = std::round(rhs);
  if (!std::isfinite(rhs) ||
      std::fabs(rhs - r) > kDefaultTolerance + std::fmax(std::fabs(rhs), 1.0) * kUlpAtOne) {
    return std::nullopt;
  }
  return r + 0.0;  // not -0
}

// Why `slack_upper_bound` found no upper bound.
[[gnu::noinline, gnu::cold]] TranspileError no_slack_range(const std::string& name,
                                                           const Bound& lower, double rhs) {
  std::string msg = "constraint '" + name + "' ";
  if (lower.is_finite() && lower.value() > rhs) {
    msg += "is infeasible: its slack variable's range [";
    append_number_text(msg, lower.value());
    msg += ", ";
    append_number_text(msg, rhs);
    msg += "] is empty";
  } else {
    msg += "has the right side ";
    append_number_text(msg, rhs);
    msg += ", which is not a whole number: the upper bound of its integer slack variable must be ";
    msg += "whole";
  }
  return failed(std::move(msg));
}

// A smallest value summed past the largest double (or to a NaN, from infinities of both signs),
// which no bound can hold.
[[gnu::noinline, gnu::cold]] TranspileError overflowing_lower(const std::string& name) {
  return failed("constraint '" + name +
                "': the smallest value of its left side overflows the range of 64-bit "
                "floating-point numbers, so its slack variable has no lower bound");
}

// "slack_{constraint}", with each character that variable names refuse (a space, '-', a bracket,
// a letter outside ASCII) replaced by '_': "R-1" gives slack_R_1. A name that meets the rules
// stays as it is, so the slacks of models that ran before keep their names; mapping back reads
// the names the slacks took from the artifact.
std::string slack_name(std::string_view constraint) {
  std::string name = "slack_";
  name += constraint;
  return replace_refused_name_characters(std::move(name));
}

// Why the slack of a constraint could not be added: its name and the fallback both taken, or
// the environment's refusal (of a bound an integer cannot have, say).
[[gnu::noinline, gnu::cold]] TranspileError slack_refused(const std::string& constraint,
                                                          const std::string& slack,
                                                          const Error& error) {
  if (error.kind() == ErrorKind::VariableExists) {
    return failed("le-to-eq-constraints cannot add a slack variable for constraint '" + constraint +
                  "': the names '" + slack + "' and '" + error.text() + "' are taken");
  }
  return failed("le-to-eq-constraints cannot add the slack variable '" + slack +
                "' for constraint '" + constraint + "': " + error.display());
}

}  // namespace

Result<Bytes> LeToEqConstraintsArtifact::encode() const {
  // A slack per constraint of a large model: written with a poll.
  InterruptPoll poll;
  return seal_artifact(OV_TRY(encode_message(
      [&](auto& out) {
        for (const auto& name : slackvars) {
          out.step();
          out.string_present(1, name);
        }
      },
      poll)));
}

Result<LeToEqConstraintsArtifact> LeToEqConstraintsArtifact::decode(ByteView data) {
  const BlobPayload opened = OV_TRY(open_artifact(data));
  const ByteView message = opened.data;
  LeToEqConstraintsArtifact artifact;
  // A large model's artifact holds a slack per constraint: read with a poll.
  InterruptPoll poll;
  const DecodeStatus parsed = [&]() -> DecodeStatus {
    WireReader r(message, kRecursionLimit, &poll);
    while (!r.done()) {
      WireKey k;
      OV_WIRE(r.key(k));
      if (k.field == 1) {
        OV_WIRE(r.reserve_more(artifact.slackvars));
        OV_WIRE_FIELD(r.string(k, artifact.slackvars.emplace_back()),
                      "SerLeToEqConstraintsArtifact", "slackvars");
      } else {
        OV_WIRE(r.skip(k));
      }
    }
    return {};
  }();
  if (!parsed) return fail(parsed.error().to_error());
  return artifact;
}

PassResult<std::vector<std::string>> LeToEqConstraintsPass::apply(Model& model,
                                                                  const PassContext& context) {
  const auto minima =
      OV_TRY(context.get<MinConstraintValues>(kMinValueForConstraintId, kLeToEqConstraintsName));
  std::vector<std::string> slacks;
  InterruptPoll poll;
  {
    // Room for every slack at once, between polls: growing the name index of a large
    // environment on the way would rehash it whole, with no poll.
    size_t rows = 0;
    for (const auto& [name, c] : model.constraints.data) {
      OV_TRY_EXTERNAL(poll.step());
      rows += c.comparator == Comparator::Le ? 1 : 0;
    }
    auto env = model.environment.write();
    OV_TRY_EXTERNAL(env->reserve(env->size() + rows, poll));
  }
  size_t position = 0;
  for (auto it = model.constraints.data.begin(); it != model.constraints.data.end();
       ++it, ++position) {
    const std::string& name = it->first;
    Constraint& c = it.value();
    OV_TRY_EXTERNAL(poll.step(1 + c.lhs.linear.biases.size()));
    if (c.comparator != Comparator::Le) continue;
    // The analysis lists the constraints in collection order: its entry is mostly found where
    // the constraint stands, without a probe of its index among millions.
    const bool listed = (position < minima->size() && minima->nth(position)->first == name) ||
                        minima->contains(name);
    if (!listed) {
      return fail(failed("cache does not contain an entry for constraint '" + name + "'"));
    }
    if (auto refusal = nonlinear_refusal(name, c.lhs)) return fail(failed(std::move(*refusal)));
    // The slack takes the whole left side, constant included (one left by binary-spin or
    // integer-to-binary), so its lower bound is the left side's smallest value as it is now,
    // not the analysis's: a pass run after the analysis (ge-to-le, binary-spin,
    // integer-to-binary, one defined in Python) may have lowered it, and a bound above it would
    // cut feasible points away. Where the analysis's result is current the two agree.
    std::optional<Bound> lower = whole_smallest_value(c.lhs, *model.environment.read());
    if (!lower) {
      const auto env = model.environment.read();
      const std::variant<Bound, NotWhole> found = OV_TRY_EXTERNAL(judged(c.lhs, *env));
      if (const NotWhole* fault = std::get_if<NotWhole>(&found))
        return fail(not_whole(name, *fault, *env));
      lower = std::get<Bound>(found);
    }
    if (lower->is_finite() && !std::isfinite(lower->value())) return fail(overflowing_lower(name));
    const std::optional<double> upper = slack_upper_bound(*lower, c.rhs);
    if (!upper) return fail(no_slack_range(name, *lower, c.rhs));
    const std::string wanted = slack_name(name);
    auto added = Environment::add_variable_with_fallback(model.environment, wanted, Vtype::Integer,
                                                         LazyBounds{*lower, Bound::finite(*upper)});
    if (!added) return fail(slack_refused(name, wanted, added.error()));
    const VarRef& slack = *added;
    OV_TRY_EXTERNAL(check_same_environment(c.lhs.environment, slack.env()));
    OV_TRY_EXTERNAL(slack.check_exists());
    c.lhs.linear.add_term(slack.idx(), -1.0);
    c.rhs = 0.0;
    c.comparator = Comparator::Eq;
    slacks.push_back(OV_TRY_EXTERNAL(slack.name()));
  }
  return slacks;
}

PassResult<Solution> LeToEqConstraintsPass::backward(const LeToEqConstraintsArtifact& artifact,
                                                     Solution solution) {
  // One removal per slack, each freeing its column as it goes without shifting the columns after
  // it; the poll is stepped throughout, as a record of a large model maps millions of columns.
  InterruptPoll poll;
  bool removed = false;
  for (const std::string& slack : artifact.slackvars) {
    OV_TRY_EXTERNAL(poll.step());
    removed |= solution.samples.take(slack).has_value();
  }
  if (removed) solution.samples.shrink_to_fit();
  OV_TRY_EXTERNAL(solution.aggregate(poll));
  return solution;
}

PassResult<ErasedArtifact> LeToEqConstraintsPass::run(Model& model,
                                                      const PassContext& context) const {
  LeToEqConstraintsArtifact artifact{OV_TRY(apply(model, context))};
  Bytes data = OV_TRY_EXTERNAL(artifact.encode());
  return ErasedArtifact{std::string(kEqualityPenaltyId), std::move(data)};
}

}  // namespace ov
