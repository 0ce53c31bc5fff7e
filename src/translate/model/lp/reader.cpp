// The LP reader's model assembly: variables in name order, then objective and constraints.
#include "translate/model/lp/reader.hpp"

#include <cmath>

#include "base/interrupt.hpp"
#include "base/number_text.hpp"
#include "translate/model/lp/expression_builder.hpp"
#include "translate/model/term_batch.hpp"

namespace ov {
namespace {

constexpr double kEpsilon = 0x1p-52;

[[gnu::cold, gnu::noinline]] Error binary_bound(std::string_view name, double value, bool lower) {
  return Error::translation(std::string("Invalid ") + (lower ? "lower" : "upper") +
                            " bound for binary variable '" + std::string(name) + "'. Is " +
                            number_text(value) + ", expected " + (lower ? "0" : "1"));
}

[[gnu::cold, gnu::noinline]] Error integer_bound(std::string_view name, double value) {
  return Error::translation("Invalid bound for variable '" + std::string(name) + "'. Is " +
                            number_text(value) + ", expected integer");
}

bool is_finite_side(const LazySide& side) { return side && side->is_finite(); }

bool is_fractional(const LazySide& side) {
  if (!is_finite_side(side)) return false;
  const double x = side->value();
  return std::fabs(x - std::trunc(x)) >= kEpsilon;
}

// The whole value of a side that is not fractional: the environment takes integer bounds only
// when they are whole, and what lies within 2^-52 of a whole value without being one has a
// magnitude below 2^-52, so it is 0 (a negative one too).
LazySide whole(const LazySide& side) {
  if (!is_finite_side(side) || side->value() == std::trunc(side->value())) return side;
  return Bound::finite(0.0);
}

// The bounds a real or integer variable takes: a side not given is 0 below, unbounded above.
LazyBounds real_bounds(const LpBound& b) {
  return LazyBounds{b.lower ? *b.lower : Bound::finite(0.0),
                    b.upper ? *b.upper : Bound::unbounded()};
}

// The type and bounds of one variable; its bounds entry is checked against its type.
Result<std::pair<Vtype, std::optional<LazyBounds>>> variable_kind(std::string_view name,
                                                                  uint8_t marks,
                                                                  const LpBound& bound) {
  if (marks & LpProblem::kBinary) {
    // Unbounded sides are ignored; the variable gets [0, 1] whatever the entry says.
    if (is_finite_side(bound.lower) && bound.lower->value() != 0.0)
      return fail(binary_bound(name, bound.lower->value(), true));
    if (is_finite_side(bound.upper) && bound.upper->value() != 1.0)
      return fail(binary_bound(name, bound.upper->value(), false));
    return std::pair{Vtype::Binary, std::optional<LazyBounds>()};
  }
  if (marks & LpProblem::kInteger) {
    if (is_fractional(bound.lower)) return fail(integer_bound(name, bound.lower->value()));
    if (is_fractional(bound.upper)) return fail(integer_bound(name, bound.upper->value()));
    const LpBound judged{whole(bound.lower), whole(bound.upper)};
    return std::pair{Vtype::Integer, std::optional<LazyBounds>(real_bounds(judged))};
  }
  return std::pair{Vtype::Real, std::optional<LazyBounds>(real_bounds(bound))};
}

}  // namespace

Result<Model> read_lp(std::string_view text, std::optional<std::string_view> missing_file) {
  LpProblem p = OV_TRY(parse_lp_sections(text, missing_file));
  InterruptPoll poll;
  EnvHandle env = Environment::create();
  const size_t count = p.names.size();
  std::vector<uint32_t> index(count);
  std::vector<Vtype> vtype(count);
  {
    // Nobody else holds the new environment: one lock serves every addition.
    auto guard = env.write();
    guard->reserve(count);
    const LpBound none;
    const std::vector<uint32_t> sorted = OV_TRY(p.names.sorted_ids());
    for (const uint32_t id : sorted) {
      OV_TRY(poll.step());
      const std::string_view name = p.names.name(id);
      const uint8_t marks = p.marks[id];
      const LpBound& bound = (marks & LpProblem::kBounded) ? p.bounds[id] : none;
      const auto [kind, bounds] = OV_TRY(variable_kind(name, marks, bound));
      index[id] = OV_TRY(guard->add_variable_unlocked(name, kind, bounds));
      vtype[id] = kind;
    }
  }
  const LpVariables variables{index, vtype};
  TermBatch scratch;
  Expression objective = OV_TRY(build_lp_expression(p.objective(), env, variables, scratch));
  ConstraintCollection constraints;
  constraints.data.reserve(p.constraints.size());
  for (const LpConstraintDef& def : p.constraints) {
    OV_TRY(poll.step(1 + def.lhs_end - def.lhs_begin));
    Expression lhs = OV_TRY(build_lp_expression(p.lhs(def), env, variables, scratch));
    std::optional<std::string> name;
    if (def.name) name.emplace(*def.name);
    Constraint constraint =
        OV_TRY(Constraint::create(std::move(lhs), def.comparator, def.rhs, name));
    OV_TRY(constraints.add(std::move(constraint), std::move(name)));
  }
  Model model = Model::create(std::move(p.name), p.sense, std::move(env));
  model.objective = std::move(objective);
  model.constraints = std::move(constraints);
  return model;
}

}  // namespace ov
