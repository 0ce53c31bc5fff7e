// Column domains, the checked append and typed values.
#include "core/solution/sample_column.hpp"

#include <charconv>
#include <cmath>

#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "core/model/tolerance.hpp"

namespace ov {

namespace {

// 2^63 is exact as a double. The Integer domain is [-2^63, 2^63), so every accepted value converts
// to int64_t without overflow. The top end is exclusive because 2^63 itself exceeds INT64_MAX.
constexpr double kTwo63 = 0x1p63;

// The noinline and cold attributes keep the error construction out of the append paths that call
// it.
[[gnu::noinline, gnu::cold]] Status incompatible() {
  return fail(Error::sample_incompatible_vtype());
}

// Values outside the domain reaching the constructor, push_unchecked or get are internal failures,
// not caller errors, so this panics.
[[gnu::noinline, gnu::cold]] void out_of_domain(ColumnKind kind, double value) {
  panic("value " + debug_number_text(value) + " outside the domain of a " +
        std::string(column_kind_name(kind)) + " column");
}

// Any int64_t needs at most 20 characters in decimal, for example "-9223372036854775808", so 24
// bytes always suffice and the error code is not checked.
void append_integer(std::string& out, int64_t value) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

}  // namespace

bool in_column_domain(ColumnKind kind, double value) noexcept {
  switch (kind) {
    case ColumnKind::Binary:
      return value == 0.0 || value == 1.0;
    case ColumnKind::Spin:
      return value == -1.0 || value == 1.0;
    case ColumnKind::Integer:
      // NaN fails every comparison and infinities fail the bounds, so neither is an Integer. For
      // example, 3.0 is in the domain, while 3.5 and 2^63 are not.
      return value >= -kTwo63 && value < kTwo63 && std::trunc(value) == value;
    case ColumnKind::Real:
      return true;
  }
  // Reached only for a byte outside the four enumerators.
  return false;
}

SampleColumn::SampleColumn(ColumnKind kind, std::vector<double> values)
    : kind_(kind), values_(std::move(values)) {
  // Real skips the scan because every float lies in its domain.
  if (kind_ == ColumnKind::Real) return;
  for (const double v : values_) {
    if (!in_column_domain(kind_, v)) out_of_domain(kind_, v);
  }
}

Status SampleColumn::push_checked(double value, std::optional<double> tol) {
  if (kind_ == ColumnKind::Real) {
    values_.push_back(value);
    return {};
  }
  // The tolerance is validated only for non-Real kinds, so an invalid `tol` goes unnoticed for
  // Real.
  const double t = OV_TRY(validate_tolerance(tol));
  double stored = 0.0;
  if (!round_into_domain(kind_, t, value, stored)) return incompatible();
  values_.push_back(stored);
  return {};
}

bool round_into_domain(ColumnKind kind, double tol, double value, double& stored) noexcept {
  // NaN and infinities are refused before rounding, which also keeps them away from the casts
  // below.
  if (!std::isfinite(value)) return false;
  const double r = std::round(value);  // halves away from zero
  // The margin scales with |value|, not |r|.
  if (std::fabs(value - r) > tol + std::fmax(std::fabs(value), 1.0) * kUlpAtOne) return false;
  // With tol 1e-6, 0.9999995 has r = 1 and a difference of 5e-7, inside the margin, so Binary
  // stores 1.0. With 0.4, r is 0 but the difference of 0.4 exceeds the margin, so it is refused.
  switch (kind) {
    case ColumnKind::Binary:
      // The range test keeps the uint8_t cast defined. -0.0 passes it and casts to 0, so +0.0 is
      // stored.
      if (!(r > -1.0 && r < 256.0) || r > 1.0) return false;
      stored = static_cast<double>(static_cast<uint8_t>(r));
      return true;
    case ColumnKind::Spin:
      // The range test keeps the int8_t cast defined, and only r = ±1 is kept.
      if (!(r > -129.0 && r < 128.0) || (r != 1.0 && r != -1.0)) return false;
      stored = static_cast<double>(static_cast<int8_t>(r));
      return true;
    case ColumnKind::Integer:
      if (!(r >= -kTwo63 && r < kTwo63)) return false;
      stored = static_cast<double>(static_cast<int64_t>(r));
      return true;
    case ColumnKind::Real:
      break;
  }
  // Real keeps the value exactly as given, unrounded.
  stored = value;
  return true;
}

void SampleColumn::push_unchecked(double value) {
  if (!in_column_domain(kind_, value)) [[unlikely]]
    out_of_domain(kind_, value);
  values_.push_back(value);
}

SampleValue SampleColumn::get(size_t row) const {
  OV_CHECK(row < values_.size(),
           "sample row " + std::to_string(row) + " out of range " + std::to_string(values_.size()));
  const double v = values_[row];
  // Values can be written through `grow` or by `Solution` without a check, so the domain is
  // checked here before the narrowing casts below.
  if (!in_column_domain(kind_, v)) [[unlikely]]
    out_of_domain(kind_, v);
  switch (kind_) {
    case ColumnKind::Binary:
      return SampleValue::of_binary(static_cast<uint8_t>(v));
    case ColumnKind::Spin:
      return SampleValue::of_spin(static_cast<int8_t>(v));
    case ColumnKind::Integer:
      return SampleValue::of_integer(static_cast<int64_t>(v));
    case ColumnKind::Real:
      break;
  }
  return SampleValue::of_real(v);
}

std::vector<SampleValue> SampleColumn::to_values() const {
  std::vector<SampleValue> out;
  out.reserve(values_.size());
  // Each row goes through `get`, so a single out-of-domain value panics the whole conversion.
  for (size_t row = 0; row < values_.size(); ++row) out.push_back(get(row));
  return out;
}

double SampleValue::as_double() const noexcept {
  switch (kind) {
    case ColumnKind::Binary:
      return binary;
    case ColumnKind::Spin:
      return spin;
    case ColumnKind::Integer:
      return static_cast<double>(integer);
    case ColumnKind::Real:
      break;
  }
  return real;
}

void SampleValue::fmt(std::string& out) const {
  switch (kind) {
    case ColumnKind::Binary:
      append_integer(out, binary);
      return;
    case ColumnKind::Spin:
      append_integer(out, spin);
      return;
    case ColumnKind::Integer:
      append_integer(out, integer);
      return;
    case ColumnKind::Real:
      break;
  }
  const size_t start = out.size();
  append_number_text(out, real);
  // The search starts at `start`, so a point already in `out` before this value cannot suppress
  // the ".0".
  if (out.find('.', start) == std::string::npos) out += ".0";
}

std::string SampleValue::text() const {
  std::string out;
  fmt(out);
  return out;
}

bool operator==(const SampleValue& a, const SampleValue& b) noexcept {
  // Kinds must match, so Binary 1 and Integer 1 are unequal.
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case ColumnKind::Binary:
      return a.binary == b.binary;
    case ColumnKind::Spin:
      return a.spin == b.spin;
    case ColumnKind::Integer:
      return a.integer == b.integer;
    case ColumnKind::Real:
      break;
  }
  // This is a float comparison: NaN never equals itself, and 0.0 equals -0.0.
  return a.real == b.real;
}

}  // namespace ov
