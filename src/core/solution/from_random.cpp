// Uniform random draws of every variable of an environment.
#include "core/solution/from_random.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <new>

#include "base/interrupt.hpp"
#include "core/solution/timer.hpp"
#include "core/utils/polled_fill.hpp"

namespace ov {

namespace {

// 2^63 exactly as a double, the first value past the int64 range.
constexpr double kTwo63 = 0x1p63;

[[gnu::cold]] Error unexpected_bounds() { return Error::random_sampling("unexpected bounds."); }

// The nearest float, except that integers within 512 of 2^63 - 1 would round up to 2^63, past
// every integer bound and the Integer domain; they take the float just below instead.
inline double integer_float(int64_t v) noexcept {
  const double d = static_cast<double>(v);
  return d >= kTwo63 ? 0x1.fffffffffffffp62 : d;
}

// An unbounded side takes the given extreme. A finite bound must lie in [-2^63, 2^63); NaN also
// fails that test.
Result<int64_t> integer_side(const Bound& bound, int64_t unbounded) {
  if (bound.is_unbounded()) return unbounded;
  const double v = bound.value();
  if (!(v >= -kTwo63 && v < kTwo63)) return fail(unexpected_bounds());
  // Truncation means 2.7 gives 2 and -2.7 gives -2.
  return static_cast<int64_t>(v);  // truncates towards zero
}

}  // namespace

void draw_binary(ChaCha12& rng, size_t n, bool spin, std::vector<double>& out) {
  const double clear = spin ? -1.0 : 0.0;
  // The top bit of a 32-bit draw picks 1.0, or else 0.0 for binary and -1.0 for spin.
  for (size_t i = 0; i < n; ++i) out.push_back((rng.next_u32() >> 31) != 0 ? 1.0 : clear);
}

Status draw_integer(ChaCha12& rng, size_t n, const Bounds& bounds, std::vector<double>& out) {
  const int64_t upper = OV_TRY(integer_side(bounds.upper, std::numeric_limits<int64_t>::max()));
  const int64_t lower = OV_TRY(integer_side(bounds.lower, std::numeric_limits<int64_t>::min()));
  if (upper < lower) return fail(Error::from_uniform(UniformError::EmptyRange));
  // The unsigned arithmetic wraps. Example: lower -3, upper 4 gives 4 - (2^64 - 3) + 1 ≡ 8. For
  // the full int64 range, 2^64 wraps to 0.
  const uint64_t range = static_cast<uint64_t>(upper) - static_cast<uint64_t>(lower) + 1;
  // A range of 0 means all 2^64 values, so each raw 64-bit draw is used directly.
  if (range == 0) {
    for (size_t i = 0; i < n; ++i)
      out.push_back(integer_float(static_cast<int64_t>(rng.next_u64())));
    return {};
  }
  // Products whose low 64 bits fall below the threshold are drawn again, so each offset in [0,
  // range) is equally likely. Example: range 3 gives threshold 2^64 mod 3 = 1.
  const uint64_t threshold = (0 - range) % range;  // (2^64 - range) mod range
  for (size_t i = 0; i < n; ++i) {
    unsigned __int128 product;
    do {
      product = static_cast<unsigned __int128>(rng.next_u64()) * range;
    } while (static_cast<uint64_t>(product) < threshold);
    // The high 64 bits of draw × range always lie in [0, range).
    const uint64_t offset = static_cast<uint64_t>(product >> 64);
    // The sum is taken unsigned so that it cannot overflow as a signed value; the result lies
    // between lower and upper.
    out.push_back(integer_float(static_cast<int64_t>(static_cast<uint64_t>(lower) + offset)));
  }
  return {};
}

Status draw_real(ChaCha12& rng, size_t n, const Bounds& bounds, std::vector<double>& out) {
  constexpr double kMax = std::numeric_limits<double>::max();
  // Unbounded sides become ±DBL_MAX. A NaN bound fails the test below.
  const double lower = bounds.lower.is_unbounded() ? -kMax : bounds.lower.value();
  const double upper = bounds.upper.is_unbounded() ? kMax : bounds.upper.value();
  if (!(lower <= upper)) return fail(Error::from_uniform(UniformError::EmptyRange));
  // v - 1 lies in [0, 1 - 2^-52], so m is the largest unit step.
  constexpr double m = 1.0 - 0x1p-52;
  double scale = (upper - lower) / m;
  // The span can overflow. For example, both sides unbounded give 2·DBL_MAX, which is infinite.
  if (!std::isfinite(scale)) return fail(Error::from_uniform(UniformError::NonFinite));
  // Shrinks the scale until the largest draw stays within the upper bound.
  while (true) {
    const double top = scale * m;
    if (!(lower + top > upper)) break;
    // Decrementing the bits of a non-negative double gives the next smaller double, so the scale
    // shrinks by one ulp per pass.
    scale = std::bit_cast<double>(std::bit_cast<uint64_t>(scale) - 1);
  }
  for (size_t i = 0; i < n; ++i) {
    // 52 random bits placed under the exponent of 1.0 give a value in [1, 2).
    const double v = std::bit_cast<double>((rng.next_u64() >> 12) | 0x3ff0000000000000ull);
    const double step = (v - 1.0) * scale;
    out.push_back(lower + step);
  }
  return {};
}

BuildResult<Solution> solution_from_random(const BuildContext& context, uint64_t n_samples,
                                           std::optional<uint64_t> seed) {
  // A sample count that no vector can hold fails as an allocation, before any work is done.
  if (n_samples > std::vector<double>().max_size()) throw std::bad_alloc();
  const size_t n = static_cast<size_t>(n_samples);
  Solution solution = start_solution(context);
  // Any given timing is dropped; the time measured here replaces it at the end.
  solution.timing.reset();
  const Timer timer = Timer::start();
  ChaCha12 rng(seed ? pcg32_key(*seed) : os_random_key());

  InterruptPoll poll;
  for (const VarRef& ref : OV_TRY(Environment::variables(context.env, poll))) {
    OV_TRY(poll.step(1 + n));
    Variable variable;
    {
      const auto env = context.env.read();
      // The lock is held only while the variable is copied, and it is released before drawing.
      variable = *OV_TRY(env->variable(ref.idx()));
    }
    const std::optional<ColumnKind> kind = column_kind_of(variable.vtype);
    // A type without a column kind gets no column.
    if (!kind) continue;
    std::vector<double> values;
    values.reserve(n);
    switch (*kind) {
      case ColumnKind::Binary:
        draw_binary(rng, n, false, values);
        break;
      case ColumnKind::Spin:
        draw_binary(rng, n, true, values);
        break;
      case ColumnKind::Integer:
        // A bound outside the int64 range, or an empty range, ends the whole call.
        OV_TRY(draw_integer(rng, n, variable.bounds, values));
        break;
      case ColumnKind::Real:
        OV_TRY(draw_real(rng, n, variable.bounds, values));
        break;
    }
    samples_insert_full(solution.samples, std::move(variable.name),
                        SampleColumn(*kind, std::move(values)));
  }
  OV_TRY(polled_assign(solution.counts, n, uint64_t{1}, poll));
  solution.timing = timer.stop();
  return OV_TRY(finish_solution(std::move(solution), context));
}

}  // namespace ov
