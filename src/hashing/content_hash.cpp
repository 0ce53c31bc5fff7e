// Content hashes of expressions and models.
#include "hashing/content_hash.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/expression/expression.hpp"
#include "core/model/model.hpp"

namespace ov {

namespace {

constexpr uint64_t kModelWord = 0xe1f86ad51fc1aafdull;
constexpr uint64_t kExpressionWord = 0xe31f1d680a8e87a3ull;
constexpr uint64_t kAfterObjectiveWord = 0x56cdd0b898f7e394ull;
constexpr uint64_t kAfterConstraintsWord = 0xa43f608e31058603ull;

uint64_t sense_word(Sense sense) { return sense == Sense::Min ? 0 : 1; }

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

void content_hash(const Expression& expr, ContentHasher& h) {
  h.write(kExpressionWord);
  h.write_f64(expr.offset);

  size_t linear_count = 0;
  for (const OneVarTerm& t : expr.linear.biases) linear_count += t.bias != 0.0;
  h.write(linear_count);
  for (const OneVarTerm& t : expr.linear.biases) {
    if (t.bias == 0.0) continue;
    h.write(t.idx);
    h.write_f64(t.bias);
  }

  std::vector<QuadEntry> quad;
  if (expr.quadratic) {
    for (const TwoVarTerm& row : expr.quadratic->adj) {
      for (const OneVarTerm& t : row.neighborhood) {
        if (t.bias != 0.0)
          quad.push_back({std::min(row.idx, t.idx), std::max(row.idx, t.idx), t.bias});
      }
    }
    // Rows and entries are stored ascending already; sorting guards the order all the same.
    std::sort(quad.begin(), quad.end(), [](const QuadEntry& a, const QuadEntry& b) {
      return a.i != b.i ? a.i < b.i : a.j < b.j;
    });
  }
  h.write(quad.size());
  for (const QuadEntry& e : quad) {
    h.write(e.i);
    h.write(e.j);
    h.write_f64(e.bias);
  }

  std::vector<HigherEntry> higher;
  if (expr.higher_order) {
    for (const auto& [key, bias] : expr.higher_order->entries) {
      if (bias == 0.0) continue;
      std::vector<uint32_t> indices = HigherOrderKey::parse(key);
      std::sort(indices.begin(), indices.end());
      higher.push_back({std::move(indices), bias});
    }
    // Lexicographic as unsigned numbers, a prefix first: independent of the map's order.
    std::sort(higher.begin(), higher.end(),
              [](const HigherEntry& a, const HigherEntry& b) { return a.indices < b.indices; });
  }
  h.write(higher.size());
  for (const HigherEntry& e : higher) {
    h.write(e.indices.size());
    for (const uint32_t idx : e.indices) h.write(idx);
    h.write_f64(e.bias);
  }
}

uint64_t content_hash(const Model& m) {
  ContentHasher h;
  h.write(kModelWord);
  h.write_text(m.name);
  h.write(sense_word(m.sense));
  content_hash(m.objective, h);
  h.write(kAfterObjectiveWord);

  std::vector<std::pair<std::string_view, const Constraint*>> cons;
  cons.reserve(m.constraints.size());
  for (const auto& [key, c] : m.constraints.data) cons.emplace_back(key, &c);
  // string_view compares bytes as unsigned chars, a prefix first.
  std::sort(cons.begin(), cons.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  h.write(cons.size());
  for (const auto& [key, c] : cons) {
    h.write_text(key);
    content_hash(c->lhs, h);
    h.write_f64(c->rhs);
    h.write(comparator_word(c->comparator));
  }
  h.write(kAfterConstraintsWord);

  const auto env = m.environment.read();
  std::vector<std::pair<uint32_t, const Variable*>> vars;
  vars.reserve(env->size());
  for (const auto& [idx, var] : env->variable_map()) vars.emplace_back(idx, &var);
  std::sort(vars.begin(), vars.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  h.write(vars.size());
  for (const auto& [idx, var] : vars) {
    h.write(idx);
    h.write_text(var->name);
    h.write(vtype_word(var->vtype));
    if (var->vtype == Vtype::Integer || var->vtype == Vtype::Real) {
      write_bound(h, var->bounds.lower);
      write_bound(h, var->bounds.upper);
    }
  }
  return h.finish();
}

}  // namespace ov
