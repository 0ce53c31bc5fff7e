// The MPS reader's completion and model assembly: variables in name order, objective, rows.
#include "translate/model/mps/reader.hpp"

#include <cmath>

#include "base/interrupt.hpp"
#include "base/number_text.hpp"
#include "translate/model/term_batch.hpp"
#include "translate/model/text_quote.hpp"
#include "translate/model/text_scan.hpp"

namespace ov {
namespace {

constexpr double kEpsilon = 0x1p-52;
constexpr uint32_t kNone = UINT32_MAX;

[[gnu::cold, gnu::noinline]] Error no_objective_row() {
  return Error::translation("No objective row found in MPS file");
}
// `at` is the place of what the refusal concerns, or empty; `alike` what it notes besides.
[[gnu::cold, gnu::noinline]] Error undeclared_row(std::string_view column, std::string_view row,
                                                  const TextPlace& at, std::string_view alike) {
  return Error::translation(at.ended("Coefficient of column '" + quoted(column) +
                                     "' for undeclared row '" + quoted(row) + "'" + at.where +
                                     std::string(alike)));
}
[[gnu::cold, gnu::noinline]] Error binary_bound(std::string_view name, double value, bool lower,
                                                const TextPlace& at) {
  return Error::translation(at.ended(std::string("Invalid ") + (lower ? "lower" : "upper") +
                                     " bound for binary variable '" + quoted(name) + "'. Is " +
                                     number_text(value) + ", expected " + (lower ? "0" : "1") +
                                     at.where));
}
[[gnu::cold, gnu::noinline]] Error integer_bound(std::string_view name, double value,
                                                 const TextPlace& at) {
  return Error::translation(at.ended("Invalid bound for integer variable '" + quoted(name) +
                                     "'. Is " + number_text(value) + ", expected integer" +
                                     at.where));
}

bool fractional(const Bound& b) {
  return b.is_finite() && std::fabs(b.value() - std::trunc(b.value())) >= kEpsilon;
}

// The whole value of a side that is not fractional: the environment takes integer bounds only
// when they are whole, and what lies within 2^-52 of a whole value without being one has a
// magnitude below 2^-52, so it is 0 (a negative one too).
Bound whole(const Bound& b) {
  if (!b.is_finite() || b.value() == std::trunc(b.value())) return b;
  return Bound::finite(0.0);
}

// The place of a side a refusal names: where the text set it, else the column's name; the
// name's code when its quote shows one, as every quoted code is placed.
TextPlace side_place(std::string_view text, std::string_view name, const char* at) {
  return placed_at(text, quoted_place({name}, at != nullptr ? at : name.data()));
}

// A name error of the core about `name`, a name of `text`: the name quoted, placed at the
// character the error names.
[[gnu::cold, gnu::noinline]] Error name_error(std::string_view text, Error error,
                                              std::string_view name) {
  const TextPlace at = placed_at(text, name_error_place(error, name));
  return with_quoted_name(std::move(error), at);
}

// The type and bounds of a column; `text` and `places` place a refused bound.
Result<std::pair<Vtype, std::optional<LazyBounds>>> variable_kind(
    std::string_view text, std::string_view name, uint8_t marks, const Bounds& b,
    const MpsProblem::BoundPlaces& places) {
  const bool bounded = marks & MpsProblem::kBounded;
  if (marks & MpsProblem::kBinary) {
    // BV made an entry; later bounds may have changed it. Unbounded sides are not checked.
    if (b.lower.is_finite() && std::fabs(b.lower.value()) >= kEpsilon)
      return fail(binary_bound(name, b.lower.value(), true, side_place(text, name, places.lower)));
    if (b.upper.is_finite() && std::fabs(b.upper.value() - 1.0) >= kEpsilon)
      return fail(binary_bound(name, b.upper.value(), false, side_place(text, name, places.upper)));
    return std::pair{Vtype::Binary, std::optional<LazyBounds>()};
  }
  if (marks & MpsProblem::kInteger) {
    if (fractional(b.lower))
      return fail(integer_bound(name, b.lower.value(), side_place(text, name, places.lower)));
    if (fractional(b.upper))
      return fail(integer_bound(name, b.upper.value(), side_place(text, name, places.upper)));
    const Bound lower = whole(b.lower), upper = whole(b.upper);
    if (lower.is_finite() && upper.is_finite() && lower.value() == 0.0 && upper.value() == 1.0)
      return std::pair{Vtype::Binary, std::optional<LazyBounds>()};
    return std::pair{Vtype::Integer, std::optional<LazyBounds>(LazyBounds{lower, upper})};
  }
  if (!bounded) return std::pair{Vtype::Real, std::optional<LazyBounds>()};
  return std::pair{Vtype::Real, std::optional<LazyBounds>(LazyBounds{b.lower, b.upper})};
}

// The variables of the new environment, by column id (kNone for columns without COLUMNS data).
struct Columns {
  std::vector<uint32_t> index;
  std::vector<Vtype> vtype;
};

Result<std::pair<uint32_t, Vtype>> lookup(const MpsProblem& p, const Columns& columns,
                                          std::string_view name) {
  const std::optional<uint32_t> id = p.columns.find(name);
  if (!id || columns.index[*id] == kNone)
    return fail(Error::variable_not_existing(std::string(name)));
  return std::pair{columns.index[*id], columns.vtype[*id]};
}

// Adds value · first · second as the expression operations would: a zero value adds nothing,
// a binary column times itself is that column.
Status add_product(TermBatch& batch, const MpsProblem& p, const Columns& columns,
                   const MpsQuadTerm& term) {
  const auto [first, first_type] = OV_TRY(lookup(p, columns, term.first));
  const auto [second, second_type] = OV_TRY(lookup(p, columns, term.second));
  (void)second_type;
  if (term.value == 0.0) return {};
  if (first == second && first_type == Vtype::Binary) {
    batch.add_linear(first, term.value);
  } else {
    batch.add_quadratic(first, second, term.value);
  }
  return {};
}

}  // namespace

Result<Model> read_mps(std::string_view text) {
  MpsProblem p = OV_TRY(parse_mps_lines(text));
  // The names view into the text the scanner read; refusals place them there.
  text = without_byte_order_mark(text);
  InterruptPoll poll;
  // Integer columns that no BOUNDS line names are [0, 1].
  for (uint32_t c = 0; c < p.columns.size(); ++c) {
    OV_TRY(poll.step());
    if ((p.marks[c] & MpsProblem::kInteger) && !(p.marks[c] & MpsProblem::kBounded)) {
      p.marks[c] |= MpsProblem::kBounded;
      p.bounds[c] = Bounds{Bound::finite(0.0), Bound::finite(1.0)};
    }
  }
  uint32_t objective_row = kNone;
  for (const uint32_t row : p.declared) {
    if (p.row_type[row] == MpsRowType::N) {
      objective_row = row;
      break;
    }
  }
  if (objective_row == kNone) return fail(no_objective_row());
  // A coefficient for a row that ROWS never declares is a misspelt row, not a term to drop.
  for (const MpsProblem::Entry& e : p.entries) {
    OV_TRY(poll.step());
    if (!p.row_type[e.row])
      return fail(undeclared_row(
          p.columns.name(e.column), e.row_name,
          placed_at(text, quoted_place({p.columns.name(e.column), e.row_name}, e.row_name.data())),
          OV_TRY(declared_row_alike(p, text, e.row_name))));
  }

  EnvHandle env = Environment::create();
  Columns columns{std::vector<uint32_t>(p.columns.size(), kNone),
                  std::vector<Vtype>(p.columns.size(), Vtype::Real)};
  {
    // Nobody else holds the new environment: one lock serves every addition.
    auto guard = env.write();
    guard->reserve(p.columns.size());
    const std::vector<uint32_t> sorted = OV_TRY(p.columns.sorted_ids());
    for (const uint32_t c : sorted) {
      OV_TRY(poll.step());
      if (!(p.marks[c] & MpsProblem::kInColumns)) continue;
      const std::string_view name = p.columns.name(c);
      const auto [kind, bounds] =
          OV_TRY(variable_kind(text, name, p.marks[c], p.bounds[c], p.bound_places[c]));
      Result<uint32_t> added = guard->add_variable_unlocked(name, kind, bounds);
      if (!added) return fail(name_error(text, std::move(added).error(), name));
      columns.index[c] = *added;
      columns.vtype[c] = kind;
    }
  }

  // Each row's pairs, grouped by row with the text order kept; a repeated column replaces its
  // earlier value in place.
  const size_t row_count = p.rows.size();
  std::vector<uint32_t> start(row_count + 1, 0);
  for (const auto& e : p.entries) {
    OV_TRY(poll.step());
    ++start[e.row + 1];
  }
  for (size_t r = 0; r < row_count; ++r) start[r + 1] += start[r];
  std::vector<std::pair<uint32_t, double>> by_row(p.entries.size());
  {
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (const auto& e : p.entries) {
      OV_TRY(poll.step());
      by_row[fill[e.row]++] = {e.column, e.value};
    }
  }
  std::vector<uint32_t> stamp(p.columns.size(), kNone), slot(p.columns.size(), 0);
  TermBatch batch;
  std::vector<std::pair<uint32_t, double>> unique;
  const auto add_row_terms = [&](uint32_t row) -> Status {
    unique.clear();
    for (uint32_t k = start[row]; k < start[row + 1]; ++k) {
      OV_TRY(poll.step());
      const auto [column, value] = by_row[k];
      if (stamp[column] == row) {
        unique[slot[column]].second = value;
      } else {
        stamp[column] = row;
        slot[column] = static_cast<uint32_t>(unique.size());
        unique.emplace_back(column, value);
      }
    }
    for (const auto& [column, value] : unique) {
      OV_TRY(poll.step());
      batch.add_linear(columns.index[column], value);
    }
    return {};
  };

  batch.add_constant(0.0 - p.rhs[objective_row].value_or(0.0));
  OV_TRY(add_row_terms(objective_row));
  for (const MpsQuadTerm& term : p.objective_quadratic) {
    OV_TRY(poll.step());
    OV_TRY(add_product(batch, p, columns, term));
  }
  Expression objective = OV_TRY(batch.take(env, poll));

  // QCMATRIX entries by row, in text order.
  std::vector<std::vector<const MpsQuadTerm*>> quadratic(row_count);
  for (const auto& q : p.constraint_quadratic) {
    OV_TRY(poll.step());
    quadratic[q.row].push_back(&q.term);
  }

  ConstraintCollection constraints;
  constraints.data.reserve(p.declared.size());
  for (const uint32_t row : p.declared) {
    OV_TRY(poll.step());
    const MpsRowType type = *p.row_type[row];
    if (type == MpsRowType::N) continue;
    OV_TRY(add_row_terms(row));
    for (const MpsQuadTerm* term : quadratic[row]) {
      OV_TRY(poll.step());
      OV_TRY(add_product(batch, p, columns, *term));
    }
    const Comparator comparator = type == MpsRowType::L   ? Comparator::Le
                                  : type == MpsRowType::G ? Comparator::Ge
                                                          : Comparator::Eq;
    const std::string_view name = p.rows.name(row);
    Expression lhs = OV_TRY(batch.take(env, poll));
    Result<Constraint> constraint =
        Constraint::create(std::move(lhs), comparator, p.rhs[row].value_or(0.0), std::string(name));
    if (!constraint) return fail(name_error(text, std::move(constraint).error(), name));
    OV_TRY(constraints.add(std::move(*constraint)));
  }
  Model model = Model::create(std::move(p.name), p.sense, std::move(env));
  model.objective = std::move(objective);
  model.constraints = std::move(constraints);
  return model;
}

}  // namespace ov
