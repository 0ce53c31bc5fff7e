// Rows of a quadratic store edited in place with rows added anywhere: found in constant time,
// their addresses fixed until the table writes them back in order.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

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
  /// `keep(row)`, which may edit it and returns whether it stays.
  template <class Keep>
  void write_back(Keep&& keep);

  /// `write_back` for a store without a table: its own rows only.
  template <class Keep>
  static void filter(Quadratic& store, Keep&& keep) {
    merge(store, {}, keep);
  }

 private:
  template <class Keep>
  static void merge(Quadratic& store, const std::vector<TwoVarTerm*>& made, Keep& keep);
  void put(uint32_t idx, TwoVarTerm* row);
  std::vector<TwoVarTerm*> made_in_order();

  Quadratic& store_;
  bool dense_;
  std::vector<TwoVarTerm*> dense_rows_;
  std::unordered_map<uint32_t, TwoVarTerm*> rows_;
  std::deque<TwoVarTerm> made_;
};

template <class Keep>
void RowTable::merge(Quadratic& store, const std::vector<TwoVarTerm*>& made, Keep& keep) {
  QuadraticRows rows;
  const auto take = [&](TwoVarTerm& row) {
    if (keep(row)) rows.push_back(std::move(row));
  };
  auto next = made.begin();
  for (TwoVarTerm& row : store.adj) {
    while (next != made.end() && (*next)->idx < row.idx) take(**next++);
    take(row);
  }
  while (next != made.end()) take(**next++);
  store.adj = std::move(rows);
}

template <class Keep>
void RowTable::write_back(Keep&& keep) {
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
      if (row != nullptr && keep(*row)) rows.push_back(std::move(*row));
    }
    store_.adj = std::move(rows);
  } else {
    merge(store_, made_in_order(), keep);
  }
  made_.clear();
  rows_.clear();
  dense_rows_.clear();
}

}  // namespace ov
