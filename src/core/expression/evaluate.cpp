// Expression evaluation: the dense form, the named forms and the interleaved block form.
#include "core/expression/evaluate.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/expression/iterators.hpp"
#include "core/utils/polled_copy.hpp"
#include "core/utils/polled_fill.hpp"

namespace ov {

namespace {

// Linear terms and quadratic entries walked between two steps of an evaluation.
constexpr size_t kPiece = 4096;

// `evaluate` calling `step(weight)` (a `Status`) per piece of linear terms, per quadratic row
// and piece of it, and per higher-order term; its failure ends the walk.
template <class Step>
Result<double> evaluate_stepped(const Expression& expr, std::span<const double> v, Step&& step) {
  double acc = expr.offset;
  OV_TRY(step(1));
  size_t left = kPiece;
  for (const OneVarTerm& t : expr.linear.biases) {
    if (--left == 0) {
      left = kPiece;
      OV_TRY(step(kPiece));
    }
    if (t.bias != 0.0) acc = acc + t.bias * v[t.idx];
  }
  if (expr.quadratic) {
    for (const TwoVarTerm& row : expr.quadratic->adj) {
      const std::vector<OneVarTerm>& entries = row.neighborhood.terms;
      const double vr = v[row.idx];
      for (size_t lo = 0; lo < entries.size() || lo == 0; lo += kPiece) {
        const size_t hi = std::min(entries.size(), lo + kPiece);
        OV_TRY(step(1 + hi - lo));
        for (size_t k = lo; k < hi; ++k) {
          const OneVarTerm& t = entries[k];
          if (t.bias != 0.0) acc = acc + t.bias * (vr * v[t.idx]);
        }
      }
    }
  }
  if (expr.higher_order) {
    std::vector<uint32_t> indices;
    for (const auto& [key, bias] : expr.higher_order->entries) {
      OV_TRY(step(1 + key.size() / 8));
      if (bias == 0.0) continue;
      HigherOrderKey::parse_into(key, indices);
      double p = bias;
      for (const uint32_t k : indices) p = p * v[k];
      acc = acc + p;
    }
  }
  return acc;
}

}  // namespace

double evaluate(const Expression& expr, std::span<const double> v) {
  // A step that never fails: the walk is the stepped one with its checks compiled away.
  return *evaluate_stepped(expr, v, [](uint64_t) -> Status { return {}; });
}

Result<double> evaluate(const Expression& expr, std::span<const double> v, InterruptPoll& poll) {
  return evaluate_stepped(expr, v, [&](uint64_t weight) { return poll.step(weight); });
}

[[gnu::cold]] Error dense_length_error(size_t expected, size_t got) {
  return Error::sample_incorrect_length("expected " + std::to_string(expected) +
                                        " values, one per variable index, got " +
                                        std::to_string(got));
}

Result<double> evaluate_dense(const Expression& expr, std::span<const double> values) {
  const uint32_t next_idx = expr.environment.read()->next_idx();
  if (values.size() < next_idx) return fail(dense_length_error(next_idx, values.size()));
  return evaluate(expr, values);
}

Result<std::vector<NamedSlot>> named_slots(const Expression& expr, uint32_t& next_idx,
                                           InterruptPoll& poll) {
  std::vector<NamedSlot> slots;
  const auto env = expr.environment.read();
  next_idx = env->next_idx();
  IndexMarks seen;
  OV_TRY(for_each_term_variable(expr, [&](uint32_t idx) -> Status {
    OV_TRY(poll.step());
    if (!seen.insert(idx)) return {};
    const Variable* var = OV_TRY(env->variable(idx));
    if (var->vtype != Vtype::InvertedBinary) {
      slots.push_back({idx, var->name, false});
      return {};
    }
    if (!var->counterpart) return fail(Error::invalid_inversion(var->name));
    // A twin whose binary variable was removed by a substitution meets the removal's error.
    const Variable* twin = OV_TRY(env->variable(*var->counterpart));
    slots.push_back({idx, twin->name, true});
    return {};
  }));
  return slots;
}

namespace {

template <class Lookup>
Result<double> evaluate_by_name(const Expression& expr, Lookup&& lookup) {
  InterruptPoll poll;
  uint32_t next_idx = 0;
  const std::vector<NamedSlot> slots = OV_TRY(named_slots(expr, next_idx, poll));
  std::vector<double> dense;
  OV_TRY(polled_assign(dense, next_idx, 0.0, poll));
  for (const NamedSlot& slot : slots) {
    OV_TRY(poll.step());
    const double value = OV_TRY(lookup(slot.name));
    dense[slot.idx] = slot.inverted ? 1.0 - value : value;
  }
  return evaluate(expr, dense, poll);
}

}  // namespace

Result<double> evaluate_view(const Expression& expr, const SampleView& view) {
  return evaluate_by_name(expr, [&](const std::string& name) { return view.value_of(name); });
}

Result<double> evaluate_named(const Expression& expr, const OrderedStringMap<double>& values) {
  return evaluate_by_name(expr, [&](const std::string& name) -> Result<double> {
    const auto it = values.find(name);
    if (it == values.end()) return fail(Error::variable_not_existing(name));
    return it->second;
  });
}

Result<double> evaluate_values(const Expression& expr, std::span<const NamedValue> values) {
  InterruptPoll poll;
  std::vector<double> dense;
  {
    const auto env = expr.environment.read();
    OV_TRY(polled_assign(dense, env->next_idx(), std::numeric_limits<double>::quiet_NaN(), poll));
    const Environment::VariableMap& variables = env->variable_map();
    for (const NamedValue& named : values) {
      OV_TRY(poll.step());
      const std::optional<uint32_t> idx = variables.index_of(named.name);
      if (!idx || *idx >= dense.size()) continue;
      const Variable* var = variables.find(*idx);
      // An inverted variable's slot follows from its twin's value, never from its own name.
      if (var->vtype == Vtype::InvertedBinary) continue;
      dense[*idx] = named.value;
      // Only registered variables get a value: a removed one keeps NaN and takes the walk,
      // which reports it.
      if (var->counterpart && *var->counterpart < dense.size() && variables.find(*var->counterpart))
        dense[*var->counterpart] = 1.0 - named.value;
    }
  }
  const double value = OV_TRY(evaluate(expr, dense, poll));
  if (!std::isnan(value)) return value;
  OrderedStringMap<double> by_name;
  by_name.reserve(values.size());
  for (const NamedValue& named : values) {
    OV_TRY(poll.step());
    by_name[std::string(named.name)] = named.value;
  }
  return evaluate_named(expr, by_name);
}

Result<BlockEvaluator> BlockEvaluator::make(const Expression& expr, InterruptPoll& poll) {
  BlockEvaluator out(expr);
  // A short expression is walked whole: its callers step their poll per block.
  out.polled_ = expr.stored_terms() >= kPiece;
  if (!expr.higher_order) return out;
  // Room for every term at once, and the factors' room grown a piece at a time: lists of millions
  // of terms would each move whole, with no poll, every time they doubled.
  out.higher_.reserve(expr.higher_order->entries.size());
  std::vector<uint32_t> indices;
  for (const auto& [key, bias] : expr.higher_order->entries) {
    OV_TRY(poll.step());
    if (bias == 0.0) continue;
    HigherOrderKey::parse_into(key, indices);
    OV_TRY(polled_reserve_more(out.factors_, indices.size(), poll));
    const size_t begin = out.factors_.size();
    out.factors_.insert(out.factors_.end(), indices.begin(), indices.end());
    out.higher_.push_back({bias, begin, out.factors_.size()});
  }
  return out;
}

namespace {

constexpr size_t L = BlockEvaluator::kLanes;

// Four lanes as one vector: every operation acts on each lane alone, in the order written.
typedef double Lanes4 __attribute__((vector_size(32)));
constexpr size_t kVectors = L / 4;
static_assert(L % 4 == 0);

#define OV_LANES4_AT(p) (Lanes4{(p)[0], (p)[1], (p)[2], (p)[3]})

// Each lane's adds happen in the order of `evaluate`; lanes only run side by side. The sums
// stay in registers, so each term costs a few vector operations. `kPolled`: `poll` is stepped by
// `weight` every `kPiece` terms and rows, false when it asks to stop (the error then in `stop`).
template <bool kPolled>
[[gnu::always_inline]] inline bool block_body(const Expression& expr, const double* block,
                                              double* out, InterruptPoll* poll, uint64_t weight,
                                              Status* stop) {
  size_t left = kPiece;
  const auto stopped = [&] {
    if constexpr (!kPolled) {
      return false;
    } else {
      if (--left != 0) [[likely]]
        return false;
      left = kPiece;
      return poll->stops(weight, stop);
    }
  };
  Lanes4 acc[kVectors];
  for (size_t r = 0; r < kVectors; ++r) acc[r] = Lanes4{} + expr.offset;
  for (const OneVarTerm& t : expr.linear.biases) {
    if (stopped()) return false;
    const double bias = t.bias;
    if (bias == 0.0) continue;
    const double* v = block + static_cast<size_t>(t.idx) * L;
    for (size_t r = 0; r < kVectors; ++r) acc[r] = acc[r] + bias * OV_LANES4_AT(v + 4 * r);
  }
  if (expr.quadratic) {
    for (const TwoVarTerm& row : expr.quadratic->adj) {
      if (stopped()) return false;
      const double* vr = block + static_cast<size_t>(row.idx) * L;
      Lanes4 left_values[kVectors];
      for (size_t r = 0; r < kVectors; ++r) left_values[r] = OV_LANES4_AT(vr + 4 * r);
      for (const OneVarTerm& t : row.neighborhood) {
        if (stopped()) return false;
        const double bias = t.bias;
        if (bias == 0.0) continue;
        const double* vc = block + static_cast<size_t>(t.idx) * L;
        for (size_t r = 0; r < kVectors; ++r)
          acc[r] = acc[r] + bias * (left_values[r] * OV_LANES4_AT(vc + 4 * r));
      }
    }
  }
  for (size_t r = 0; r < kVectors; ++r) {
    for (size_t s = 0; s < 4; ++s) out[4 * r + s] = acc[r][s];
  }
  return true;
}

// The walk of an expression too short to be worth a poll, and of a long one between polls.
[[gnu::target_clones("avx2", "default")]] void block_kernel(const Expression& expr,
                                                            const double* block, double* out) {
  (void)block_body<false>(expr, block, out, nullptr, 0, nullptr);
}

[[gnu::target_clones("avx2", "default")]] bool block_kernel_polled(const Expression& expr,
                                                                   const double* block, double* out,
                                                                   InterruptPoll& poll,
                                                                   uint64_t weight, Status& stop) {
  return block_body<true>(expr, block, out, &poll, weight, &stop);
}

#undef OV_LANES4_AT

}  // namespace

inline void BlockEvaluator::add_monomial(const Monomial& m, const double* block,
                                         double* acc) const {
  double p[L];
  for (size_t s = 0; s < L; ++s) p[s] = m.bias;
  for (size_t f = m.begin; f < m.end; ++f) {
    const double* v = block + static_cast<size_t>(factors_[f]) * L;
    for (size_t s = 0; s < L; ++s) p[s] = p[s] * v[s];
  }
  for (size_t s = 0; s < L; ++s) acc[s] = acc[s] + p[s];
}

void BlockEvaluator::evaluate_whole(const double* block, double* out) const {
  double acc[L];
  block_kernel(*expr_, block, acc);
  for (const Monomial& m : higher_) {
    add_monomial(m, block, acc);
  }
  for (size_t s = 0; s < L; ++s) out[s] = acc[s];
}

Status BlockEvaluator::evaluate_polled(const double* block, double* out, InterruptPoll& poll,
                                       uint64_t weight) const {
  double acc[L];
  Status stop;
  if (!block_kernel_polled(*expr_, block, acc, poll, kPiece * weight, stop)) return stop;
  for (const Monomial& m : higher_) {
    OV_TRY(poll.step(weight));
    add_monomial(m, block, acc);
  }
  for (size_t s = 0; s < L; ++s) out[s] = acc[s];
  return {};
}

}  // namespace ov
