// Copies of expressions and their stores that answer Ctrl-C.
#include <optional>

#include "core/expression/expression.hpp"
#include "core/expression/store_copy.hpp"
#include "core/utils/polled_copy.hpp"

namespace ov {

namespace {

// Linear terms copied between two polls at the weight of one: one is copied in a nanosecond or
// two, a row or a higher-order term (a node of its own) in tens.
constexpr uint64_t kLinearPerStep = 16;
// Below these many terms a store is copied whole, by its own copy, which is faster than one
// term at a time and takes at most a few hundredths of a second (a higher-order store up to a
// tenth: copied node by node, it takes up to half as long again). A linear store is copied a
// chunk at a time at no cost: only a small one is copied whole.
constexpr size_t kWholeLinear = size_t{1} << 16;
constexpr size_t kWholeQuadratic = size_t{1} << 20;
constexpr size_t kWholeHigherOrder = size_t{1} << 20;
// A row is an allocation of its own, tens of nanoseconds: only a store of fewer rows than this
// is copied whole (a million one-entry rows take a few hundredths of a second).
constexpr size_t kWholeQuadraticRows = size_t{1} << 12;

// The entries of a quadratic store copied whole, else nullopt. The entries are counted (a walk
// over the rows) only for a store of few rows.
std::optional<size_t> whole_entries(const Quadratic& store) {
  if (store.adj.size() >= kWholeQuadraticRows) return std::nullopt;
  const size_t entries = store.stored();
  if (entries >= kWholeQuadratic) return std::nullopt;
  return entries;
}

}  // namespace

Result<Linear> copy_store(const Linear& store, InterruptPoll& poll) {
  return Linear{OV_TRY(LinearTerms::copy_of(store.biases, poll))};
}

Result<Quadratic> copy_store(const Quadratic& store, InterruptPoll& poll) {
  if (const std::optional<size_t> entries = whole_entries(store)) {
    OV_TRY(poll.step(1 + *entries / kLinearPerStep));
    return store;
  }
  Quadratic out;
  for (const TwoVarTerm& row : store.adj) {
    // One row may hold millions of entries: `polled_copy` copies it in pieces.
    out.adj.push_back(TwoVarTerm{row.idx, {OV_TRY(polled_copy(row.neighborhood.terms, poll))}});
  }
  return out;
}

Result<HigherOrder> copy_store(const HigherOrder& store, InterruptPoll& poll) {
  if (store.entries.size() < kWholeHigherOrder) {
    OV_TRY(poll.step(1 + store.entries.size()));
    return store;
  }
  // Bucket by bucket into as many buckets: each insertion lands next to the one before, where
  // inserting in the store's own order would meet a cold bucket and chain every time.
  HigherOrder out;
  const HigherOrder::Map& from = store.entries;
  out.entries.rehash(from.bucket_count());
  for (size_t b = 0; b < from.bucket_count(); ++b) {
    for (auto it = from.begin(b); it != from.end(b); ++it) {
      OV_TRY(poll.step());
      out.entries.insert(*it);
    }
  }
  return out;
}

Result<Expression> Expression::clone(InterruptPoll& poll) const {
  // An expression whose stores are all copied whole is copied as one.
  const std::optional<size_t> quadratic_entries =
      quadratic ? whole_entries(*quadratic) : std::optional<size_t>(0);
  if (linear.biases.size() < kWholeLinear && quadratic_entries &&
      (!higher_order || higher_order->entries.size() < kWholeHigherOrder)) {
    OV_TRY(poll.step(1 + (linear.biases.size() + *quadratic_entries) / kLinearPerStep +
                     (higher_order ? higher_order->entries.size() : 0)));
    return clone();
  }
  Expression out(environment, offset);
  out.linear = OV_TRY(copy_store(linear, poll));
  if (quadratic) out.quadratic = OV_TRY(copy_store(*quadratic, poll));
  if (higher_order) out.higher_order = OV_TRY(copy_store(*higher_order, poll));
  return out;
}

}  // namespace ov
