// Content hashes of expressions and models.
#include "hashing/content_hash.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/expression/expression.hpp"
#include "core/model/model.hpp"
#include "core/utils/polled_sort.hpp"

namespace ov {

namespace {

// Fixed tag words mark where a model, each expression, the end of the objective and the end of the
// constraints fall in the word stream.
constexpr uint64_t kModelWord = 0xe1f86ad51fc1aafdull;
constexpr uint64_t kExpressionWord = 0xe31f1d680a8e87a3ull;
constexpr uint64_t kAfterObjectiveWord = 0x56cdd0b898f7e394ull;
constexpr uint64_t kAfterConstraintsWord = 0xa43f608e31058603ull;

uint64_t sense_word(Sense sense) { return sense == Sense::Min ? 0 : 1; }

// Each comparator maps to a literal word of its own, not to its enum value, so the hash depends
// only on these literals.
uint64_t comparator_word(Comparator c) {
  switch (c) {
    case Comparator::Eq:
      return 1;
    case Comparator::Le:
      return 0;
    case Comparator::Ge:
      break;
  }
  return 2;
}

uint64_t vtype_word(Vtype v) {
  switch (v) {
    case Vtype::Binary:
      return 1;
    case Vtype::InvertedBinary:
      return 0;
    case Vtype::Spin:
      return 2;
    case Vtype::Integer:
      return 3;
    case Vtype::Real:
      break;
  }
  return 4;
}

// A tag word 0 or 1 comes first, so an unbounded side writes one word and a finite side writes
// two.
void write_bound(ContentHasher& h, const Bound& b) {
  if (b.is_unbounded()) {
    h.write(0);
    return;
  }
  h.write(1);
  h.write_f64(b.value());
}

struct QuadEntry {
  uint32_t i;
  uint32_t j;
  double bias;
};

struct HigherEntry {
  std::vector<uint32_t> indices;
  double bias;
};

}  // namespace

Status content_hash(const Expression& expr, ContentHasher& h, InterruptPoll& poll) {
  h.write(kExpressionWord);
  h.write_f64(expr.offset);

  // The nonzero count is written before the terms, so stored zeros leave no trace: biases [(0,
  // 2.0), (1, 0.0)] write 1, then 0 and the bits of 2.0.
  size_t linear_count = 0;
  for (const OneVarTerm& t : expr.linear.biases) {
    OV_TRY(poll.step());
    linear_count += t.bias != 0.0;
  }
  h.write(linear_count);
  for (const OneVarTerm& t : expr.linear.biases) {
    OV_TRY(poll.step());
    if (t.bias == 0.0) continue;
    h.write(t.idx);
    h.write_f64(t.bias);
  }

  std::vector<QuadEntry> quad;
  const auto by_pair = [](const QuadEntry& a, const QuadEntry& b) {
    return a.i != b.i ? a.i < b.i : a.j < b.j;
  };
  if (expr.quadratic) {
    for (const TwoVarTerm& row : expr.quadratic->adj) {
      for (const OneVarTerm& t : row.neighborhood) {
        OV_TRY(poll.step());
        // Each pair is normalised to i ≤ j, e.g. row 5 with neighbour 2 becomes (2, 5), so the row
        // a pair is stored under does not change its words.
        if (t.bias != 0.0)
          quad.push_back({std::min(row.idx, t.idx), std::max(row.idx, t.idx), t.bias});
      }
    }
    // Rows and entries are stored ascending already; sorting guards the order all the same. No
    // two entries share a pair, so any sort gives this order.
    OV_TRY(polled_stable_sort(quad, by_pair, poll));
  }
  h.write(quad.size());
  for (const QuadEntry& e : quad) {
    OV_TRY(poll.step());
    h.write(e.i);
    h.write(e.j);
    h.write_f64(e.bias);
  }

  std::vector<HigherEntry> higher;
  if (expr.higher_order) {
    for (const auto& [key, bias] : expr.higher_order->entries) {
      OV_TRY(poll.step());
      if (bias == 0.0) continue;
      // Sorting the parsed indices makes an entry independent of the order of indices inside its
      // key.
      std::vector<uint32_t> indices = HigherOrderKey::parse(key);
      std::sort(indices.begin(), indices.end());
      higher.push_back({std::move(indices), bias});
    }
    // Lexicographic as unsigned numbers, a prefix first: independent of the map's order (no two
    // keys are equal).
    OV_TRY(polled_stable_sort(
        higher, [](const HigherEntry& a, const HigherEntry& b) { return a.indices < b.indices; },
        poll));
  }
  // Each entry writes its index count before its indices, so consecutive entries of different
  // lengths cannot be read as one another.
  h.write(higher.size());
  for (const HigherEntry& e : higher) {
    // The poll is weighted by the entry's index count, since long keys cost more to write.
    OV_TRY(poll.step(e.indices.size()));
    h.write(e.indices.size());
    for (const uint32_t idx : e.indices) h.write(idx);
    h.write_f64(e.bias);
  }
  return {};
}

// Uses an InterruptPoll of its own, so the interrupt hook is still asked during long expressions.
Status content_hash(const Expression& expr, ContentHasher& hasher) {
  InterruptPoll poll;
  return content_hash(expr, hasher, poll);
}

// Words enter as: model tag, name, sense, objective, constraints sorted by key, then variables
// sorted by index; `finish` rotates the folded state.
Result<uint64_t> content_hash(const Model& m) {
  InterruptPoll poll;
  ContentHasher h;
  h.write(kModelWord);
  h.write_text(m.name);
  h.write(sense_word(m.sense));
  OV_TRY(content_hash(m.objective, h, poll));
  h.write(kAfterObjectiveWord);

  // Keys and pointers are gathered and sorted so the map's iteration order does not enter the
  // hash.
  std::vector<std::pair<std::string_view, const Constraint*>> cons;
  cons.reserve(m.constraints.size());
  for (const auto& [key, c] : m.constraints.data) {
    OV_TRY(poll.step());
    cons.emplace_back(key, &c);
  }
  // string_view compares bytes as unsigned chars, a prefix first; keys are distinct.
  OV_TRY(polled_stable_sort(
      cons, [](const auto& a, const auto& b) { return a.first < b.first; }, poll));
  h.write(cons.size());
  for (const auto& [key, c] : cons) {
    OV_TRY(poll.step());
    h.write_text(key);
    OV_TRY(content_hash(c->lhs, h, poll));
    h.write_f64(c->rhs);
    h.write(comparator_word(c->comparator));
  }
  h.write(kAfterConstraintsWord);

  // `env` is held until the function returns, so the environment's read lock covers the whole walk
  // over `vars`.
  const auto env = m.environment.read();
  std::vector<std::pair<uint32_t, const Variable*>> vars;
  vars.reserve(env->size());
  for (const auto& [idx, var] : env->variable_map()) {
    OV_TRY(poll.step());
    vars.emplace_back(idx, &var);
  }
  OV_TRY(polled_stable_sort(
      vars, [](const auto& a, const auto& b) { return a.first < b.first; }, poll));
  h.write(vars.size());
  for (const auto& [idx, var] : vars) {
    OV_TRY(poll.step());
    h.write(idx);
    h.write_text(var->name);
    h.write(vtype_word(var->vtype));
    // Only Integer and Real variables write bound words; other types write just index, name and
    // type.
    if (var->vtype == Vtype::Integer || var->vtype == Vtype::Real) {
      write_bound(h, var->bounds.lower);
      write_bound(h, var->bounds.upper);
    }
  }
  return h.finish();
}

}  // namespace ov
