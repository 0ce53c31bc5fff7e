// The accumulator of `quicksum`: gathering, checks and the merges into the term stores.
#include "core/ops/sum_accumulator.hpp"

#include <algorithm>
#include <utility>

#include "core/expression/store_copy.hpp"
#include "core/expression/variable_check.hpp"
#include "core/utils/index_sort.hpp"
#include "core/utils/polled_copy.hpp"

namespace ov {

namespace {

// Gathered terms past which `flush_if_large` adds them, at the least.
constexpr size_t kFlushTerms = size_t{1} << 15;
// Entries merged into a stored row between two steps: a row of millions is a pause otherwise.
constexpr size_t kMergePiece = size_t{1} << 12;
// The caller's target is copied when it holds at most this many terms per unit of work done
// (copying a term costs less than a unit), and always when it is that small beside one poll's
// worth of work.
constexpr uint64_t kCopyPerWork = 16;

}  // namespace

SumAccumulator::SumAccumulator(ExprSource target, size_t items, Target whose)
    : target_(std::move(target)),
      env_(target_.environment()),
      quadratic_flush_at_(kFlushTerms),
      own_(whose == Target::Own) {
  has_quadratic_ = target_.read([](const Expression& e) { return e.quadratic.has_value(); });
  linear_.reserve(std::min(items, kFlushTerms));
}

void SumAccumulator::note_stop() noexcept {
  env_guard_.reset();
  stopped_ = true;
}

Status SumAccumulator::add(std::span<const SumItem> items) {
  if (settled_) [[unlikely]] {
    // An edit may have dropped the store as well as made one.
    has_quadratic_ = target_.read([](const Expression& e) { return e.quadratic.has_value(); });
    settled_ = false;
  }
  // One unit per item here; items of many terms add those as they are gathered.
  OV_TRY(step(items.size()));
  for (const SumItem& item : items) {
    Status added = gather(item);
    if (!added) {
      if (stopped_) return added;
      OV_TRY(flush());
      return added;
    }
    // Items of many terms each would otherwise gather them all.
    if (quadratic_.size() >= quadratic_flush_at_) [[unlikely]]
      OV_TRY(flush());
  }
  env_guard_.reset();
  return {};
}

void SumAccumulator::add_numbers(std::span<const double> numbers) {
  numbers_.insert(numbers_.end(), numbers.begin(), numbers.end());
}

Status SumAccumulator::gather(const SumItem& item) {
  if (const double* c = std::get_if<double>(&item)) {
    numbers_.push_back(*c);
    return {};
  }
  if (const auto* var = std::get_if<const VarRef*>(&item)) return gather_variable(**var);
  env_guard_.reset();
  if (const auto* run = std::get_if<TermRun>(&item)) {
    OV_TRY(step_terms(run->terms.size() + run->pairs.size() + run->offsets.size()));
    OV_TRY(check_same_environment(env_, *run->env));
    for (const OneVarTerm& t : run->terms) {
      if (t.bias != 0.0) linear_.push_back(t);
    }
    numbers_.insert(numbers_.end(), run->offsets.begin(), run->offsets.end());
    if (!run->pairs.empty()) {
      has_quadratic_ = true;
      OV_TRY(room_for(quadratic_, run->pairs.size()));
      quadratic_.insert(quadratic_.end(), run->pairs.begin(), run->pairs.end());
    }
    return {};
  }
  if (const auto* owned = std::get_if<const Expression*>(&item)) {
    OV_TRY(step_terms((*owned)->stored_terms()));
    if (OV_TRY(gather_terms(**owned))) return {};
    return add_alone(**owned);
  }
  const ExprSource& expr = std::get<ExprSource>(item);
  if (!expr.same(target_) && !(caller_ && expr.same(*caller_))) {
    const bool gathered = OV_TRY(expr.read([&](const Expression& o) -> Result<bool> {
      OV_TRY(step_terms(o.stored_terms()));
      return gather_terms(o);
    }));
    if (gathered) return {};
    return expr.read([&](const Expression& o) { return add_alone(o); });
  }
  // The target itself is added as it stands after the items before it, copied first so that
  // its lock is not taken twice; the copy may stop where the addition may.
  OV_TRY(flush());
  OV_TRY(writing());
  InterruptPoll never = InterruptPoll::never();
  Result<Expression> copy = target_.to_expression(own_ || !written_ ? poll_ : never);
  if (!copy) {
    note_stop();
    return fail(std::move(copy).error());
  }
  return target_.write([&](Expression& t) { return add_whole(t, *copy); });
}

Status SumAccumulator::write_first() {
  const size_t stored = target_.read([](const Expression& e) { return e.stored_terms(); });
  if (stored > kCopyPerWork * std::max<uint64_t>(work_, kInterruptPollInterval)) {
    written_ = true;
    return {};
  }
  Result<Expression> copy = target_.to_expression(poll_);
  if (!copy) {
    stopped_ = true;
    return fail(std::move(copy).error());
  }
  caller_ = std::move(target_);
  target_ = ExprSource::make(std::move(*copy));
  own_ = true;
  return {};
}

void SumAccumulator::commit_copy() {
  // The copy is reached by nothing else, so its lock is free: the caller's is the one waited on.
  target_.write(
      [&](Expression& copy) { caller_->write([&](Expression& t) { std::swap(t, copy); }); });
  target_ = std::move(*caller_);
  caller_.reset();
  own_ = false;
  written_ = true;
}

Status SumAccumulator::add_whole(Expression& t, const Expression& o) {
  // The caller's target once written may not stop; before, a stopped addition is undone.
  InterruptPoll never = InterruptPoll::never();
  const bool may_stop = own_ || !written_;
  Status added = t.add_assign(o, may_stop ? poll_ : never,
                              own_ ? Expression::OnFailure::Drop : Expression::OnFailure::Restore);
  has_quadratic_ = t.quadratic.has_value();
  if (added) {
    written_ = true;
  } else if (added.error().kind() == ErrorKind::Interrupted) {
    stopped_ = true;
  }
  return added;
}

Status SumAccumulator::gather_variable(const VarRef& v) {
  if (v.env().same(env_)) {
    // Held over a run of variables; released before any other lock is taken.
    if (!env_guard_) env_guard_.emplace(env_.read());
    OV_TRY(check_registered(**env_guard_, v.idx()));
  } else {
    env_guard_.reset();
    OV_TRY(check_same_environment(env_, v.env()));
    OV_TRY(v.check_exists());
  }
  linear_.push_back({1.0, v.idx()});
  return {};
}

Result<bool> SumAccumulator::gather_terms(const Expression& o) {
  if (o.higher_order) return false;
  OV_TRY(check_same_environment(env_, o.environment));
  for (const OneVarTerm& t : o.linear.biases) {
    if (t.bias != 0.0) linear_.push_back(t);
  }
  numbers_.push_back(o.offset);
  if (o.quadratic) {
    if (!has_quadratic_) {
      // The first store arriving is copied whole, stored zeros and empty rows included, between
      // polls (a store of millions of entries).
      Result<Quadratic> copied = copy_store(*o.quadratic, poll_);
      if (!copied) {
        note_stop();
        return fail(std::move(copied).error());
      }
      first_quadratic_ = std::move(*copied);
      has_quadratic_ = true;
    } else {
      for (const TwoVarTerm& row : o.quadratic->adj) {
        OV_TRY(room_for(quadratic_, row.neighborhood.size()));
        for (const OneVarTerm& t : row.neighborhood) {
          if (t.bias != 0.0) quadratic_.push_back({row.idx, t.idx, t.bias});
        }
      }
    }
  }
  return true;
}

Status SumAccumulator::add_alone(const Expression& o) {
  OV_TRY(flush());
  OV_TRY(writing());
  return target_.write([&](Expression& t) { return add_whole(t, o); });
}

template <class T>
Status SumAccumulator::room_for(std::vector<T>& list, size_t more) {
  if (list.capacity() - list.size() >= more) [[likely]]
    return {};
  InterruptPoll never = InterruptPoll::never();
  Status grown = polled_reserve_more(list, more, written_ && !own_ ? never : poll_);
  if (!grown) note_stop();
  return grown;
}

Status SumAccumulator::flush_if_large() {
  if (quadratic_.size() >= quadratic_flush_at_) return flush();
  if (linear_.size() < kFlushTerms) return {};
  env_guard_.reset();  // expression locks come before environment locks
  const size_t stored = target_.read([](const Expression& e) { return e.linear.biases.size(); });
  if (linear_.size() >= stored) return flush();
  return {};
}

Status SumAccumulator::settle() {
  OV_TRY(flush());
  commit();
  settled_ = true;
  return {};
}

Status SumAccumulator::finish() {
  OV_TRY(flush());
  commit();
  return {};
}

Status SumAccumulator::flush() {
  // Expression locks come before environment locks everywhere.
  env_guard_.reset();
  if (linear_.empty() && numbers_.empty() && quadratic_.empty() && !first_quadratic_) return {};
  const auto by_index = [](const OneVarTerm& a, const OneVarTerm& b) { return a.idx < b.idx; };
  // Large batches are put in order before the target is written, asking the hook as they go;
  // the linear store sorts a small one itself.
  const bool ascending = std::is_sorted(linear_.begin(), linear_.end(), by_index);
  if (!ascending && linear_.size() >= kInterruptPollInterval) {
    std::vector<OneVarTerm> sorted;
    OV_TRY(stable_sort_by_index(
        std::span<const OneVarTerm>(linear_), sorted, [](const OneVarTerm& t) { return t.idx; },
        [&](uint64_t weight) { return step(weight); }));
    linear_ = std::move(sorted);
  }
  if (!quadratic_.empty()) {
    // Stable: entries of one pair keep their order, so their sums round as one by one.
    OV_TRY(stable_sort_by_index_pair(
        quadratic_, [](const QuadraticTerm& q) { return q.row; },
        [](const QuadraticTerm& q) { return q.column; },
        [&](uint64_t weight) { return step(weight); }));
  }
  const bool sorted = ascending || linear_.size() >= kInterruptPollInterval;
  // Distinct nonzero terms in index order are the store itself.
  const bool distinct = sorted &&
                        std::adjacent_find(linear_.begin(), linear_.end(),
                                           [](const OneVarTerm& a, const OneVarTerm& b) {
                                             return a.idx == b.idx;
                                           }) == linear_.end() &&
                        std::none_of(linear_.begin(), linear_.end(),
                                     [](const OneVarTerm& t) { return t.bias == 0.0; });
  OV_TRY(writing());
  // The stored terms this flush passes over besides its own: the next quadratic batch is made at
  // least as large, so that the passes cost no more than the terms gathered.
  size_t passed = 0;
  OV_TRY(target_.write([&](Expression& t) -> Status {
    if (!linear_.empty() && !t.linear.biases.empty() &&
        std::ranges::min(linear_, {}, &OneVarTerm::idx).idx <= t.linear.biases.back().idx)
      passed += t.linear.biases.size();
    if (distinct && t.linear.biases.empty()) {
      t.linear.biases.assign_sorted(std::move(linear_));
      linear_ = {};
    } else if (sorted) {
      t.linear.add_sorted_terms(linear_);
    } else {
      t.linear.add_terms(linear_);
    }
    for (double c : numbers_) t.offset = t.offset + c;
    if (first_quadratic_) {
      if (!t.quadratic) {
        t.quadratic = std::move(*first_quadratic_);
      } else {
        // A store made meanwhile by another edit: the first one is added like the others, ahead
        // of them, so the batch is put in order again.
        std::vector<QuadraticTerm> first;
        for (const TwoVarTerm& row : first_quadratic_->adj) {
          for (const OneVarTerm& e : row.neighborhood) {
            if (e.bias != 0.0) first.push_back({row.idx, e.idx, e.bias});
          }
        }
        quadratic_.insert(quadratic_.begin(), first.begin(), first.end());
        stable_sort_by_index_pair(
            quadratic_, [](const QuadraticTerm& q) { return q.row; },
            [](const QuadraticTerm& q) { return q.column; });
      }
    }
    if (!quadratic_.empty()) {
      if (!t.quadratic) t.quadratic.emplace();
      OV_TRY(merge_quadratic(*t.quadratic, passed));
    }
    has_quadratic_ = t.quadratic.has_value();
    return {};
  }));
  quadratic_flush_at_ = std::max(kFlushTerms, passed);
  linear_.clear();
  numbers_.clear();
  quadratic_.clear();
  first_quadratic_.reset();
  return {};
}

// Row by row, in place: an entry met in the batch starts from its stored value (0.0 when new)
// and adds the batch's coefficients in their order. A row only gains entries above its last
// one is appended to, its room at least doubled when it grows; another is merged through a
// reused buffer, stepping as it goes. Rows the batch does not name are not touched, so a flush
// costs in proportion to the batch and the rows it merges, whose entries are added to `passed`.
// Only a target of the sum's own is stopped halfway.
Status SumAccumulator::merge_quadratic(Quadratic& store, size_t& passed) {
  size_t k = 0;
  while (k < quadratic_.size()) {
    const uint32_t row_idx = quadratic_[k].row;
    size_t end = k + 1;
    while (end < quadratic_.size() && quadratic_[end].row == row_idx) ++end;
    std::vector<OneVarTerm>& entries = store.adj.find_or_insert(row_idx).neighborhood.terms;
    OV_TRY(step(1 + (end - k)));
    if (entries.empty() || entries.back().idx < quadratic_[k].column) {
      OV_TRY(room_for(entries, end - k));
      while (k < end) {
        OneVarTerm entry{0.0, quadratic_[k].column};
        for (; k < end && quadratic_[k].column == entry.idx; ++k) entry.bias += quadratic_[k].bias;
        entries.push_back(entry);
      }
      continue;
    }
    passed += entries.size();
    merged_.clear();
    merged_.reserve(entries.size() + (end - k));
    auto old_entry = entries.begin();
    size_t left = kMergePiece;
    while (old_entry != entries.end() || k < end) {
      if (--left == 0) [[unlikely]] {
        left = kMergePiece;
        OV_TRY(step(kMergePiece));
      }
      if (k == end || (old_entry != entries.end() && old_entry->idx < quadratic_[k].column)) {
        merged_.push_back(*old_entry++);
        continue;
      }
      OneVarTerm entry{0.0, quadratic_[k].column};
      if (old_entry != entries.end() && old_entry->idx == entry.idx) entry = *old_entry++;
      for (; k < end && quadratic_[k].column == entry.idx; ++k) entry.bias += quadratic_[k].bias;
      merged_.push_back(entry);
    }
    entries.assign(merged_.begin(), merged_.end());
  }
  return {};
}

}  // namespace ov
