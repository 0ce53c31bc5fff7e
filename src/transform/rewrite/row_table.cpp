// Row tables: indexing and the order of made rows.
#include "transform/rewrite/row_table.hpp"

#include <algorithm>

namespace ov {

RowTable::RowTable(Quadratic& store, size_t variables, size_t expected_rows) : store_(store) {
  const size_t count = std::max(store.adj.size(), expected_rows);
  // Example: 100 rows over 1,000 variables give 1,600 ≥ 1,000, which is dense; 50 rows give 800,
  // which is hashed.
  dense_ = count * 16 >= variables;
  if (dense_) {
    dense_rows_.assign(variables, nullptr);
  } else {
    rows_.reserve(count);
  }
  // The store's rows are held by address, which stays valid while the store keeps its shape.
  for (TwoVarTerm& row : store.adj) put(row.idx, &row);
}

void RowTable::put(uint32_t idx, TwoVarTerm* row) {
  if (!dense_) {
    rows_.emplace(idx, row);
    return;
  }
  if (idx >= dense_rows_.size()) {
    // Growing by at least half the size stops rows made at rising indices from resizing the table
    // each time.
    dense_rows_.resize(std::max<size_t>(idx + 1, dense_rows_.size() * 3 / 2), nullptr);
  }
  dense_rows_[idx] = row;
}

std::vector<TwoVarTerm*> RowTable::made_in_order() {
  std::vector<TwoVarTerm*> made;
  made.reserve(made_.size());
  for (TwoVarTerm& row : made_) made.push_back(&row);
  // Made rows lie in creation order, and sorting them by index lets merge interleave them with the
  // ascending store.
  std::sort(made.begin(), made.end(),
            [](const TwoVarTerm* a, const TwoVarTerm* b) { return a->idx < b->idx; });
  return made;
}

}  // namespace ov
