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

}  // namespace

// Strong guarantee (`Restore`): stores that would be copied whole are copied aside first, merges
// into present stores are logged and undone if an allocation fails or the interrupt hook asks to
// stop (merging millions of entries takes a second), and the linear store, whose merge is itself
// strong, goes last. `Drop` logs nothing: its caller drops the target when the addition fails.
Status Expression::add_assign(const Expression& other, InterruptPoll& poll, OnFailure on_failure) {
  OV_TRY(check_same_environment(environment, other.environment));
  std::optional<Quadratic> quadratic_copy;
  std::optional<HigherOrder> higher_copy;
  if (other.quadratic && !quadratic) quadratic_copy = OV_TRY(copy_store(*other.quadratic, poll));
  if (other.higher_order && !higher_order)
    higher_copy = OV_TRY(copy_store(*other.higher_order, poll));
  const bool merge_quadratic = other.quadratic && quadratic;
  const bool merge_higher = other.higher_order && higher_order;
  const bool logged = on_failure == OnFailure::Restore;
  MergeLog log;
  if (logged && (merge_quadratic || merge_higher)) {
    log.reserve(merge_quadratic ? other.quadratic->stored() : 0,
                merge_higher ? other.higher_order->entries.size() : 0);
  }
  const auto stopped = [&]() -> std::optional<Status> {
    Status go_on = poll.step();
    if (go_on) [[likely]]
      return std::nullopt;
    if (logged) log.undo(*this);
    return go_on;
  };
  try {
    if (merge_quadratic) {
      for (const auto& row : other.quadratic->adj) {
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
    if (other.linear.biases.empty()) {
    } else if (other.linear.biases.chunk_count() == 1) {
      // One chunk is one contiguous run.
      linear.add_sorted_terms(
          std::span<const OneVarTerm>(&*other.linear.biases.begin(), other.linear.biases.size()));
    } else {
      linear.add_sorted_terms(other.linear.biases.to_vector());
    }
  } catch (...) {
    if (logged) log.undo(*this);
    throw;
  }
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
  OV_TRY(result.add_assign(OV_TRY(right.clone(poll)).neg(), poll, OnFailure::Drop));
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
  Expression result = OV_TRY(expr.clone(poll)).neg();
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
