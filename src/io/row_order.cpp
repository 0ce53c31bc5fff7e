// The display order of a solution's samples: a stable sort by feasibility, objective, energy and
// count.
#include "io/row_order.hpp"

#include <algorithm>
#include <numeric>
#include <span>

#include "base/interrupt.hpp"

namespace ov {

namespace {

// Whether stored sample a is displayed before stored sample b. With NaN keys this relation is
// not transitive, so the sorts below never rely on transitivity for memory safety.
class ComesBefore {
 public:
  explicit ComesBefore(const Solution& s)
      : feasible_(s.feasible ? s.feasible->data() : nullptr),
        obj_(s.obj_values ? s.obj_values->data() : nullptr),
        raw_(s.raw_energies ? s.raw_energies->data() : nullptr),
        counts_(s.counts.data()),
        sign_(s.sense == Sense::Max ? 1.0 : -1.0) {}

  bool operator()(size_t a, size_t b) const noexcept {
    if (feasible_ != nullptr && feasible_[a] != feasible_[b]) return feasible_[a] != 0;
    if (obj_ != nullptr) {
      const double x = sign_ * obj_[a];
      const double y = sign_ * obj_[b];
      if (x > y) return true;
      if (x < y) return false;
    }
    if (raw_ != nullptr) {
      const double x = sign_ * raw_[a];
      const double y = sign_ * raw_[b];
      if (x > y) return true;
      if (x < y) return false;
    }
    return counts_[a] > counts_[b];
  }

 private:
  const uint8_t* feasible_;
  const double* obj_;
  const double* raw_;
  const uint64_t* counts_;
  double sign_;
};

constexpr size_t kInsertionSortMax = 20;

void insertion_sort(std::span<size_t> order, const ComesBefore& before) {
  for (size_t i = 1; i < order.size(); ++i) {
    for (size_t j = i; j > 0 && before(order[j], order[j - 1]); --j)
      std::swap(order[j], order[j - 1]);
  }
}

// Stable top-down merge sort; a right element moves ahead only when it comes strictly before.
// Each merge steps the poll per piece of its output: millions of samples take a while to order,
// and the last merge alone is the whole list. The recursion is as deep as the logarithm of the
// length.
Status merge_sort(std::span<size_t> order, std::span<size_t> scratch, const ComesBefore& before,
                  InterruptPoll& poll) {
  constexpr size_t kPiece = 4096;
  if (order.size() <= kInsertionSortMax) {
    OV_TRY(poll.step());
    insertion_sort(order, before);
    return {};
  }
  const size_t mid = order.size() / 2;
  OV_TRY(merge_sort(order.first(mid), scratch.first(mid), before, poll));
  OV_TRY(merge_sort(order.subspan(mid), scratch.subspan(mid), before, poll));
  OV_TRY(poll.step(1 + order.size() / 64));
  std::copy(order.begin(), order.end(), scratch.begin());
  size_t i = 0;
  size_t j = mid;
  size_t k = 0;
  while (i < mid && j < order.size()) {
    const size_t start = k;
    const size_t piece_end = std::min(order.size(), k + kPiece);
    while (i < mid && j < order.size() && k < piece_end) {
      order[k++] = before(scratch[j], scratch[i]) ? scratch[j++] : scratch[i++];
    }
    OV_TRY(poll.step(1 + (k - start) / 16));
  }
  while (i < mid) order[k++] = scratch[i++];
  while (j < order.size()) order[k++] = scratch[j++];
  return {};
}

}  // namespace

Result<std::vector<size_t>> row_order(const Solution& solution) {
  std::vector<size_t> order(solution.num_samples());
  std::iota(order.begin(), order.end(), size_t{0});
  const ComesBefore before(solution);
  if (order.size() <= kInsertionSortMax) {
    insertion_sort(order, before);
  } else {
    InterruptPoll poll;
    std::vector<size_t> scratch(order.size());
    OV_TRY(merge_sort(order, scratch, before, poll));
  }
  return order;
}

}  // namespace ov
