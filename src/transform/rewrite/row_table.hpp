// Rows of a quadratic store edited in place with rows added anywhere: found in constant time,
// their addresses fixed until the table writes them back in order.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"
#include "core/expression/term/quadratic.hpp"

namespace ov {

// Creating a row in the middle of a `QuadraticRows` shifts the rows after it and a lookup
// searches the chunks. Here the store keeps its shape while the table is in use: rows created
// meanwhile wait aside, and `write_back` merges them in. The store must not be changed other
// than through row contents meanwhile.
class RowTable {
 public:
  /// `variables`: the number of variable indices; a store with many rows for it is indexed
  /// densely, a sparse one by hash. `expected_rows`, when the caller knows that many rows will
  /// be made, counts as rows of the store for that choice.
  RowTable(Quadratic& store, size_t variables, size_t expected_rows = 0);

  TwoVarTerm* find(uint32_t idx) const {
    if (dense_) return idx < dense_rows_.size() ? dense_rows_[idx] : nullptr;
    const auto it = rows_.find(idx);
    return it == rows_.end() ? nullptr : it->second;
  }
  TwoVarTerm& find_or_insert(uint32_t idx) {
    if (TwoVarTerm* row = find(idx)) return *row;
    TwoVarTerm& row = made_.emplace_back(TwoVarTerm{idx, {}});
    put(idx, &row);
    return row;
  }

  /// Rebuilds the store from its rows and the made ones in ascending order, each first passed to
  /// `keep(row)`, which may edit it and returns whether it stays. `step(weight)` (a `Status`)
  /// is called as the rows go, millions of them in a large objective; its failure ends the
  /// rebuild with the store to drop.
  template <class Keep, class Step>
  [[nodiscard]] Status write_back(Keep&& keep, Step&& step);

  /// `write_back` for a store without a table: its own rows only.
  template <class Keep, class Step>
  [[nodiscard]] static Status filter(Quadratic& store, Keep&& keep, Step&& step) {
    return merge(store, {}, keep, step);
  }

 private:
  template <class Keep, class Step>
  [[nodiscard]] static Status merge(Quadratic& store, const std::vector<TwoVarTerm*>& made,
                                    Keep& keep, Step& step);
  void put(uint32_t idx, TwoVarTerm* row);
  std::vector<TwoVarTerm*> made_in_order();

  Quadratic& store_;
  bool dense_;
  std::vector<TwoVarTerm*> dense_rows_;
  std::unordered_map<uint32_t, TwoVarTerm*> rows_;
  std::deque<TwoVarTerm> made_;
};

template <class Keep, class Step>
Status RowTable::merge(Quadratic& store, const std::vector<TwoVarTerm*>& made, Keep& keep,
                       Step& step) {
  QuadraticRows rows;
  const auto take = [&](TwoVarTerm& row) -> Status {
    OV_TRY(step(1 + row.neighborhood.size() / 16));
    if (keep(row)) rows.push_back(std::move(row));
    return {};
  };
  auto next = made.begin();
  for (TwoVarTerm& row : store.adj) {
    while (next != made.end() && (*next)->idx < row.idx) OV_TRY(take(**next++));
    OV_TRY(take(row));
  }
  while (next != made.end()) OV_TRY(take(**next++));
  store.adj = std::move(rows);
  return {};
}

template <class Keep, class Step>
Status RowTable::write_back(Keep&& keep, Step&& step) {
  if (dense_) {
    // Every row, the store's and the made ones, sits at its index: no sort. The made rows lie
    // in the order they were made, so the rows ahead are fetched early and the misses overlap.
    constexpr size_t kAhead = 16;
    QuadraticRows rows;
    const size_t n = dense_rows_.size();
    for (size_t i = 0; i < n; ++i) {
      if (i + kAhead < n && dense_rows_[i + kAhead] != nullptr)
        __builtin_prefetch(dense_rows_[i + kAhead]);
      TwoVarTerm* row = dense_rows_[i];
      OV_TRY(step(row == nullptr ? 1 : 1 + row->neighborhood.size() / 16));
      if (row != nullptr && keep(*row)) rows.push_back(std::move(*row));
    }
    store_.adj = std::move(rows);
  } else {
    OV_TRY(merge(store_, made_in_order(), keep, step));
  }
  made_.clear();
  rows_.clear();
  dense_rows_.clear();
  return {};
}

}  // namespace ov
