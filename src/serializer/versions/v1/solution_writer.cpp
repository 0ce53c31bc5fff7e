// Version-1 solution writer: bit-packed binary and spin columns, packed numbers, flag matrices.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/interrupt.hpp"
#include "base/panic.hpp"
#include "serializer/envelope.hpp"
#include "serializer/solution_message.hpp"
#include "serializer/timing_message.hpp"
#include "serializer/versions/v1/pieces.hpp"
#include "serializer/wire_writer.hpp"

namespace ov {
namespace {

// Bits least significant first, no alignment between columns.
class BitString {
 public:
  // Rounds up to whole bytes: 9 bits need 2.
  void reserve_bits(size_t n) { bytes_.reserve((n + 7) / 8); }
  void push(bool bit) {
    // A new zero byte is opened whenever the count reaches a multiple of 8, so bit k sits in byte
    // k/8 at position k%8; pushing true, false, true yields the single byte 0x05.
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<uint8_t>(1u << (bits_ % 8));
    ++bits_;
  }
  const Bytes& bytes() const noexcept { return bytes_; }

 private:
  Bytes bytes_;
  size_t bits_ = 0;
};

// Truncation toward zero with saturation; NaN gives 0.
template <class T>
T saturating_cast(double v) {
  // NaN is handled first: every comparison with it is false, so it would reach the final cast.
  if (std::isnan(v)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
  // Truncation and saturation for `uint8_t`: -0.5 gives 0, 1.9 gives 1, 300.0 gives 255.
  if (v <= lo) return std::numeric_limits<T>::min();
  if (v >= hi) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

// Sample-major matrix, cells 1 unless a list says otherwise.
Status flag_matrix(const FlagMap& map, size_t num_samples, std::vector<std::string>& names,
                   BitString& bits, InterruptPoll& poll) {
  const size_t n = map.size();
  std::vector<uint8_t> cells;
  cells.reserve(num_samples * n);
  // Every cell starts at 1; each piece grows `cells` to its upper end, so the matrix ends with
  // `num_samples` rows of `n` cells.
  OV_TRY(in_value_pieces(num_samples * n, poll, [&](size_t, size_t hi) { cells.resize(hi, 1); }));
  size_t j = 0;
  // Columns follow map iteration order, the same order the names are pushed, so name j describes
  // column j.
  for (const auto& [name, flags] : map) {
    if (flags.size() > num_samples) [[unlikely]]
      panic("flag list '" + name + "' holds more entries than the solution has samples");
    names.push_back(name);
    OV_TRY(in_value_pieces(flags.size(), poll, [&](size_t lo, size_t hi) {
      // Cell of sample s in column j is at s * n + j; with n = 2, a three-entry list for column 1
      // fills cells 1, 3 and 5, and rows past a short list keep 1.
      for (size_t s = lo; s < hi; ++s) cells[s * n + j] = flags[s];
    }));
    ++j;
  }
  // Bits follow sample-major cell order, one bit per cell, packed without padding.
  bits.reserve_bits(cells.size());
  return in_value_pieces(cells.size(), poll, [&](size_t lo, size_t hi) {
    for (size_t k = lo; k < hi; ++k) bits.push(cells[k] != 0);
  });
}

// Rows of the flag matrices: the samples; without columns (samples of no variables still carry
// counts and results) the longest flag list, which the reader takes as the number of rows.
size_t matrix_rows(const Solution& s) {
  if (!s.samples.empty()) return s.num_samples();
  size_t longest = 0;
  for (const auto& [name, flags] : s.constraints) longest = std::max(longest, flags.size());
  for (const auto& [name, flags] : s.variable_bounds) longest = std::max(longest, flags.size());
  return longest;
}

// Everything `emit` writes, built once so the size pass and the write pass see identical data; the
// spans point into the `Solution`, which must outlive the encoding.
struct SolutionFields {
  uint64_t num_samples = 0;
  std::vector<std::string> variable_names;
  std::string_view sense;
  std::optional<Bytes> timing;
  Bytes sample_types;
  BitString bins, spins;
  uint64_t n_bins = 0, n_spins = 0;
  std::vector<int64_t> ints;
  std::vector<double> reals;
  std::span<const uint64_t> counts;
  std::span<const double> obj_values, raw_energies;
  BitString constraints, variable_bounds;
  std::vector<std::string> constraint_names, variable_bound_names;
};

template <class Out>
void emit(const SolutionFields& m, Out& out) {
  out.varint(1, m.num_samples);
  // Millions of names: a step of the poll per name.
  for (const auto& name : m.variable_names) {
    // Each name is a step of the poll; a stop is kept by the writer and reported after the pass.
    out.step();
    out.string_present(2, name);
  }
  out.string(3, m.sense);
  // Written whenever timing is set, even if its bytes are empty.
  if (m.timing) out.bytes_present(4, *m.timing);
  out.bytes(5, m.sample_types);
  // The bit streams carry only bytes; the column counts ride in separate fields beside them.
  out.bytes(6, m.bins.bytes());
  out.varint(7, m.n_bins);
  out.bytes(8, m.spins.bytes());
  out.varint(9, m.n_spins);
  out.packed_varints(10, m.ints);
  out.packed_doubles(11, m.reals);
  out.packed_varints(12, m.counts);
  out.packed_doubles(13, m.obj_values);
  out.packed_doubles(14, m.raw_energies);
  out.bytes(17, m.constraints.bytes());
  // Counts of the flag columns are written before their names.
  out.varint(18, m.constraint_names.size());
  out.bytes(19, m.variable_bounds.bytes());
  out.varint(20, m.variable_bound_names.size());
  for (const auto& name : m.constraint_names) {
    out.step();
    out.string_present(21, name);
  }
  for (const auto& name : m.variable_bound_names) {
    out.step();
    out.string_present(22, name);
  }
}

// The fields of the message; `Interrupted` when the poll asks to stop.
Result<SolutionFields> solution_fields(const Solution& s, InterruptPoll& poll) {
  SolutionFields m;
  // One row count serves `num_samples` and both flag matrices.
  const size_t n = matrix_rows(s);
  m.num_samples = n;
  m.variable_names = OV_TRY(s.variable_names(poll));
  m.sense = sense_text(s.sense);
  if (s.timing) m.timing = write_nested_versioned(encode_timing_v1(*s.timing));
  m.counts = s.counts;
  if (s.obj_values) m.obj_values = *s.obj_values;
  if (s.raw_energies) m.raw_energies = *s.raw_energies;

  // One kind byte per column, in map order, the same order the columns' values are appended to
  // their streams, so the byte sequence tells which stream holds each column.
  m.sample_types.reserve(s.samples.size());
  for (const auto& [name, column] : s.samples) {
    m.sample_types.push_back(static_cast<uint8_t>(column.kind()));
    const auto values = column.values();
    // Feeds one column's values to `put` in pieces, with the poll consulted between pieces.
    const auto each = [&](auto&& put) {
      return in_value_pieces(values.size(), poll, [&](size_t lo, size_t hi) {
        for (size_t k = lo; k < hi; ++k) put(values[k]);
      });
    };
    switch (column.kind()) {
      case ColumnKind::Binary:
        ++m.n_bins;
        // Sets the bit only when the value truncates to 1: 1.0 and 1.7 set it, 0.0 and 2.0 leave
        // it clear.
        OV_TRY(each([&](double v) { m.bins.push(saturating_cast<uint8_t>(v) == 1); }));
        break;
      case ColumnKind::Spin:
        ++m.n_spins;
        // Sets the bit only for -1: -1.0 and -1.5 set it, 1.0 leaves it clear.
        OV_TRY(each([&](double v) { m.spins.push(saturating_cast<int8_t>(v) == -1); }));
        break;
      case ColumnKind::Integer:
        OV_TRY(each([&](double v) { m.ints.push_back(saturating_cast<int64_t>(v)); }));
        break;
      case ColumnKind::Real:
        OV_TRY(in_value_pieces(values.size(), poll, [&](size_t lo, size_t hi) {
          // Real values are copied unchanged, range by range.
          m.reals.insert(m.reals.end(), values.begin() + static_cast<std::ptrdiff_t>(lo),
                         values.begin() + static_cast<std::ptrdiff_t>(hi));
        }));
        break;
    }
  }
  // Flag matrices come after all columns, sized by the same `n` rows.
  OV_TRY(flag_matrix(s.constraints, n, m.constraint_names, m.constraints, poll));
  OV_TRY(flag_matrix(s.variable_bounds, n, m.variable_bound_names, m.variable_bounds, poll));
  return m;
}

}  // namespace

Result<Bytes> encode_solution_v1(const Solution& s) {
  InterruptPoll poll;
  // Fields are built fully before any encoding; an interrupt while building returns with nothing
  // encoded.
  const SolutionFields m = OV_TRY(solution_fields(s, poll));
  // `encode_message` runs `emit` twice over the same fields, once to size and once to write.
  return encode_message([&](auto& out) { emit(m, out); }, poll);
}

Result<Bytes> encode_solution(const Solution& s, std::optional<bool> compress,
                              std::optional<int32_t> level) {
  InterruptPoll poll;
  const SolutionFields m = OV_TRY(solution_fields(s, poll));
  // Same fields, handed to `write_blob_emitted` with the compression choice and level passed
  // through unchanged.
  return write_blob_emitted([&](auto& out) { emit(m, out); }, compress, level, 1);
}

}  // namespace ov
