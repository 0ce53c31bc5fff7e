// Sequential substitution in place: per step only the terms that hold the step's variable.
#include "transform/rewrite/sequential_substitution.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/panic.hpp"
#include "core/expression/term/higher_order.hpp"
#include "core/utils/index_sort.hpp"
#include "core/utils/ordered_map.hpp"
#include "core/utils/polled_copy.hpp"
#include "core/utils/polled_fill.hpp"
#include "transform/rewrite/row_table.hpp"

namespace ov {
namespace {

constexpr uint32_t kNoStep = std::numeric_limits<uint32_t>::max();

// A coefficient that became exactly 0.0 by cancelling; `Model::substitute` keeps such a stored
// zero until the next substitution rebuilds the expression, so only those of the last step stay.
struct ZeroAt {
  enum class Store : uint8_t { Linear, Quadratic, Higher };
  Store store;
  uint32_t a = 0;
  uint32_t b = 0;
  std::string key;
};

// One reduced product term, as `Reducer::mul_linear_term` gives it.
struct Reduced {
  Term::Kind kind;
  uint32_t i = 0;
  uint32_t j = 0;
  double c = 0.0;
};

}  // namespace

struct SequentialSubstitution::VarInfo {
  bool known = false;
  Vtype vtype = Vtype::Binary;
  std::optional<uint32_t> counterpart;
  bool named_as_twin = false;  // some variable's counterpart is this one
};

// What only some expressions need: most rows of a large model are linear, and the terms their
// steps add land at the end of the store.
struct SequentialSubstitution::Extra {
  // Linear entries added below the end of the sorted store, merged in by `finish`; inserting
  // each into the store would shift its tail every time. In one flat table: an objective may
  // gather millions (a term per replaced twin), which a node each would take a while to free.
  FlatOrderedMap<uint32_t, double> lin_extra;
  // The quadratic rows by index, once a step needs them.
  std::optional<RowTable> table;
  // (step, row) of every quadratic entry (row, target) with row < target, sorted; entries made
  // while running are listed by step in `late_cols`.
  std::vector<std::pair<uint32_t, uint32_t>> cols;
  std::vector<uint32_t> col_start;  // when not empty, step s's entries of `cols` begin here
  std::unordered_map<uint32_t, std::vector<uint32_t>> late_cols;
  // Step to the higher-order keys that hold its target.
  std::unordered_map<uint32_t, std::vector<std::string>> ho_keys;
};

// One per expression of the model, so kept small: millions of rows make as many, and a stopped
// run frees them all.
struct SequentialSubstitution::Work {
  explicit Work(Expression* e) noexcept : expr(e) {}

  Extra& more() {
    if (!extra) extra = std::make_unique<Extra>();
    return *extra;
  }

