// Expression access: environment identifier, variable count, degree, equality and Debug text.
#include "core/expression/expression.hpp"

#include <algorithm>

#include "base/interrupt.hpp"
#include "base/panic.hpp"
#include "core/expression/debug_writer.hpp"
#include "core/expression/iterators.hpp"

namespace ov {

// Answers questions about an Expression: whether two environment handles reach one environment,
// its environment's identifier, how many non-inverted variables it uses, its degree, exact and
// name-based equality, and its Debug text. Each walk over terms steps an InterruptPoll, so a long
// walk can end in `Interrupted`. The overloads without a poll make a fresh one; the poll overloads
// let a caller share one across many calls. Name-based equality runs `contents_within` in both
// directions, mapping each term's variable names into the other side's environment. `fmt_debug`
// counts variables with a poll that never stops and panics if a variable is gone.
Status check_same_environment(const EnvHandle& a, const EnvHandle& b) {
  // One handle means one environment; otherwise compare identifiers, one lock at a time.
  if (a.same(b)) return {};
  const Uuid first = Environment::id_of(a);
  if (first != Environment::id_of(b)) return fail(Error::different_environments());
  return {};
}

Uuid Expression::environment_id() const { return Environment::id_of(environment); }

namespace {

// `poll` is stepped once per factor of every term, per stored zero and per distinct variable.
Result<size_t> count_variables(const Expression& e, InterruptPoll& poll) {
  // Distinct indices are gathered first, without the environment lock, so the lock below is taken
  // once and only when there is something to look up.
  std::vector<uint32_t> indices;
  IndexMarks seen;
  OV_TRY(for_each_term_variable(
      e,
      [&](uint32_t idx) -> Status {
        OV_TRY(poll.step());
        if (seen.insert(idx)) indices.push_back(idx);
        return {};
      },
      poll));
  // An expression with no variables never touches the environment.
  if (indices.empty()) return 0;
  auto guard = e.environment.read();
  size_t count = 0;
  for (const uint32_t idx : indices) {
    OV_TRY(poll.step());
    // A removed variable makes `variable` fail, and that failure is returned as the count's error.
    if (OV_TRY(guard->variable(idx))->vtype != Vtype::InvertedBinary) ++count;
  }
  return count;
}

}  // namespace

Result<size_t> Expression::num_variables() const {
  InterruptPoll poll;
  return count_variables(*this, poll);
}

Result<size_t> Expression::degree() const {
  InterruptPoll poll;
  if (higher_order) {
    // This stays 0 when every higher-order coefficient is a stored zero, so the search falls
    // through to the quadratic and linear stores.
    size_t best = 0;
    for (const auto& [key, value] : higher_order->entries) {
      OV_TRY(poll.step());
      if (value == 0.0) continue;
      // A key holds one index more than dashes; counting them spares parsing millions of keys.
      best = std::max(best, 1 + static_cast<size_t>(std::count(key.begin(), key.end(), '-')));
    }
    // A nonzero higher-order term outranks any quadratic or linear one, so there is no need to
    // look further.
    if (best != 0) return best;
  }
  // Stored zeros (sums that cancelled) may fill the stores: a step per row and term.
  if (quadratic) {
    for (const auto& row : quadratic->adj) {
      OV_TRY(poll.step());
      for (const auto& t : row.neighborhood) {
        OV_TRY(poll.step());
        if (t.bias != 0.0) return 2;
      }
    }
  }
  for (const auto& t : linear.biases) {
    OV_TRY(poll.step());
    if (t.bias != 0.0) return 1;
  }
  return 0;
}

namespace {

// Every nonzero entry of `a` has the same coefficient in `b`.
Result<bool> quadratic_within(const Quadratic& a, const Quadratic& b, InterruptPoll& poll) {
  for (const auto& row : a.adj) {
    for (const auto& t : row.neighborhood) {
      OV_TRY(poll.step());
      // Only `a`'s nonzero entries are checked. `is_equal` calls this in both directions, so an
      // entry that only `b` holds is caught by the reverse call.
      if (t.bias != 0.0 && t.bias != b.get(row.idx, t.idx)) return false;
    }
  }
  return true;
}

}  // namespace

Result<bool> Expression::contents_within(const Expression& b) const {
  InterruptPoll poll;
  return contents_within(b, poll);
}

Result<bool> Expression::contents_within(const Expression& b, InterruptPoll& poll) const {
  const Expression& a = *this;
  ExprTerms terms(a);
  std::vector<uint32_t> mapped;
  while (auto term = terms.next()) {
    OV_TRY(poll.step());
    mapped.clear();
    for (const VarRef& v : term->variables) {
      const std::string name = OV_TRY(v.name());
      auto theirs = Environment::get(b.environment, name);
      // A name missing from `other`'s environment means no counterpart can exist, so the result is
      // false rather than an error.
      if (!theirs) return false;
      mapped.push_back(theirs->idx());
    }
    double other = 0.0;
    // The factor count picks the store of `b` to read: no factors means the offset, and for
    // example a term x*y reads `b`'s quadratic entry at the mapped pair.
    switch (mapped.size()) {
      case 0:
        other = b.offset;
        break;
      case 1:
        other = b.linear.get(mapped[0]);
        break;
      case 2:
        other = b.quadratic ? b.quadratic->get(mapped[0], mapped[1]) : 0.0;
        break;
      default:
        other = b.higher_order ? b.higher_order->get(mapped) : 0.0;
        break;
    }
    if (term->coefficient != other) return false;
  }
  // `next` returning nothing can mean either a failure or the end, so the status is checked before
  // answering true.
  OV_TRY(terms.status());
  return true;
}

Result<bool> Expression::is_equal(const Expression& other, Offsets offsets) const {
  InterruptPoll poll;
  return is_equal(other, offsets, poll);
}

Result<bool> Expression::is_equal(const Expression& other, Offsets offsets,
                                  InterruptPoll& poll) const {
  // Different environments give false, not `DifferentEnvironments`.
  if (environment_id() != other.environment_id()) return false;
  if (offsets == Offsets::Compared && offset != other.offset) return false;
  // A flat comparison, a few nanoseconds a term: one step per thousand terms.
  OV_TRY(poll.step(1 + linear.biases.size() / 1024));
  // Linear terms are compared as stored, in order and with zeros, so a stored zero on one side
  // only makes them unequal.
  if (!(linear.biases == other.linear.biases)) return false;
  if (quadratic.has_value() != other.quadratic.has_value()) return false;
  // The quadratic stores are compared in both directions on nonzero entries, so stored zeros on
  // either side are ignored.
  if (quadratic && (!OV_TRY(quadratic_within(*quadratic, *other.quadratic, poll)) ||
                    !OV_TRY(quadratic_within(*other.quadratic, *quadratic, poll)))) {
    return false;
  }
  if (higher_order.has_value() != other.higher_order.has_value()) return false;
  if (higher_order && !OV_TRY(higher_order->equal(*other.higher_order, poll))) return false;
  return true;
}

Result<bool> Expression::equal_contents(const Expression& other) const {
  InterruptPoll poll;
  return equal_contents(other, poll);
}

Result<bool> Expression::equal_contents(const Expression& other, InterruptPoll& poll) const {
  // The reverse check runs only when the first direction holds.
  if (!OV_TRY(contents_within(other, poll))) return false;
  return other.contents_within(*this, poll);
}

namespace {

template <class Terms>
void write_neighborhood(DebugWriter& w, const Terms& n) {
  // Each neighborhood is written as a one-item tuple that wraps a list of OneVarTerm records.
  w.tuple("Neighborhood", [&] {
    w.item([&] {
      w.list([&] {
        for (const auto& t : n) {
          w.item([&] {
            w.record("OneVarTerm", [&] {
              w.field("idx", [&] { w.unsigned_number(t.idx); });
              w.field("bias", [&] { w.number(t.bias); });
            });
          });
        }
      });
    });
  });
}

}  // namespace

void Expression::fmt_debug(DebugWriter& w) const {
  const std::string envidx = uuid_decimal_text(environment_id());
  // A diagnostic text never stops for the interrupt hook.
  InterruptPoll never = InterruptPoll::never();
  // The count comes before any output, so a panic never leaves a half-written record.
  auto counted = count_variables(*this, never);
  if (!counted) panic(counted.error().display());
  const size_t num_vars = *counted;
  w.record("Expression", [&] {
    w.field("envidx", [&] { w.raw(envidx); });
    w.field("offset", [&] { w.number(offset); });
    w.field("linear", [&] {
      w.record("Linear", [&] { w.field("biases", [&] { write_neighborhood(w, linear.biases); }); });
    });
    w.field("quadratic", [&] {
      w.option(quadratic.has_value(), [&] {
        w.record("Quadratic", [&] {
          w.field("adj", [&] {
            w.list([&] {
              for (const auto& row : quadratic->adj) {
                w.item([&] {
                  w.record("TwoVarTerm", [&] {
                    w.field("idx", [&] { w.unsigned_number(row.idx); });
                    w.field("neighborhood", [&] { write_neighborhood(w, row.neighborhood); });
                  });
                });
              }
            });
          });
        });
      });
    });
    w.field("higher_order", [&] {
      w.option(higher_order.has_value(), [&] {
        w.record("HigherOrder", [&] {
          w.field("entries", [&] {
            w.map([&] {
              for (const auto& [key, value] : higher_order->entries) {
                w.entry(key, [&] { w.number(value); });
              }
            });
          });
        });
      });
    });
    w.field("num_vars", [&] { w.unsigned_number(num_vars); });
  });
}

std::string Expression::fmt_debug(bool pretty) const {
  std::string out;
  DebugWriter writer(out, pretty);
  fmt_debug(writer);
  return out;
}

}  // namespace ov
