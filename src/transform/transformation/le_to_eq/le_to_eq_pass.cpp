// The le-to-eq-constraints transformation and its artifact.
#include "transform/transformation/le_to_eq/le_to_eq_pass.hpp"

#include <cmath>
#include <unordered_set>

#include "base/interrupt.hpp"
#include "base/number_text.hpp"
#include "core/model/tolerance.hpp"
#include "transform/analysis/min_value/min_value_analysis.hpp"
#include "transform/artifact.hpp"
#include "transform/transformation/equality_penalty/equality_penalty_pass.hpp"

namespace ov {
namespace {

TranspileError failed(std::string msg) {
  return TranspileError::external(
      PassError::transformation("le-to-eq-constraints", std::move(msg)));
}

bool whole(double v) { return std::isfinite(v) && std::trunc(v) == v; }

// Whether every value the expression can take is a whole number: whole coefficients and offset
// over variables that take whole values only.
bool takes_whole_values(const Expression& e, const Environment& env) {
  if (!whole(e.offset)) return false;
  const auto term = [&](uint32_t idx, double c) {
    if (c == 0.0) return true;
    const Variable* v = env.find(idx);
    return whole(c) && v != nullptr && v->vtype != Vtype::Real;
  };
  for (const OneVarTerm& t : e.linear.biases) {
    if (!term(t.idx, t.bias)) return false;
  }
  if (e.quadratic) {
    for (const TwoVarTerm& row : e.quadratic->adj) {
      for (const OneVarTerm& t : row.neighborhood) {
        if (!term(row.idx, t.bias) || !term(t.idx, t.bias)) return false;
      }
    }
  }
  if (e.higher_order) {
    std::vector<uint32_t> indices;
    for (const auto& [key, c] : e.higher_order->entries) {
      if (c == 0.0) continue;
      HigherOrderKey::parse_into(key, indices);
      for (const uint32_t idx : indices) {
        if (!term(idx, c)) return false;
      }
    }
  }
  return true;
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

}  // namespace

Result<Bytes> LeToEqConstraintsArtifact::encode() const {
  return seal_artifact(encode_message([&](auto& out) {
    for (const auto& name : slackvars) out.string_present(1, name);
  }));
}

Result<LeToEqConstraintsArtifact> LeToEqConstraintsArtifact::decode(ByteView data) {
  const Bytes message = OV_TRY(open_artifact(data));
  LeToEqConstraintsArtifact artifact;
  const DecodeStatus parsed = [&]() -> DecodeStatus {
    WireReader r(message);
    while (!r.done()) {
      WireKey k;
      OV_WIRE(r.key(k));
      if (k.field == 1) {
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
  const auto minima = OV_TRY(context.get<MinConstraintValues>(kMinValueForConstraintId));
  std::vector<std::string> slacks;
  InterruptPoll poll;
  for (auto it = model.constraints.data.begin(); it != model.constraints.data.end(); ++it) {
    const std::string& name = it->first;
    Constraint& c = it.value();
    OV_TRY_EXTERNAL(poll.step(1 + c.lhs.linear.biases.size()));
    if (c.comparator != Comparator::Le) continue;
    const auto minimum = minima->find(name);
    if (minimum == minima->end()) {
      return fail(failed("cache does not contain an entry for constraint '" + name + "'"));
    }
    if (!takes_whole_values(c.lhs, *model.environment.read())) {
      return fail(failed("constraint '" + name +
                         "' can take values that are not whole numbers, which an integer slack "
                         "variable cannot take"));
    }
    // The slack takes the whole left side, constant included (one left by binary-spin or
    // integer-to-binary): its smallest value is the linear terms' smallest plus the constant.
    Bound lower = minimum->second;
    if (lower.is_finite() && c.lhs.offset != 0.0)
      lower = Bound::finite(lower.value() + c.lhs.offset);
    const std::optional<double> upper = slack_upper_bound(lower, c.rhs);
    if (!upper) return fail(no_slack_range(name, lower, c.rhs));
    const VarRef slack = OV_TRY_EXTERNAL(
        Environment::add_variable_with_fallback(model.environment, "slack_" + name, Vtype::Integer,
                                                LazyBounds{lower, Bound::finite(*upper)}));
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
  // One pass over the columns instead of one shifting removal per slack.
  const std::unordered_set<std::string_view> slacks(artifact.slackvars.begin(),
                                                    artifact.slackvars.end());
  bool any = false;
  for (const auto& [name, column] : solution.samples) any |= slacks.contains(name);
  if (any) {
    SampleMap kept;
    kept.reserve(solution.samples.size());
    for (auto it = solution.samples.begin(); it != solution.samples.end(); ++it) {
      if (!slacks.contains(it->first)) kept.insert({it->first, std::move(it.value())});
    }
    solution.samples = std::move(kept);
  }
  solution.aggregate();
  return solution;
}

PassResult<ErasedArtifact> LeToEqConstraintsPass::run(Model& model,
                                                      const PassContext& context) const {
  LeToEqConstraintsArtifact artifact{OV_TRY(apply(model, context))};
  return ErasedArtifact{std::string(kEqualityPenaltyId), OV_TRY_EXTERNAL(artifact.encode())};
}

}  // namespace ov