  Expression* expr;
  uint32_t zeros_step = kNoStep;
  // A higher-order coefficient was 0.0 when indexed or became 0.0 in a step: only then does the
  // write-back walk the higher-order store, whose millions of nodes lie all over memory.
  bool higher_zeros = false;
  std::vector<ZeroAt> zeros;
  std::unique_ptr<Extra> extra;  // made at the first use
};

struct SequentialSubstitution::Pair {
  uint32_t partner;  // the target itself for its square
  double c;
  TwoVarTerm* row = nullptr;  // the partner's row, looked up ahead
};

struct SequentialSubstitution::Scratch {
  std::vector<uint32_t> rows;
  std::vector<Pair> pairs;
  std::vector<std::pair<std::string, double>> higher;
  std::vector<Reduced> quads;
  std::vector<uint32_t> indices;
  std::vector<Expression> products;
};

SequentialSubstitution::SequentialSubstitution(Model& model, std::span<const uint32_t> targets)
    : model_(model), scratch_(std::make_unique<Scratch>()) {
  // Millions of variables and targets take a while to read: a stop is kept for the first step
  // to fail with, as in the indexing (the model is not changed yet).
  indexed_ = set_up(targets);
  if (indexed_ && !direct_) index_expressions();
}

Status SequentialSubstitution::set_up(std::span<const uint32_t> targets) {
  targets_ = OV_TRY(polled_copy(targets, poll_));
  {
    const auto env = model_.environment.read();
    initial_next_idx_ = env->next_idx();
    OV_TRY(polled_assign(vars_, initial_next_idx_, VarInfo{}, poll_));
    for (const auto& [idx, v] : env->variable_map()) {
      OV_TRY(poll_.step());
      vars_[idx] = VarInfo{true, v.vtype, v.counterpart, vars_[idx].named_as_twin};
      if (v.counterpart && *v.counterpart < vars_.size())
        vars_[*v.counterpart].named_as_twin = true;
    }
  }
  OV_TRY(polled_assign(step_of_, initial_next_idx_, kNoStep, poll_));
  for (size_t s = 0; s < targets_.size(); ++s) {
    OV_TRY(poll_.step());
    const uint32_t t = targets_[s];
    // An unregistered or repeated target fails at its step: `Model::substitute` reports it.
    if (t >= initial_next_idx_ || !vars_[t].known || step_of_[t] != kNoStep) {
      direct_ = true;
      return {};
    }
    step_of_[t] = static_cast<uint32_t>(s);
  }
  // A binary target whose inverted twin is not replaced before it may stay in the environment
  // (while the twin is used) or take the twin with it: `Model::substitute` decides, step by step.
  for (const uint32_t t : targets_) {
    OV_TRY(poll_.step());
    const VarInfo& v = vars_[t];
    if (v.vtype != Vtype::Binary || !v.counterpart) continue;
    const uint32_t twin = *v.counterpart;
    if (twin >= step_of_.size() || !vars_[twin].known || step_of_[twin] > step_of_[t]) {
      direct_ = true;
      return {};
    }
  }
  return {};
}

SequentialSubstitution::~SequentialSubstitution() = default;

void SequentialSubstitution::index_expressions() {
  work_.reserve(1 + model_.constraints.size());
  work_.emplace_back(&model_.objective);
  for (auto it = model_.constraints.data.begin(); it != model_.constraints.data.end(); ++it) {
    work_.emplace_back(&it.value().lhs);
  }
  const auto known = [&](uint32_t idx) { return idx < vars_.size() && vars_[idx].known; };
  const auto step = [&](uint32_t idx) { return idx < step_of_.size() ? step_of_[idx] : kNoStep; };

  std::vector<std::pair<uint32_t, uint32_t>> occurrences;  // (step, expression)
  std::vector<uint32_t> steps_here;
  std::vector<uint32_t> indices;
  std::vector<uint32_t> seen_in(targets_.size(), kNoStep);  // step to the last expression seen
  std::vector<uint32_t> per_step;
  // Millions of terms take a while to index: a step of the poll per term, and a stop is kept for
  // the first step to fail with (the model is not changed yet).
  const auto halted = [&] {
    if (Status go_on = poll_.step(); !go_on) [[unlikely]] {
      indexed_ = std::move(go_on);
      return true;
    }
    return false;
  };
  for (uint32_t w = 0; w < work_.size(); ++w) {
    if (halted()) return;
    Work& work = work_[w];
    const Expression& e = *work.expr;
    // Another environment handle, or a variable it does not hold: the plain substitution
    // decides what happens, step by step.
    if (!e.environment.same(model_.environment)) {
      direct_ = true;
      return;
    }
    const auto see = [&](uint32_t idx) {
      if (!known(idx)) return false;
      if (const uint32_t s = step(idx); s != kNoStep && seen_in[s] != w) {
        seen_in[s] = w;
        occurrences.emplace_back(s, w);
      }
      return true;
    };
    for (const OneVarTerm& term : e.linear.biases) {
      if (halted()) return;
      if (term.bias != 0.0 && !see(term.idx)) {
        direct_ = true;
        return;
      }
    }
    if (e.quadratic) {
      Extra& more = work.more();
      for (const TwoVarTerm& row : e.quadratic->adj) {
        for (const OneVarTerm& entry : row.neighborhood) {
          if (halted()) return;
          // A stored zero is indexed too: a contribution may make it count before its step.
          if (step(entry.idx) != kNoStep && entry.idx != row.idx) {
            more.cols.emplace_back(step(entry.idx), row.idx);
          }
          if (entry.bias != 0.0 && (!see(row.idx) || !see(entry.idx))) {
            direct_ = true;
            return;
          }
        }
      }
      // By step; the rows of a step stay ascending as they were met.
      if (more.cols.size() >= 64 && targets_.size() <= 8 * more.cols.size()) {
        per_step.assign(targets_.size() + 1, 0);
        for (const auto& [s, row] : more.cols) ++per_step[s + 1];
        for (size_t s = 0; s < targets_.size(); ++s) per_step[s + 1] += per_step[s];
        more.col_start.assign(per_step.begin(), per_step.end());
        std::vector<std::pair<uint32_t, uint32_t>> sorted(more.cols.size());
        for (const auto& entry : more.cols) sorted[per_step[entry.first]++] = entry;
        more.cols = std::move(sorted);
      } else {
        std::sort(more.cols.begin(), more.cols.end());
      }
    }
    if (e.higher_order) {
      for (const auto& [key, c] : e.higher_order->entries) {
        if (halted()) return;
        if (c == 0.0) work.higher_zeros = true;
        HigherOrderKey::parse_into(key, indices);
        steps_here.clear();
        for (const uint32_t idx : indices) {
          // A stored zero names no variable the expression holds.
          if (c != 0.0 && !see(idx)) {
            direct_ = true;
            return;
          }
          if (step(idx) != kNoStep) steps_here.push_back(step(idx));
        }
        std::sort(steps_here.begin(), steps_here.end());
        steps_here.erase(std::unique(steps_here.begin(), steps_here.end()), steps_here.end());
        if (!steps_here.empty()) {
          auto& ho_keys = work.more().ho_keys;
          for (const uint32_t s : steps_here) ho_keys[s].push_back(key);
        }
      }
    }
  }
  // Expressions by step, in model order within a step (the order they were met).
  step_start_.assign(targets_.size() + 1, 0);
  for (const auto& [s, w] : occurrences) ++step_start_[s + 1];
  for (size_t s = 0; s < targets_.size(); ++s) step_start_[s + 1] += step_start_[s];
  step_exprs_.resize(occurrences.size());
  std::vector<uint32_t> fill(step_start_.begin(), step_start_.end() - 1);
  for (const auto& [s, w] : occurrences) step_exprs_[fill[s]++] = w;
}

void SequentialSubstitution::learn_variables(const Expression& replacement,
                                             std::span<const Pair> pairs) {
  std::vector<uint32_t> unknown;
  const auto note = [&](uint32_t idx) {
    if (idx >= vars_.size()) vars_.resize(idx + 1);
    if (!vars_[idx].known) unknown.push_back(idx);
  };
  for (const OneVarTerm& term : replacement.linear.biases) note(term.idx);
  for (const Pair& p : pairs) note(p.partner);
  if (unknown.empty()) return;
  const auto env = model_.environment.read();
  for (const uint32_t idx : unknown) {
    const Variable* v = env->find(idx);
    if (v == nullptr) continue;
    vars_[idx] = VarInfo{true, v->vtype, v->counterpart, vars_[idx].named_as_twin};
    if (v->counterpart) {
      if (*v->counterpart >= vars_.size()) vars_.resize(*v->counterpart + 1);
      vars_[*v->counterpart].named_as_twin = true;
    }
  }
}

bool SequentialSubstitution::registered(uint32_t idx) const {
  if ((idx < vars_.size() && vars_[idx].known) ||
      Environment::surely_registered(model_.environment, idx))
    return true;
  return model_.environment.read()->find(idx) != nullptr;
}

Status SequentialSubstitution::substitute(const VarRef& target, const Expression& replacement) {
  OV_CHECK(!finished_ && next_ < targets_.size() && targets_[next_] == target.idx(),
           "substitution targets taken out of order");
  if (!indexed_) [[unlikely]]
    return indexed_;
  if (direct_) {
    OV_TRY(check_interrupt());
    OV_TRY(model_.substitute(target, replacement));
    ++next_;
    return {};
  }
  // What `Model::substitute` checks before it changes anything.
  OV_TRY(check_same_environment(model_.environment, target.env()));
  OV_TRY(check_same_environment(model_.environment, replacement.environment));
  OV_TRY(target.check_exists());
  OV_CHECK(!(replacement.quadratic && replacement.quadratic->adj.size() != 0) &&
               !(replacement.higher_order && !replacement.higher_order->entries.empty()),
           "substitution by a nonlinear expression");
  size_t old_variables = 0;
  for (const OneVarTerm& term : replacement.linear.biases) {
    OV_CHECK(term.idx != target.idx(), "substitution by an expression holding its target");
    if (term.idx < initial_next_idx_) ++old_variables;
  }
  OV_CHECK(old_variables == 0 || replacement.linear.biases.size() == 1,
           "substitution by several variables of the model");
  for (const OneVarTerm& term : replacement.linear.biases) {
    if (!registered(term.idx)) return fail(Error::variable_not_existing(std::to_string(term.idx)));
  }
  const uint32_t s = static_cast<uint32_t>(next_);
  OV_TRY(poll_.step(1 + step_start_[s + 1] - step_start_[s] + std::exchange(stepped_terms_, 0)));
  for (uint32_t k = step_start_[s]; k < step_start_[s + 1]; ++k) {
    OV_TRY(step(work_[step_exprs_[k]], target.idx(), replacement));
  }
  ++next_;
  return {};
}

Status SequentialSubstitution::step(Work& work, uint32_t t, const Expression& r) {
  Expression& e = *work.expr;
  const auto s = static_cast<uint32_t>(next_);
  // A term of a variable replaced in an earlier step was used up there.
  const auto dead = [&](uint32_t idx) { return idx < step_of_.size() && step_of_[idx] < s; };
  const auto pending = [&](uint32_t idx) {
    return idx < step_of_.size() && step_of_[idx] != kNoStep && step_of_[idx] > s;
  };
  const auto note_zero = [&](ZeroAt zero) {
    if (work.zeros_step != s) {
      work.zeros.clear();
      work.zeros_step = s;
    }
    work.zeros.push_back(std::move(zero));
  };

  // ---- The terms that hold t, in the order `Expression::substitute` walks them. ----
  LinearTerms& lin = e.linear.biases;
  double lin_t = 0.0;
  if (const OneVarTerm* held = lin.find(t)) {
    lin_t = held->bias;
  } else if (work.extra) {
    if (const auto it = work.extra->lin_extra.find(t); it != work.extra->lin_extra.end()) {
      lin_t = it->second;
    }
  }
  Scratch& scratch = *scratch_;
  if (e.quadratic && !work.more().table) work.extra->table.emplace(*e.quadratic, vars_.size());
  const auto find_row = [&](uint32_t idx) {
    return work.extra && work.extra->table ? work.extra->table->find(idx) : nullptr;
  };
  std::vector<Pair>& pairs = scratch.pairs;
  pairs.clear();
  if (e.quadratic) {
    Extra& more = *work.extra;
    std::vector<uint32_t>& rows = scratch.rows;
    rows.clear();
    const auto from = more.col_start.empty()
                          ? std::lower_bound(more.cols.begin(), more.cols.end(), std::pair{s, 0u})
                          : more.cols.begin() + more.col_start[s];
    for (auto it = from; it != more.cols.end() && it->first == s; ++it) rows.push_back(it->second);
    if (const auto late = more.late_cols.find(s); late != more.late_cols.end()) {
      rows.insert(rows.end(), late->second.begin(), late->second.end());
      more.late_cols.erase(late);
      std::sort(rows.begin(), rows.end());
      rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    for (const uint32_t i : rows) {
      if (dead(i)) continue;
      const TwoVarTerm* row = find_row(i);
      if (row == nullptr) continue;
      if (const double c = row->neighborhood.get(t); c != 0.0) pairs.push_back({i, c});
    }
    if (const TwoVarTerm* row = find_row(t)) {
      for (const OneVarTerm& entry : row->neighborhood) {
        if (entry.bias != 0.0 && !dead(entry.idx)) pairs.push_back({entry.idx, entry.bias});
      }
    }
  }
  std::vector<std::pair<std::string, double>>& higher = scratch.higher;
  higher.clear();
  if (auto* ho_keys = work.extra ? &work.extra->ho_keys : nullptr) {
    if (const auto keys = ho_keys->find(s); keys != ho_keys->end()) {
      std::vector<std::string> list = std::move(keys->second);
      ho_keys->erase(keys);
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
      for (auto& key : list) {
        const auto it = e.higher_order->entries.find(key);
        if (it != e.higher_order->entries.end()) higher.emplace_back(std::move(key), it->second);
      }
    }
  }

  stepped_terms_ += scratch.rows.size() + pairs.size() + higher.size();

  // The reductions of the products by type read the records of the replacement's variables and
  // of the partners: learned for the steps that make products, which the rows of millions of
  // linear models never do. A variable that stands in a product came there by such a step, or
  // was known from the start.
  if (!pairs.empty() || !higher.empty()) learn_variables(r, pairs);

  // ---- The products that can fail, before anything changes. ----
  std::optional<Expression> square;
  // The partners' rows are spread over memory: fetching them all before the loop below lets the
  // loads overlap instead of stalling one pair at a time.
  for (Pair& p : pairs) p.row = find_row(p.partner);
  for (const Pair& p : pairs) {
    if (p.row != nullptr && !p.row->neighborhood.terms.empty()) {
      __builtin_prefetch(&p.row->neighborhood.terms.back(), 1);
    }
  }
  for (const Pair& p : pairs) {
    if (p.partner != t) continue;
    square.emplace(r.clone());
    OV_TRY(square->mul_assign(r.clone()));
    square->scale(p.c);
  }
  std::vector<Expression>& products = scratch.products;
  products.clear();
  std::vector<uint32_t>& indices = scratch.indices;
  for (const auto& [key, c] : higher) {
    if (c == 0.0) continue;
    Expression product(e.environment, c);
    HigherOrderKey::parse_into(key, indices);
    for (const uint32_t idx : indices) {
      if (idx == t) {
        OV_TRY(product.mul_assign(r));
      } else {
        OV_TRY(product.mul_var(VarRef(e.environment, idx)));
      }
    }
    products.push_back(std::move(product));
  }

  // ---- Add the parts where they land, in walk order. ----
  double offset = 0.0;
  const auto add_lin = [&](uint32_t idx, double v) {
    if (v == 0.0) return;
    double* slot;
    if (lin.empty() || lin.back().idx < idx) {
      lin.push_back({v, idx});  // a new nonzero term: no zero to note
      return;
    } else if (OneVarTerm* held = lin.find(idx)) {
      slot = &held->bias;
      *slot = v + *slot;
    } else {
      auto [it, inserted] = work.more().lin_extra.try_emplace(idx, v);
      if (!inserted) it.value() = v + it.value();
      slot = &it.value();
    }
    if (*slot == 0.0) note_zero({ZeroAt::Store::Linear, idx, 0, {}});
  };
  // The row last added to: the parts of one pair all land in one row.
  TwoVarTerm* cached_row = nullptr;
  const auto add_quad = [&](uint32_t a, uint32_t b, double v) {
    if (v == 0.0) return;
    if (!e.quadratic) e.quadratic.emplace();
    Extra& more = work.more();
    if (!more.table) more.table.emplace(*e.quadratic, vars_.size());
    const uint32_t lo = std::min(a, b);
    const uint32_t hi = std::max(a, b);
    if (cached_row == nullptr || cached_row->idx != lo)
      cached_row = &more.table->find_or_insert(lo);
    TwoVarTerm& row = *cached_row;
    const size_t before = row.neighborhood.size();
    double& slot = row.neighborhood.entry(hi);
    slot += v;
    if (row.neighborhood.size() != before && lo != hi && pending(hi)) {
      more.late_cols[step_of_[hi]].push_back(lo);
    }
    if (slot == 0.0) note_zero({ZeroAt::Store::Quadratic, lo, hi, {}});
  };
  const auto add_higher = [&](const std::string& key, double v) {
    if (v == 0.0) return;
    if (!e.higher_order) e.higher_order.emplace();
    auto [it, inserted] = e.higher_order->entries.try_emplace(key, 0.0);
    it->second += v;
    if (inserted) {
      HigherOrderKey::parse_into(key, indices);
      std::sort(indices.begin(), indices.end());
      indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
      for (const uint32_t idx : indices) {
        if (pending(idx)) work.more().ho_keys[step_of_[idx]].push_back(key);
      }
    }
    if (it->second == 0.0) {
      work.higher_zeros = true;
      note_zero({ZeroAt::Store::Higher, 0, 0, key});
    }
  };
  const auto add_expression = [&](const Expression& part) {
    offset += part.offset;
    for (const OneVarTerm& term : part.linear.biases) add_lin(term.idx, term.bias);
    if (part.quadratic) {
      for (const TwoVarTerm& row : part.quadratic->adj) {
        for (const OneVarTerm& entry : row.neighborhood) add_quad(row.idx, entry.idx, entry.bias);
      }
    }
    if (part.higher_order) {
      for (const auto& [key, c] : part.higher_order->entries) add_higher(key, c);
    }
  };

  // The linear term: replacement × its coefficient.
  if (lin_t != 0.0) {
    offset += lin_t * r.offset;
    for (const OneVarTerm& term : r.linear.biases) {
      if (term.bias != 0.0) add_lin(term.idx, lin_t * term.bias);
    }
  }
  // Each pair (partner, t): replacement × partner, reduced by type, then × the coefficient.
  std::vector<Reduced>& quads = scratch.quads;
  for (const Pair& p : pairs) {
    if (p.partner == t) {
      add_expression(*square);
      continue;
    }
    const uint32_t x = p.partner;
    if (p.row != nullptr) cached_row = p.row;
    double part_offset = 0.0;
    std::optional<double> part_lin;  // on x
    quads.clear();
    if (r.offset != 0.0) part_lin = r.offset;
    for (const OneVarTerm& term : r.linear.biases) {
      if (term.bias == 0.0) continue;
      const VarInfo& v = vars_[term.idx];
      Reduced red{Term::Kind::Quadratic, x, term.idx, term.bias};
      if (term.idx == x) {
        if (v.vtype == Vtype::Binary || v.vtype == Vtype::InvertedBinary) {
          red.kind = Term::Kind::Linear;
        } else if (v.vtype == Vtype::Spin) {
          red.kind = Term::Kind::Constant;
        }
      } else if ((v.vtype == Vtype::Binary || v.vtype == Vtype::InvertedBinary) &&
                 v.named_as_twin && vars_[x].counterpart == term.idx) {
        // Only then can the partner be its twin: the partner's record, far off in memory, is
        // read for the few variables that have one.
        red = {Term::Kind::Constant, 0, 0, 0.0};
      }
      switch (red.kind) {
        case Term::Kind::Constant:
          part_offset += red.c;
          break;
        case Term::Kind::Linear:
          part_lin = part_lin ? red.c + *part_lin : red.c;
          break;
        default:
          quads.push_back(red);
      }
    }
    offset += p.c * part_offset;
    if (part_lin && *part_lin != 0.0) add_lin(x, p.c * *part_lin);
    for (const Reduced& q : quads) add_quad(q.i, q.j, p.c * q.c);
  }
  // Each higher-order term: the product with t replaced, factor by factor.
  for (const auto& [key, c] : higher) e.higher_order->entries.erase(key);
  for (const Expression& product : products) add_expression(product);

  e.offset = e.offset != 0.0 ? offset + e.offset : offset;
  return {};
}

bool SequentialSubstitution::free_name(std::string_view name) {
  if (direct_) return false;  // a replaced variable has left already
  const auto env = model_.environment.write();
  const std::optional<uint32_t> idx = env->variable_map().index_of(name);
  if (!idx || *idx >= step_of_.size() || step_of_[*idx] >= next_) return false;
  // No variable name holds a NUL byte: no pass adds one, and no other variable holds it.
  Variable renamed = *env->find(*idx);
  renamed.name.assign(1, '\0');
  renamed.name += std::to_string(*idx);
  if (!env->insert_variable(*idx, std::move(renamed))) env->remove_variable(*idx);
  return true;
}

Status SequentialSubstitution::normalise(Work& work) {
  Expression& e = *work.expr;
  const auto done = [&](uint32_t idx) {
    return idx < step_of_.size() && step_of_[idx] != kNoStep && step_of_[idx] < next_;
  };
  const bool keep = work.zeros_step == next_ - 1 && !work.zeros.empty();
  std::unordered_set<uint32_t> kept_lin;
  std::unordered_set<uint64_t> kept_quad;
  std::unordered_set<std::string> kept_higher;
  if (keep) {
    for (const ZeroAt& z : work.zeros) {
      switch (z.store) {
        case ZeroAt::Store::Linear:
          kept_lin.insert(z.a);
          break;
        case ZeroAt::Store::Quadratic:
          kept_quad.insert(uint64_t{z.a} << 32 | z.b);
          break;
        case ZeroAt::Store::Higher:
          kept_higher.insert(z.key);
          break;
      }
    }
  }

  LinearTerms& lin = e.linear.biases;
  const auto keep_lin = [&](uint32_t idx, double bias) {
    return !done(idx) && (bias != 0.0 || kept_lin.contains(idx));
  };
  if (!work.extra || work.extra->lin_extra.empty()) {
    // Filtered where they lie: a pass of millions of terms through fresh memory takes several
    // times as long as freeing them.
    OV_TRY(lin.retain([&](const OneVarTerm& t) { return keep_lin(t.idx, t.bias); }, poll_));
  } else {
    // An objective may have gathered millions of entries here (a term per replaced twin): they
    // are listed, ordered and merged between polls.
    auto& lin_extra = work.extra->lin_extra;
    std::vector<OneVarTerm> extra;
    extra.reserve(lin_extra.size());
    for (const auto& [idx, bias] : lin_extra) {
      OV_TRY(poll_.step());
      if (keep_lin(idx, bias)) extra.push_back({bias, idx});
    }
    std::vector<OneVarTerm> sorted;
    OV_TRY(stable_sort_by_index(
        std::span<const OneVarTerm>(extra), sorted, [](const OneVarTerm& t) { return t.idx; },
        [&](uint64_t weight) { return poll_.step(weight); }));
    extra = {};
    std::vector<OneVarTerm> merged;
    merged.reserve(lin.size() + sorted.size());
    size_t k = 0;
    for (const OneVarTerm& term : lin) {
      OV_TRY(poll_.step());
      if (!keep_lin(term.idx, term.bias)) continue;
      while (k < sorted.size() && sorted[k].idx < term.idx) merged.push_back(sorted[k++]);
      merged.push_back(term);
    }
    OV_TRY(poll_.step(1 + (sorted.size() - k) / 64));
    merged.insert(merged.end(), sorted.begin() + static_cast<std::ptrdiff_t>(k), sorted.end());
    lin.assign_sorted(std::move(merged));
    lin_extra = {};
  }

  if (e.quadratic) {
    const auto keep_row = [&](TwoVarTerm& row) {
      if (done(row.idx)) return false;
      auto& entries = row.neighborhood.terms;
      const auto last = std::remove_if(entries.begin(), entries.end(), [&](const OneVarTerm& t) {
        return done(t.idx) ||
               (t.bias == 0.0 && !kept_quad.contains(uint64_t{row.idx} << 32 | t.idx));
      });
      entries.erase(last, entries.end());
      return !entries.empty();
    };
    const auto step = [&](uint64_t weight) { return poll_.step(weight); };
    if (work.extra && work.extra->table) {
      OV_TRY(work.extra->table->write_back(keep_row, step));
      work.extra->table.reset();
    } else {
      OV_TRY(RowTable::filter(*e.quadratic, keep_row, step));
    }
    if (e.quadratic->adj.empty()) e.quadratic.reset();
  }
  if (e.higher_order) {
    if (work.higher_zeros) {
      std::erase_if(e.higher_order->entries, [&](const auto& entry) {
        return entry.second == 0.0 && !kept_higher.contains(entry.first);
      });
    }
    if (e.higher_order->entries.empty()) e.higher_order.reset();
  }
  // A rebuilt expression's offset is a sum begun at 0.0, never -0.0.
  if (e.offset == 0.0) e.offset = 0.0;
  // Release what the steps needed.
  work.extra.reset();
  work.zeros = {};
  return {};
}

Status SequentialSubstitution::write_back() {
  if (finished_) return {};
  finished_ = true;
  if (direct_ || next_ == 0) return {};
  for (Work& work : work_) {
    const Expression& e = *work.expr;
    OV_TRY(poll_.step(1 + e.linear.biases.size() + (e.quadratic ? e.quadratic->adj.size() : 0) +
                      (work.extra ? work.extra->lin_extra.size() : 0)));
    OV_TRY(normalise(work));
  }
  return {};
}

Status SequentialSubstitution::finish() {
  OV_TRY(write_back());
  if (direct_ || removed_) return {};
  // A stop leaves the model to drop: its environment is emptied, not put back as it was.
  OV_TRY(model_.environment.write()->remove_variables(std::span(targets_).first(next_), poll_,
                                                      VariableTable::OnStop::kClear));
  removed_ = true;
  return {};
}

PassStatus end_substitution(SequentialSubstitution& substitution, PassStatus steps) {
  if (!steps) {
    if (steps.error().interrupted()) {
      substitution.abandon();
    } else {
      (void)substitution.finish();  // the steps' failure is the one reported
    }
    return steps;
  }
  if (auto finished = substitution.finish(); !finished) {
    return fail(TranspileError::external(std::move(finished).error()));
  }
  return {};
}

}  // namespace ov
