// The additive algebra of expressions and the small forms with one variable.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "base/interrupt.hpp"
#include "core/expression/expression.hpp"
#include "core/expression/store_copy.hpp"
#include "core/ops/single_term.hpp"

namespace ov {

namespace {

// An append-only list that keeps its first N items inline: the log of a small addition
// allocates nothing. Room is made up front, so `push` never fails.
template <class T, size_t N>
class SmallLog {
 public:
  void reserve(size_t count) {
    if (count > N) heap_.reserve(count - N);
  }
  void push(const T& item) noexcept {
    if (size_ < N) {
      inline_[size_] = item;
    } else {
      heap_.push_back(item);  // within the reserved room
    }
    ++size_;
  }
  size_t size() const noexcept { return size_; }
  const T& operator[](size_t k) const noexcept { return k < N ? inline_[k] : heap_[k - N]; }

 private:
  std::array<T, N> inline_;
  std::vector<T> heap_;
  size_t size_ = 0;
};

// Undoes the entries that a merge into a present store touched, should a later allocation of
// the same addition fail: old coefficients come back, new entries and new rows go.
class MergeLog {
 public:
  void reserve(size_t quadratic, size_t higher) {
    quadratic_.reserve(quadratic);
    higher_.reserve(higher);
  }
  void quadratic(uint32_t i, uint32_t j, double old, bool created, bool new_row) noexcept {
    quadratic_.push({i, j, old, created, new_row});
  }
  void higher(HigherOrder::Map::value_type* slot, double old, bool created) noexcept {
    higher_.push({slot, old, created});
  }
  void undo(Expression& e) noexcept {
    for (size_t k = higher_.size(); k-- > 0;) {
      const HigherSlot& h = higher_[k];
      if (h.created) {
        e.higher_order->entries.erase(h.slot->first);  // by key: a rehash moved no element
      } else {
        h.slot->second = h.old;
      }
    }
    for (size_t k = quadratic_.size(); k-- > 0;) {
      const QuadraticSlot& q = quadratic_[k];
      TwoVarTerm* row = e.quadratic->adj.find(std::min(q.i, q.j));
      auto& terms = row->neighborhood.terms;
      const size_t pos = row->neighborhood.lower_bound(std::max(q.i, q.j));
      if (q.created) {
        terms.erase(terms.begin() + static_cast<std::ptrdiff_t>(pos));
        if (q.new_row) e.quadratic->adj.erase(row->idx);
      } else {
        terms[pos].bias = q.old;
      }
    }
  }

