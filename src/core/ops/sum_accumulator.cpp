// The accumulator of `quicksum`: gathering, checks and the merges into the term stores.
#include "core/ops/sum_accumulator.hpp"

#include <algorithm>
#include <utility>

#include "core/expression/variable_check.hpp"
#include "core/utils/index_sort.hpp"

namespace ov {

namespace {

// Gathered terms past which `flush_if_large` adds them.
constexpr size_t kFlushTerms = size_t{1} << 15;

}  // namespace

SumAccumulator::SumAccumulator(ExprSource target, size_t items)
    : target_(std::move(target)), env_(target_.environment()) {
  has_quadratic_ = target_.read([](const Expression& e) { return e.quadratic.has_value(); });
  linear_.reserve(std::min(items, kFlushTerms));
}

Status SumAccumulator::add(std::span<const SumItem> items) {
  if (settled_) [[unlikely]] {
    // An edit may have dropped the store as well as made one.
    has_quadratic_ = target_.read([](const Expression& e) { return e.quadratic.has_value(); });
    settled_ = false;
  }
  for (const SumItem& item : items) {
    Status added = gather(item);
    if (!added) {
      flush();
      return added;
    }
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
    OV_TRY(check_same_environment(env_, *run->env));
    for (const OneVarTerm& t : run->terms) {
      if (t.bias != 0.0) linear_.push_back(t);
    }
    numbers_.insert(numbers_.end(), run->offsets.begin(), run->offsets.end());
    if (!run->pairs.empty()) {
      has_quadratic_ = true;
      quadratic_.insert(quadratic_.end(), run->pairs.begin(), run->pairs.end());
    }
    return {};
  }
  if (const auto* owned = std::get_if<const Expression*>(&item)) {
    if (OV_TRY(gather_terms(**owned))) return {};
    return add_alone(**owned);
  }
  const ExprSource& expr = std::get<ExprSource>(item);
  if (!expr.same(target_)) {
    if (OV_TRY(expr.read([&](const Expression& o) { return gather_terms(o); }))) return {};
    return expr.read([&](const Expression& o) { return add_alone(o); });
  }
  // The target itself is added as it stands after the items before it.
  flush();
  return write_with_read(target_, expr, [&](Expression& t, const Expression& o) -> Status {
    OV_TRY(t.add_assign(o));
    has_quadratic_ = t.quadratic.has_value();
    return {};
  });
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
      // The first store arriving is copied whole, stored zeros and empty rows included.
      first_quadratic_ = *o.quadratic;
      has_quadratic_ = true;
    } else {
      for (const TwoVarTerm& row : o.quadratic->adj) {
        for (const OneVarTerm& t : row.neighborhood) {
          if (t.bias != 0.0) quadratic_.push_back({row.idx, t.idx, t.bias});
        }
      }
    }
  }
  return true;
}

Status SumAccumulator::add_alone(const Expression& o) {
  flush();
  return target_.write([&](Expression& t) -> Status {
    OV_TRY(t.add_assign(o));
    has_quadratic_ = t.quadratic.has_value();
    return {};
  });
}

void SumAccumulator::flush_if_large() {
  if (quadratic_.size() >= kFlushTerms) {
    flush();
    return;
  }
  if (linear_.size() < kFlushTerms) return;
  env_guard_.reset();  // expression locks come before environment locks
  const size_t stored = target_.read([](const Expression& e) { return e.linear.biases.size(); });
  if (linear_.size() >= stored) flush();
}

void SumAccumulator::settle() {
  flush();
  settled_ = true;
}

void SumAccumulator::flush() {
  // Expression locks come before environment locks everywhere.
  env_guard_.reset();
  if (linear_.empty() && numbers_.empty() && quadratic_.empty() && !first_quadratic_) return;
  const auto by_index = [](const OneVarTerm& a, const OneVarTerm& b) { return a.idx < b.idx; };
  const bool ascending = std::is_sorted(linear_.begin(), linear_.end(), by_index);
  // Distinct nonzero terms in index order are the store itself.
  const bool distinct = ascending &&
                        std::adjacent_find(linear_.begin(), linear_.end(),
                                           [](const OneVarTerm& a, const OneVarTerm& b) {
                                             return a.idx == b.idx;
                                           }) == linear_.end() &&
                        std::none_of(linear_.begin(), linear_.end(),
                                     [](const OneVarTerm& t) { return t.bias == 0.0; });
  target_.write([&](Expression& t) {
    if (distinct && t.linear.biases.empty()) {
      t.linear.biases.assign_sorted(std::move(linear_));
      linear_ = {};
    } else if (ascending) {
      t.linear.add_sorted_terms(linear_);
    } else {
      t.linear.add_terms(linear_);
    }
    for (double c : numbers_) t.offset = t.offset + c;
    if (first_quadratic_) {
      if (!t.quadratic) {
        t.quadratic = std::move(*first_quadratic_);
      } else {
        // A store made meanwhile by another edit: the first one is added like the others.
        std::vector<QuadraticTerm> first;
        for (const TwoVarTerm& row : first_quadratic_->adj) {
          for (const OneVarTerm& e : row.neighborhood) {
            if (e.bias != 0.0) first.push_back({row.idx, e.idx, e.bias});
          }
        }
        quadratic_.insert(quadratic_.begin(), first.begin(), first.end());
      }
    }
    if (!quadratic_.empty()) {
      // Stable: entries of one pair keep their order, so their sums round as one by one.
      stable_sort_by_index_pair(
          quadratic_, [](const QuadraticTerm& q) { return q.row; },
          [](const QuadraticTerm& q) { return q.column; });
      if (!t.quadratic) t.quadratic.emplace();
      merge_quadratic(*t.quadratic);
    }
    has_quadratic_ = t.quadratic.has_value();
  });
  linear_.clear();
  numbers_.clear();
  quadratic_.clear();
  first_quadratic_.reset();
}

// Row by row, in place: an entry met in the batch starts from its stored value (0.0 when new)
// and adds the batch's coefficients in their order. A row only gains entries above its last
// one is appended to; another is merged through a reused buffer. Rows the batch does not name
// are not touched, so a flush costs in proportion to the batch and the rows it names.
void SumAccumulator::merge_quadratic(Quadratic& store) {
  size_t k = 0;
  while (k < quadratic_.size()) {
    const uint32_t row_idx = quadratic_[k].row;
    size_t end = k + 1;
    while (end < quadratic_.size() && quadratic_[end].row == row_idx) ++end;
    std::vector<OneVarTerm>& entries = store.adj.find_or_insert(row_idx).neighborhood.terms;
    if (entries.empty() || entries.back().idx < quadratic_[k].column) {
      entries.reserve(entries.size() + (end - k));
      while (k < end) {
        OneVarTerm entry{0.0, quadratic_[k].column};
        for (; k < end && quadratic_[k].column == entry.idx; ++k) entry.bias += quadratic_[k].bias;
        entries.push_back(entry);
      }
      continue;
    }
    merged_.clear();
    merged_.reserve(entries.size() + (end - k));
    auto old_entry = entries.begin();
    while (old_entry != entries.end() || k < end) {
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
}

}  // namespace ov
