// Terms of an expression collected one by one and stored in one go.
#include "translate/model/term_batch.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "core/utils/index_sort.hpp"

namespace ov {

void TermBatch::clear() noexcept {
  offset_ = 0.0;
  linear_.clear();
  quadratic_.clear();
  quadratic_present_ = false;
  higher_order_.reset();
}

void TermBatch::push_pair(uint32_t i, uint32_t j, double coefficient, bool keep) {
  quadratic_.push_back({std::min(i, j), std::max(i, j), coefficient, keep});
}

void TermBatch::add_quadratic(uint32_t i, uint32_t j, double coefficient) {
  if (!quadratic_present_) {
    quadratic_present_ = true;
    push_pair(i, j, coefficient, true);
  } else if (coefficient != 0.0) {
    push_pair(i, j, coefficient, false);
  }
}

Status TermBatch::add_expression(Expression&& term, InterruptPoll& poll) {
  offset_ += term.offset;
  for (const OneVarTerm& t : term.linear.biases) {
    OV_TRY(poll.step());
    linear_.push_back(t);
  }
  if (term.quadratic) {
    // The first store is copied whole, zeros included; later ones add their nonzero entries.
    const bool first = !quadratic_present_;
    quadratic_present_ = true;
    for (const auto& row : term.quadratic->adj) {
      for (const auto& t : row.neighborhood) {
        OV_TRY(poll.step());
        if (first || t.bias != 0.0) push_pair(row.idx, t.idx, t.bias, first);
      }
    }
  }
  if (term.higher_order) {
    if (!higher_order_) {
      higher_order_ = std::move(term.higher_order);
    } else {
      for (const auto& [key, value] : term.higher_order->entries) {
        OV_TRY(poll.step());
        if (value != 0.0) higher_order_->entry_by_key(key) += value;
      }
    }
  }
  return {};
}

Result<Expression> TermBatch::take(EnvHandle env, InterruptPoll& poll) {
  Result<Expression> out = build(std::move(env), poll);
  clear();
  return out;
}

Result<Expression> TermBatch::build(EnvHandle env, InterruptPoll& poll) {
  Expression out(std::move(env), offset_);
  const auto step = [&](uint64_t weight) { return poll.step(weight); };
  const auto idx = [](const OneVarTerm& t) { return t.idx; };
  const auto row = [](const Pair& p) { return p.row; };
  const auto col = [](const Pair& p) { return p.col; };
  // A batch within one poll's interval is sorted and stored whole, at a small call's cost.
  const bool whole = linear_.size() + quadratic_.size() < kInterruptPollInterval;
  // Stable: the terms of one variable keep their order, so their sums round as added in turn.
  // A counting pass when the indices are dense, else runs sorted and merged between polls.
  if (whole) {
    stable_sort_by_index(std::span<const OneVarTerm>(linear_), linear_, idx);
    out.linear.add_sorted_terms(linear_);
  } else {
    OV_TRY(stable_sort_by_index(std::span<const OneVarTerm>(linear_), linear_, idx, step));
    OV_TRY(out.linear.add_sorted_terms(linear_, poll));
  }
  if (quadratic_present_) {
    if (whole) {
      stable_sort_by_index_pair(quadratic_, row, col);
    } else {
      OV_TRY(stable_sort_by_index_pair(quadratic_, row, col, step));
    }
    Quadratic& store = out.quadratic.emplace();
    size_t k = 0;
    while (k < quadratic_.size()) {
      TwoVarTerm row{quadratic_[k].row, {}};
      for (; k < quadratic_.size() && quadratic_[k].row == row.idx;) {
        OV_TRY(poll.step());
        const uint32_t col = quadratic_[k].col;
        // A new entry starts at 0.0 and takes the first coefficient; 0.0 + c is c for the
        // nonzero c added after the copied store.
        double sum = quadratic_[k].coefficient;
        for (++k; k < quadratic_.size() && quadratic_[k].row == row.idx && quadratic_[k].col == col;
             ++k)
          sum += quadratic_[k].coefficient;
        row.neighborhood.terms.push_back({sum, col});
      }
      store.adj.push_back(std::move(row));
    }
  }
  out.higher_order = std::move(higher_order_);
  return out;
}

}  // namespace ov