 private:
  struct QuadraticSlot {
    uint32_t i, j;
    double old;
    bool created;
    bool new_row;
  };
  struct HigherSlot {
    HigherOrder::Map::value_type* slot;
    double old;
    bool created;
  };
  SmallLog<QuadraticSlot, 4> quadratic_;
  SmallLog<HigherSlot, 4> higher_;
};

// A merge of at least this many entries, and of at least an eighth of the target's, is made aside.
constexpr size_t kAsideEntries = size_t{1} << 16;
// Below that, a row of this many entries or more merged into a stored row as long is made aside:
// an entry inserted into a row shifts the entries after it, so entry by entry such rows would
// cost the product of their lengths.
constexpr size_t kAsideRowEntries = 64;
// Entries of a row merged aside between two steps.
constexpr size_t kAsidePiece = size_t{1} << 12;

// The rows of `other` with a nonzero entry, each merged aside with the target's row of that index:
// its entries, other's nonzero ones added to them (new ones from 0.0), as the logged merge adds
// them, given to `take(idx, merged)` in row order. Nothing of the target changes here, so a stop
// leaves nothing to undo, and a merge that meets every entry costs a pass over the two rows
// instead of a search per entry. With `least`, only the rows that hold at least that many
// entries, as does the target's row. `take` may change the target's row of `idx`, or make it.
template <class Take>
Status merge_rows(const Quadratic& target, const Quadratic& other, InterruptPoll& poll,
                  size_t least, Take&& take) {
  for (const TwoVarTerm& row : other.adj) {
    if (row.neighborhood.size() < least) continue;
    const TwoVarTerm* old = target.adj.find(row.idx);
    const std::vector<OneVarTerm>* kept = old != nullptr ? &old->neighborhood.terms : nullptr;
    if (least != 0 && (kept == nullptr || kept->size() < least)) continue;
    OV_TRY(poll.step(1 + row.neighborhood.size() + (kept != nullptr ? kept->size() : 0)));
    Neighborhood merged;
    merged.terms.reserve((kept != nullptr ? kept->size() : 0) + row.neighborhood.size());
    size_t i = 0;
    bool touched = false;
    size_t left = kAsidePiece;
    for (const OneVarTerm& t : row.neighborhood) {
      if (--left == 0) {
        left = kAsidePiece;
        OV_TRY(poll.step(kAsidePiece));
      }
      if (t.bias == 0.0) continue;
      touched = true;
      for (; kept != nullptr && i < kept->size() && (*kept)[i].idx < t.idx; ++i)
        merged.terms.push_back((*kept)[i]);
      if (kept != nullptr && i < kept->size() && (*kept)[i].idx == t.idx) {
        merged.terms.push_back({(*kept)[i].bias + t.bias, t.idx});
        ++i;
      } else {
        merged.terms.push_back({0.0 + t.bias, t.idx});
      }
    }
    if (!touched) continue;
    for (; kept != nullptr && i < kept->size(); ++i) merged.terms.push_back((*kept)[i]);
    take(row.idx, std::move(merged));
  }
  return {};
}

// The merged rows of `merge_rows`, kept aside.
Result<std::vector<TwoVarTerm>> merged_rows(const Quadratic& target, const Quadratic& other,
                                            InterruptPoll& poll, size_t least = 0) {
  std::vector<TwoVarTerm> out;
  OV_TRY(merge_rows(target, other, poll, least, [&](uint32_t idx, Neighborhood merged) {
    out.push_back(TwoVarTerm{idx, std::move(merged)});
  }));
  return out;
}

// Swaps the rows merged aside (ascending, each present in `rows`) with the stored ones. Cannot
// stop, so it walks the stored rows alongside where the merge meets many of them: a search for
// each of a million rows takes a third of a second.
void swap_in(QuadraticRows& rows, std::vector<TwoVarTerm>& aside) noexcept {
  if (8 * aside.size() < rows.size()) {
    for (TwoVarTerm& row : aside) std::swap(rows.find(row.idx)->neighborhood, row.neighborhood);
    return;
  }
  auto stored = rows.begin();
  for (TwoVarTerm& row : aside) {
    while (stored->idx != row.idx) ++stored;
    std::swap(stored->neighborhood, row.neighborhood);
  }
}

}  // namespace

// Strong guarantee (`Restore`): stores that would be copied whole are copied aside first, merges
// into present stores are logged and undone if an allocation fails or the interrupt hook asks to
// stop (merging millions of entries takes a second), and the linear store, whose merge is itself
// strong, goes last. A large quadratic merge is made aside instead, its rows swapped in at the
// end, so that a stop has nothing to undo (undoing millions of entries takes as long as making
// them); so are the long rows of a smaller one that meet long stored rows. `Drop` logs nothing
// and puts a large merge's rows in place as they are made: its caller drops the target when the
// addition fails.
Status Expression::add_assign(const Expression& other, InterruptPoll& poll, OnFailure on_failure) {
  OV_TRY(check_same_environment(environment, other.environment));
  std::optional<Quadratic> quadratic_copy;
  std::optional<HigherOrder> higher_copy;
  if (other.quadratic && !quadratic) quadratic_copy = OV_TRY(copy_store(*other.quadratic, poll));
  if (other.higher_order && !higher_order)
    higher_copy = OV_TRY(copy_store(*other.higher_order, poll));
  bool merge_quadratic = other.quadratic && quadratic;
  const bool merge_higher = other.higher_order && higher_order;
  std::vector<TwoVarTerm> aside;
  if (merge_quadratic) {
    const size_t entries = other.quadratic->stored();
    if (entries >= kAsideEntries && 8 * entries >= quadratic->stored()) {
      if (on_failure == OnFailure::Drop && &other != this) {
        // Nothing is undone for a target dropped on failure: each merged row takes its place at
        // once, and the row it replaces is freed there, between polls, rather than all of them
        // after the last (a million rows take a few hundredths of a second to free).
        OV_TRY(merge_rows(*quadratic, *other.quadratic, poll, 0,
                          [&](uint32_t idx, Neighborhood merged) {
                            std::swap(quadratic->adj.find_or_insert(idx).neighborhood, merged);
                          }));
      } else {
        aside = OV_TRY(merged_rows(*quadratic, *other.quadratic, poll));
      }
      merge_quadratic = false;
    } else {
      // The long rows that meet long stored rows; the logged merge passes over them.
      aside = OV_TRY(merged_rows(*quadratic, *other.quadratic, poll, kAsideRowEntries));
    }
  }
  const bool logged = on_failure == OnFailure::Restore;
  MergeLog log;
  if (logged && (merge_quadratic || merge_higher)) {
    log.reserve(merge_quadratic ? other.quadratic->stored() : 0,
                merge_higher ? other.higher_order->entries.size() : 0);
  }
  // The rows made for the merge aside, taken back with the logged entries.
  std::vector<uint32_t> created_rows;
  created_rows.reserve(aside.size());
  const auto take_back = [&]() noexcept {
    if (logged) log.undo(*this);
    for (const uint32_t idx : created_rows) quadratic->adj.erase(idx);
  };
  const auto stopped = [&]() -> std::optional<Status> {
    Status go_on = poll.step();
    if (go_on) [[likely]]
      return std::nullopt;
    take_back();
    return go_on;
  };
  try {
    // The rows the target lacks are made now, while a failed allocation can still be undone; the
    // merged rows are swapped in at the end, which cannot fail.
    for (const TwoVarTerm& row : aside) {
      if (std::optional<Status> stop = stopped()) return *stop;
      bool created = false;
      quadratic->adj.find_or_insert(row.idx, &created);
      if (created) created_rows.push_back(row.idx);
    }
    if (merge_quadratic) {
      auto next_aside = aside.begin();
      for (const auto& row : other.quadratic->adj) {
        if (next_aside != aside.end() && next_aside->idx == row.idx) {
          ++next_aside;
          continue;
        }
        for (const auto& t : row.neighborhood) {
          if (std::optional<Status> stop = stopped()) return *stop;
          if (t.bias == 0.0) continue;
          bool new_row = false;
          Neighborhood& entries =
              quadratic->adj.find_or_insert(std::min(row.idx, t.idx), &new_row).neighborhood;
          const size_t before = entries.size();
          // A new row has room for its first entry, so this allocates only for an old row.
          double& slot = entries.entry(std::max(row.idx, t.idx));
          if (logged) log.quadratic(row.idx, t.idx, slot, entries.size() != before, new_row);
          slot += t.bias;
        }
      }
    }
    if (merge_higher) {
      for (const auto& [key, value] : other.higher_order->entries) {
        if (std::optional<Status> stop = stopped()) return *stop;
        if (value == 0.0) continue;
        auto it = higher_order->entries.find(key);
        const bool created = it == higher_order->entries.end();
        if (created) it = higher_order->entries.emplace(key, 0.0).first;
        const double old = it->second;
        it->second += value;
        if (logged) log.higher(&*it, old, created);
      }
    }
    // The linear merge leaves the store as it was when stopped.
    Status linear_added;
    if (other.linear.biases.empty()) {
    } else if (other.linear.biases.chunk_count() == 1) {
      // One chunk is one contiguous run.
      linear_added = linear.add_sorted_terms(
          std::span<const OneVarTerm>(&*other.linear.biases.begin(), other.linear.biases.size()),
          poll);
    } else {
      Result<std::vector<OneVarTerm>> terms = other.linear.biases.to_vector(poll);
      linear_added = terms ? linear.add_sorted_terms(*terms, poll) : Status(fail(terms.error()));
    }
    if (!linear_added) {
      take_back();
      return linear_added;
    }
  } catch (...) {
    take_back();
    throw;
  }
  if (!aside.empty()) swap_in(quadratic->adj, aside);
  offset += other.offset;
  if (quadratic_copy) quadratic = std::move(quadratic_copy);
  if (higher_copy) higher_order = std::move(higher_copy);
  return {};
}

Status Expression::add_assign(const Expression& other) {
  InterruptPoll poll;
  return add_assign(other, poll, OnFailure::Restore);
}

void Expression::scale(double factor) {
  offset = factor * offset;
  if (factor != 0.0) {
    // Stored zeros stay 0.0, even for an infinite or NaN factor.
    for (auto& t : linear.biases) {
      if (t.bias != 0.0) t.bias = factor * t.bias;
    }
    if (quadratic) {
      for (auto& row : quadratic->adj) {
        for (auto& t : row.neighborhood.terms) {
          if (t.bias != 0.0) t.bias = factor * t.bias;
        }
      }
    }
    if (higher_order) {
      for (auto& [key, value] : higher_order->entries) {
        if (value != 0.0) value = factor * value;
      }
    }
    return;
  }
  linear.biases.clear();
  if (quadratic) quadratic->adj.clear();
  if (higher_order) higher_order->entries = HigherOrder::Map();
}

namespace {

// Below this many stored terms a walk over every term runs whole, after one weighted step: it
// takes well under a millisecond.
constexpr size_t kWholeWalk = size_t{1} << 16;
// Linear and quadratic entries walked between two polls at the weight of one: they lie side by
// side, a nanosecond or two each; a higher-order term is a node of its own.
constexpr uint64_t kFlatPerStep = 16;

// Every stored coefficient in one order (linear terms, quadratic rows, higher-order map) given
// to `visit(double&)` until it returns false, stepping `poll` as it goes.
template <class Visit>
Status for_each_coefficient(Expression& e, InterruptPoll& poll, Visit&& visit) {
  uint64_t left = kFlatPerStep;
  const auto flat = [&]() -> Status {
    if (--left != 0) [[likely]]
      return {};
    left = kFlatPerStep;
    return poll.step();
  };
  for (OneVarTerm& t : e.linear.biases) {
    OV_TRY(flat());
    if (!visit(t.bias)) return {};
  }
  if (e.quadratic) {
    for (TwoVarTerm& row : e.quadratic->adj) {
      for (OneVarTerm& t : row.neighborhood.terms) {
        OV_TRY(flat());
        if (!visit(t.bias)) return {};
      }
    }
  }
  if (e.higher_order) {
    for (auto& [key, value] : e.higher_order->entries) {
      OV_TRY(poll.step());
      if (!visit(value)) return {};
    }
  }
  return {};
}

}  // namespace

Status Expression::scale(double factor, InterruptPoll& poll, OnFailure on_failure) {
  const size_t terms = stored_terms();
  if (factor == 0.0 || terms < kWholeWalk) {
    // Emptying the stores is freeing them: it may not stop halfway.
    OV_TRY(poll.step(1 + (factor == 0.0 ? 0 : terms / kFlatPerStep)));
    scale(factor);
    return {};
  }
  // The old coefficients in walk order, to be put back on a stop.
  std::vector<double> old;
  const bool logged = on_failure == OnFailure::Restore;
  if (logged) old.reserve(terms);
  Status walked = for_each_coefficient(*this, poll, [&](double& c) {
    if (logged) old.push_back(c);
    if (c != 0.0) c = factor * c;
    return true;
  });
  if (!walked) {
    if (logged) {
      size_t k = 0;
      InterruptPoll never = InterruptPoll::never();
      (void)for_each_coefficient(*this, never, [&](double& c) {
        if (k == old.size()) return false;
        c = old[k++];
        return true;
      });
    }
    return walked;
  }
  offset = factor * offset;
  return {};
}

Result<Expression> Expression::neg(InterruptPoll& poll) && {
  const size_t terms = stored_terms();
  if (terms < kWholeWalk) {
    OV_TRY(poll.step(1 + terms / kFlatPerStep));
    return std::move(*this).neg();
  }
  offset = -offset;
  OV_TRY(linear.biases.retain(
      [](OneVarTerm& t) noexcept {
        t.bias = -t.bias;
        return t.bias != 0.0;
      },
      poll));
  if (quadratic) {
    for (auto& row : quadratic->adj) {
      auto& entries = row.neighborhood.terms;
      // A row may hold millions of entries: a step per piece of it.
      size_t n = 0;
      for (size_t lo = 0; lo < entries.size(); lo += kInterruptPollInterval) {
        const size_t hi = std::min(entries.size(), lo + kInterruptPollInterval);
        OV_TRY(poll.step(1 + (hi - lo) / kFlatPerStep));
        for (size_t k = lo; k < hi; ++k) {
          const OneVarTerm t = entries[k];
          if (t.bias != 0.0) entries[n++] = {-t.bias, t.idx};
        }
      }
      entries.resize(n);
    }
  }
  if (higher_order) {
    for (auto& [key, value] : higher_order->entries) {
      OV_TRY(poll.step());
      value = -value;
    }
  }
  return std::move(*this);
}

Expression Expression::neg() && {
  offset = -offset;
  linear.biases.retain([](OneVarTerm& t) noexcept {
    t.bias = -t.bias;
    return t.bias != 0.0;
  });
  if (quadratic) {
    // Rows stay, even when left without entries.
    for (auto& row : quadratic->adj) {
      auto& entries = row.neighborhood.terms;
      size_t n = 0;
      for (const auto& t : entries) {
        if (t.bias != 0.0) entries[n++] = {-t.bias, t.idx};
      }
      entries.resize(n);
    }
  }
  if (higher_order) {
    for (auto& [key, value] : higher_order->entries) value = -value;
  }
  return std::move(*this);
}

Result<Expression> Expression::sub(const Expression& right) const {
  InterruptPoll poll;
  Expression result = OV_TRY(clone(poll));
  OV_TRY(result.add_assign(OV_TRY(OV_TRY(right.clone(poll)).neg(poll)), poll, OnFailure::Drop));
  return result;
}

Result<Expression> Expression::plus_var(Expression e, const VarRef& v, double sign) {
  OV_TRY(check_same_environment(e.environment, v.env()));
  OV_TRY(v.check_exists());
  e.linear.add_term(v.idx(), sign);
  return e;
}

Result<Expression> Expression::add_var(const VarRef& v) const {
  InterruptPoll poll;
  return plus_var(OV_TRY(clone(poll)), v, 1.0);
}

Result<Expression> Expression::sub_var(const VarRef& v) const {
  InterruptPoll poll;
  return plus_var(OV_TRY(clone(poll)), v, -1.0);
}

Result<Expression> VarRef::sub_expr(const Expression& expr) const {
  InterruptPoll poll;
  Expression result = OV_TRY(OV_TRY(expr.clone(poll)).neg(poll));
  OV_TRY(check_same_environment(expr.environment, env_));
  OV_TRY(check_exists());
  result.linear.add_term(idx_, 1.0);
  return result;
}

Result<Expression> VarRef::mul_scalar(double factor) const {
  OV_TRY(check_exists());
  // `scale` of 1.0 * self, without a pass over the store: the same offset and term, none for a
  // zero factor.
  return LinearForm::scaled(factor).build(*this);
}

Result<Expression> VarRef::neg() const {
  OV_TRY(check_exists());
  Expression result(env_);
  result.linear.add_term(idx_, -1.0);
  return result;
}

Result<Expression> VarRef::sub_var(const VarRef& other) const {
  OV_TRY(check_same_environment(env_, other.env_));
  OV_TRY(check_exists());
  OV_TRY(other.check_exists());
  Expression result(env_);
  result.linear.add_term(idx_, 1.0);
  result.linear.add_term(other.idx_, -1.0);
  return result;
}

}  // namespace ov
