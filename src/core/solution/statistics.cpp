// Expectation, temperature weighting, CVaR, feasibility ratio, worst constraint and best rows.
#include "core/solution/statistics.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>

#include "base/interrupt.hpp"
#include "base/number_text.hpp"
#include "core/utils/polled_copy.hpp"

namespace ov {

namespace {

// Orders doubles as the IEEE total order does: -NaN < -inf < ... < -0.0 < 0.0 < ... < NaN.
inline int64_t total_order_key(double v) noexcept {
  // A negative double has its sign bit set, so the shift gives all ones below the sign and the XOR
  // flips every other bit, reversing the order among negatives; a non-negative double keeps its
  // bits. For example, -0.0 becomes -1 and 0.0 stays 0, so -0.0 sorts first.
  int64_t bits = std::bit_cast<int64_t>(v);
  bits ^= static_cast<int64_t>(static_cast<uint64_t>(bits >> 63) >> 1);
  return bits;
}

[[gnu::cold]] Error not_evaluated(ValueSource source) {
  return Error::computation("Field '" + std::string(value_source_field(source)) +
                            "' not evaluated.");
}

[[gnu::cold]] Error out_of_range(std::string_view text, double value) {
  std::string message(text);
  append_number_text(message, value);
  return Error::computation(std::move(message));
}

// Samples summed between two polls: a pass over them runs at memory speed, so only a solution
// of hundreds of millions of samples asks the hook at all.
constexpr size_t kSamplesPerPoll = size_t{1} << 16;

// `visit(i)` for i in [0, n), asking the interrupt hook every `kSamplesPerPoll` samples.
template <class Visit>
Status polled_samples(size_t n, Visit&& visit) {
  // The hook is asked only before the second and later pieces, so up to 65536 samples never ask
  // it; 200000 samples ask it at 65536, 131072 and 196608.
  for (size_t lo = 0; lo < n; lo += kSamplesPerPoll) {
    if (lo > 0) OV_TRY(check_interrupt());
    const size_t hi = std::min(n, lo + kSamplesPerPoll);
    for (size_t i = lo; i < hi; ++i) visit(i);
  }
  return {};
}

Result<const std::vector<double>*> select(const Solution& solution, ValueSource source) {
  // Raw selects `raw_energies`; any other source selects `obj_values`.
  const auto& list = source == ValueSource::Raw ? solution.raw_energies : solution.obj_values;
  if (!list) return fail(not_evaluated(source));
  return &*list;
}

}  // namespace

Result<double> expectation_value(const Solution& solution, ValueSource source) {
  const std::vector<double>& values = *OV_TRY(select(solution, source));
  // Only the rows that both lists hold are paired.
  const size_t n = std::min(values.size(), solution.counts.size());
  double numerator = 0.0;
  double denominator = 0.0;
  OV_TRY(polled_samples(n, [&](size_t i) {
    const double c = static_cast<double>(solution.counts[i]);
    numerator += values[i] * c;
    denominator += c;
  }));
  // With no rows, or with every count zero, 0/0 gives NaN.
  return numerator / denominator;
}

Result<double> temperature_weighted(const Solution& solution, double beta, ValueSource source) {
  // The negated test also rejects NaN, and it runs before the list is selected, so a bad beta is
  // reported even when the list is absent.
  if (!(std::isfinite(beta) && beta >= 0.0))
    return fail(out_of_range("beta needs to be >= 0, is ", beta));
  const std::vector<double>& values = *OV_TRY(select(solution, source));
  const size_t n = std::min(values.size(), solution.counts.size());
  double numerator = 0.0;
  double denominator = 0.0;
  OV_TRY(polled_samples(n, [&](size_t i) {
    // With beta 0 the weight is the count alone, and the result matches `expectation_value`.
    const double w = std::exp(-beta * values[i]) * static_cast<double>(solution.counts[i]);
    numerator += values[i] * w;
    denominator += w;
  }));
  return numerator / denominator;
}

Result<double> cvar(const Solution& solution, double alpha, ValueSource source) {
  // The negated test rejects a NaN alpha as well.
  if (!(alpha > 0.0 && alpha <= 1.0)) return fail(out_of_range("alpha not in (0, 1], is ", alpha));
  const std::vector<double>& values = *OV_TRY(select(solution, source));
  const size_t n = values.size();
  if (n == 0) return std::nan("");
  const double scaled = std::ceil(alpha * static_cast<double>(n));
  // For n = 10 and alpha = 0.25, ceil(2.5) gives k = 3; the clamp keeps k within [1, n].
  const size_t k = std::clamp<size_t>(static_cast<size_t>(scaled), 1, n);
  InterruptPoll poll;
  // The copy is reordered, not the solution's list.
  std::vector<double> lowest = OV_TRY(polled_copy(values, poll));
  if (k < n) {
    // `nth_element` puts the k-th smallest value at k - 1 and only values no greater before it, so
    // the first k entries are the k smallest; when k equals n, every value is summed without
    // reordering.
    std::nth_element(lowest.begin(), lowest.begin() + static_cast<ptrdiff_t>(k - 1), lowest.end(),
                     [](double a, double b) { return total_order_key(a) < total_order_key(b); });
  }
  // Starting from -0.0 lets a set of -0.0 values sum to -0.0, because -0.0 + x is x for every x.
  double sum = -0.0;
  OV_TRY(polled_samples(k, [&](size_t i) { sum += lowest[i]; }));
  // Multiplying by 1/k can differ in the last bit from dividing by k.
  return (1.0 / static_cast<double>(k)) * sum;
}

Result<double> feasibility_ratio(const Solution& solution) {
  if (!solution.feasible) return fail(Error::computation("feasible is not set."));
  const FlagList& feasible = *solution.feasible;
  const size_t n = std::min(feasible.size(), solution.counts.size());
  // Wide sums: counts that add up past 2^64 still give the right ratio.
  unsigned __int128 feasible_total = 0;
  unsigned __int128 total = 0;
  OV_TRY(polled_samples(n, [&](size_t i) {
    total += solution.counts[i];
    if (feasible[i]) feasible_total += solution.counts[i];
  }));
  // With no rows the result is 0/0, which is NaN.
  return static_cast<double>(feasible_total) / static_cast<double>(total);
}

Result<std::string> highest_constraint_violation(const Solution& solution) {
  if (solution.constraints.empty()) return fail(Error::computation("constraints is not set."));
  const std::string* worst = nullptr;
  size_t worst_count = 0;
  InterruptPoll poll;
  for (const auto& [name, flags] : solution.constraints) {
    OV_TRY(poll.step(1 + flags.size() / 64));
    // A zero flag counts as a violation, once per row, whatever the row's count.
    const size_t violated = static_cast<size_t>(std::count(flags.begin(), flags.end(), uint8_t{0}));
    // A tie goes to the name that is smaller in byte order, so the result does not depend on map
    // order.
    if (worst == nullptr || violated > worst_count || (violated == worst_count && name < *worst)) {
      worst = &name;
      worst_count = violated;
    }
  }
  // Non-null: the map is not empty, so its first entry sets it.
  return *worst;
}

Result<std::optional<std::vector<size_t>>> best_rows(const Solution& solution) {
  using Rows = std::optional<std::vector<size_t>>;
  if (!solution.obj_values || !solution.feasible) return Rows();
  const std::vector<double>& values = *solution.obj_values;
  const FlagList& feasible = *solution.feasible;
  const size_t n = std::min(values.size(), feasible.size());
  const bool minimise = solution.sense == Sense::Min;
  std::optional<double> best;
  OV_TRY(polled_samples(n, [&](size_t i) {
    if (!feasible[i]) return;
    const int64_t key = total_order_key(values[i]);
    // Under the total order a positive NaN is above every number, so it can become the best for
    // Max, and a negative NaN can become the best for Min.
    if (!best || (minimise ? key < total_order_key(*best) : key > total_order_key(*best)))
      best = values[i];
  }));
  if (!best) return Rows();
  const double b = *best;
  // For a best of 1e6, a value of 1e6 + 1e-10 differs by more than 2^-52 absolutely but by less
  // than 2^-52 × 1e6 ≈ 2.2e-10, so it matches.
  constexpr double kEps = 0x1p-52;
  std::vector<size_t> rows;
  // The relative test holds whenever one side is infinite; an infinite best, like a NaN one,
  // passes no row (its own gap is NaN), and an infinite value never matches a finite best.
  if (!std::isfinite(b)) return Rows(std::move(rows));
  OV_TRY(polled_samples(n, [&](size_t i) {
    if (!feasible[i]) return;
    const double v = values[i];
    if (!std::isfinite(v)) return;
    const double gap = std::fabs(v - b);
    if (gap <= kEps || gap <= kEps * std::fmax(std::fabs(v), std::fabs(b))) rows.push_back(i);
  }));
  return Rows(std::move(rows));
}

}  // namespace ov
