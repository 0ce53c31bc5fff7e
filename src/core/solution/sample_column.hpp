// One solution column: a kind with its value domain and one 64-bit float per sample.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/interrupt.hpp"
#include "core/environment/vtype.hpp"
#include "core/utils/polled_copy.hpp"

namespace ov {

// Column kinds. Domains: Binary 0.0 or 1.0; Spin -1.0 or 1.0; Integer integral in
// [-2^63, 2^63); Real any float. Inverted binaries have no kind: their value follows their twin.
enum class ColumnKind : uint8_t { Binary = 0, Spin = 1, Integer = 2, Real = 3 };

constexpr std::string_view column_kind_name(ColumnKind kind) noexcept {
  constexpr std::string_view kNames[] = {"Binary", "Spin", "Integer", "Real"};
  return kNames[static_cast<uint8_t>(kind)];
}

/// The column kind of a variable type; none for InvertedBinary.
constexpr std::optional<ColumnKind> column_kind_of(Vtype vtype) noexcept {
  switch (vtype) {
    case Vtype::Binary:
      return ColumnKind::Binary;
    case Vtype::Spin:
      return ColumnKind::Spin;
    case Vtype::Integer:
      return ColumnKind::Integer;
    case Vtype::Real:
      return ColumnKind::Real;
    case Vtype::InvertedBinary:
      break;
  }
  return std::nullopt;
}

// One value taken out of a column, typed by the column's kind.
struct SampleValue {
  ColumnKind kind;
  union {
    uint8_t binary;
    int8_t spin;
    int64_t integer;
    double real;
  };

  static SampleValue of_binary(uint8_t v) noexcept {
    SampleValue s{};
    s.kind = ColumnKind::Binary;
    s.binary = v;
    return s;
  }
  static SampleValue of_spin(int8_t v) noexcept {
    SampleValue s{};
    s.kind = ColumnKind::Spin;
    s.spin = v;
    return s;
  }
  static SampleValue of_integer(int64_t v) noexcept {
    SampleValue s{};
    s.kind = ColumnKind::Integer;
    s.integer = v;
    return s;
  }
  static SampleValue of_real(double v) noexcept {
    SampleValue s{};
    s.kind = ColumnKind::Real;
    s.real = v;
    return s;
  }

  /// The value as a float (exact for every kind).
  double as_double() const noexcept;

  /// Binary, Spin and Integer in decimal ("0", "-1", "42"); Real as its number text with ".0"
  /// appended when that text has no point ("1.0", "2.5", "NaN.0", "inf.0").
  void fmt(std::string& out) const;
  std::string text() const;

  /// Same kind and same value (Real compares as floats).
  friend bool operator==(const SampleValue& a, const SampleValue& b) noexcept;
};

class SampleColumn {
 public:
  explicit SampleColumn(ColumnKind kind) noexcept : kind_(kind) {}
  /// Takes values that are already in the kind's domain; one outside it is an internal failure.
  SampleColumn(ColumnKind kind, std::vector<double> values);

  ColumnKind kind() const noexcept { return kind_; }
  size_t size() const noexcept { return values_.size(); }
  bool empty() const noexcept { return values_.empty(); }
  std::span<const double> values() const noexcept { return values_; }
  double operator[](size_t row) const noexcept { return values_[row]; }

  /// Appends `value` in its domain form. Real: unchanged, `tol` unused. Other kinds: validates
  /// `tol` (absent: 1e-6; `InvalidTolerance`), then refuses with `SampleIncompatibleVtype` a
  /// value that is not finite, not within the tolerance of its nearest integer r (halves away
  /// from zero; margin tol + max(|value|, 1) * 2^-52), or whose r is outside the domain; stores
  /// r (-0.0 as 0.0). Nothing is appended on failure.
  [[nodiscard]] Status push_checked(double value, std::optional<double> tol);

  /// Appends a value known to be in the domain (checked, panics otherwise).
  void push_unchecked(double value);

  void reserve(size_t n) { values_.reserve(n); }
  /// Drops the values from `n` on (n at most the size); for undoing appends.
  void truncate(size_t n) noexcept { values_.resize(n); }
  /// Appends a value already put in the domain form by `round_into_domain`.
  void push_rounded(double stored) { values_.push_back(stored); }
  /// Appends `n` zeros and returns where they lie, for the caller to overwrite with values in the
  /// domain form; valid until the column changes size again. The zeros are written a piece at a
  /// time between steps of `poll` (millions of rows are pages of fresh memory); `Interrupted`
  /// when it asks to stop, the column then holding some of them.
  [[nodiscard]] Result<double*> grow(size_t n, InterruptPoll& poll) {
    OV_TRY(poll.step());
    OV_TRY(polled_resize(values_, values_.size() + n, poll));
    return values_.data() + (values_.size() - n);
  }

  /// The value at `row` (below `size()`), typed by the kind.
  SampleValue get(size_t row) const;
  /// Every value, typed, in sample order.
  std::vector<SampleValue> to_values() const;

  /// Kind, length and every value equal (float comparison).
  friend bool operator==(const SampleColumn&, const SampleColumn&) = default;

 private:
  friend struct Solution;
  ColumnKind kind_;
  std::vector<double> values_;
};

/// The rule of `push_checked` for one value under a validated tolerance: sets `stored` to the
/// domain form and returns true, or returns false for a refused value. Real keeps any value.
bool round_into_domain(ColumnKind kind, double tol, double value, double& stored) noexcept;

/// Whether `value` lies in the domain of `kind`.
bool in_column_domain(ColumnKind kind, double value) noexcept;

}  // namespace ov
