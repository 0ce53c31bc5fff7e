// The LP reader's model assembly: variables in name order, then objective and constraints.
#include "translate/model/lp/reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/interrupt.hpp"
#include "base/number_text.hpp"
#include "translate/model/lp/expression_builder.hpp"
#include "translate/model/term_batch.hpp"
#include "translate/model/text_quote.hpp"

namespace ov {
namespace {

constexpr double kEpsilon = 0x1p-52;

// `at` places the value refused, or is empty.
[[gnu::cold, gnu::noinline]] Error binary_bound(std::string_view name, double value, bool lower,
                                                const TextPlace& at) {
  return Error::translation(at.ended(std::string("Invalid ") + (lower ? "lower" : "upper") +
                                     " bound for binary variable '" + quoted(name) + "'. Is " +
                                     number_text(value) + ", expected " + (lower ? "0" : "1") +
                                     at.where));
}

[[gnu::cold, gnu::noinline]] Error integer_bound(std::string_view name, double value,
                                                 const TextPlace& at) {
  return Error::translation(at.ended("Invalid bound for variable '" + quoted(name) + "'. Is " +
                                     number_text(value) + ", expected integer" + at.where));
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

// The place of a side a refusal names: where the text set it, else the variable's name; the
// name's code when its quote shows one, as every quoted code is placed.
TextPlace side_place(const LpProblem& p, std::string_view name, const char* at) {
  return p.placed(quoted_place({name}, at != nullptr ? at : name.data()));
}

// A name error of the core about `name`, a name of the text: the name quoted, placed at the
// character the error names.
[[gnu::cold, gnu::noinline]] Error name_error(const LpProblem& p, Error error,
                                              std::string_view name) {
  const TextPlace at = p.placed(name_error_place(error, name));
  return with_quoted_name(std::move(error), at);
}

// The type and bounds of one variable; its bounds entry is checked against its type.
Result<std::pair<Vtype, std::optional<LazyBounds>>> variable_kind(const LpProblem& p,
                                                                  std::string_view name,
                                                                  uint8_t marks,
                                                                  const LpBound& bound) {
  if (marks & LpProblem::kBinary) {
    // Unbounded sides are ignored; the variable gets [0, 1] whatever the entry says.
    if (is_finite_side(bound.lower) && bound.lower->value() != 0.0)
      return fail(
          binary_bound(name, bound.lower->value(), true, side_place(p, name, bound.lower_at)));
    if (is_finite_side(bound.upper) && bound.upper->value() != 1.0)
      return fail(
          binary_bound(name, bound.upper->value(), false, side_place(p, name, bound.upper_at)));
    return std::pair{Vtype::Binary, std::optional<LazyBounds>()};
  }
  if (marks & LpProblem::kInteger) {
    if (is_fractional(bound.lower))
      return fail(integer_bound(name, bound.lower->value(), side_place(p, name, bound.lower_at)));
    if (is_fractional(bound.upper))
      return fail(integer_bound(name, bound.upper->value(), side_place(p, name, bound.upper_at)));
    const LpBound judged{whole(bound.lower), whole(bound.upper)};
    return std::pair{Vtype::Integer, std::optional<LazyBounds>(real_bounds(judged))};
  }
  return std::pair{Vtype::Real, std::optional<LazyBounds>(real_bounds(bound))};
}

// The numbers n of the names "c{n}" the text gives its constraints, ascending: automatic names
// skip them, so that a constraint the text names so later keeps its name.
std::vector<uint64_t> given_automatic_numbers(const LpProblem& p) {
  std::vector<uint64_t> numbers;
  for (const LpConstraintDef& def : p.constraints) {
    if (!def.name || def.name->size() < 2 || def.name->front() != 'c') continue;
    const std::string_view digits = def.name->substr(1);
    // Only the decimal form an automatic name takes: "c07" is no "c7".
    if (digits.size() > 1 && digits.front() == '0') continue;
    uint64_t n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (error == std::errc() && end == digits.data() + digits.size()) numbers.push_back(n);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Automatic constraint names: the first "c{n}" from the number of stored constraints that no
// stored constraint has and the text gives no constraint. A name passed over stays taken (the
// collection only grows), so the search goes on from the last name given: every constraint
// costs a step and every name passed over one, however the names are spread.
class AutomaticNames {
 public:
  explicit AutomaticNames(std::vector<uint64_t> given) : given_(std::move(given)) {}

  std::string next(const ConstraintCollection& constraints) {
    next_ = std::max<uint64_t>(next_, constraints.size());
    while (true) {
      std::string name = "c" + std::to_string(next_++);
      if (!constraints.data.contains(name) &&
          !std::binary_search(given_.begin(), given_.end(), next_ - 1))
        return name;
    }
  }

 private:
  std::vector<uint64_t> given_;
  uint64_t next_ = 0;
};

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
      const auto [kind, bounds] = OV_TRY(variable_kind(p, name, marks, bound));
      Result<uint32_t> added = guard->add_variable_unlocked(name, kind, bounds);
      if (!added) return fail(name_error(p, std::move(added).error(), name));
      index[id] = *added;
      vtype[id] = kind;
    }
  }
  const LpVariables variables{index, vtype};
  TermBatch scratch;
  Expression objective = OV_TRY(build_lp_expression(p.objective(), env, variables, scratch));
  ConstraintCollection constraints;
  constraints.data.reserve(p.constraints.size());
  AutomaticNames automatic(given_automatic_numbers(p));
  // A name error quotes the name as the text gives it, with its place.
  const auto named = [&](Error error, const LpConstraintDef& def) {
    return def.name ? name_error(p, std::move(error), *def.name) : std::move(error);
  };
  for (const LpConstraintDef& def : p.constraints) {
    OV_TRY(poll.step(1 + def.lhs_end - def.lhs_begin));
    Expression lhs = OV_TRY(build_lp_expression(p.lhs(def), env, variables, scratch));
    std::optional<std::string> name;
    if (def.name) name.emplace(*def.name);
    Result<Constraint> constraint =
        Constraint::create(std::move(lhs), def.comparator, def.rhs, name);
    if (!constraint) return fail(named(std::move(constraint).error(), def));
    if (!name) name = automatic.next(constraints);
    if (Result<std::string> added = constraints.add(std::move(*constraint), std::move(name));
        !added)
      return fail(named(std::move(added).error(), def));
  }
  Model model = Model::create(std::move(p.name), p.sense, std::move(env));
  model.objective = std::move(objective);
  model.constraints = std::move(constraints);
  return model;
}

}  // namespace ov
