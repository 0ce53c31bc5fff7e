// Version-1 solution reader.
#include <algorithm>

#include "base/interrupt.hpp"
#include "base/panic.hpp"
#include "core/solution/flag_map_order.hpp"
#include "serializer/solution_message.hpp"
#include "serializer/timing_message.hpp"
#include "serializer/versions/v1/pieces.hpp"

namespace ov {
namespace {

// Message name reported with every field error of this parser.
constexpr const char* kMsg = "SerSolution";

// Views into the input, valid for the call: millions of names are copied once, into the columns.
struct SerSolutionV1 {
  uint64_t num_samples = 0;
  std::vector<std::string_view> variable_names;
  std::string sense;
  std::optional<ByteView> timing;
  // Bit strings, least significant bit first in each byte; bins and spins hold each column's
  // samples consecutively, while constraints and variable_bounds hold one row of flags per sample.
  ByteView sample_types, bins, spins, constraints, variable_bounds;
  // Column counts per sample for the bit strings; multiplied by num_samples, they bound how many
  // bits are read.
  uint64_t n_bins = 0, n_spins = 0, n_constraints = 0, n_variable_bounds = 0;
  std::vector<int64_t> ints;
  std::vector<double> reals;
  std::vector<uint64_t> counts;
  std::vector<double> obj_values, raw_energies;
  // Names of the flag columns; when empty, constraints get generated names and variable bounds
  // take variable_names.
  std::vector<std::string_view> constraint_names, variable_bound_names;
};

// Unknown fields, including numbers 15 and 16, are skipped; repeated name fields append in wire
// order, and scalars keep the last value.
Decoded<SerSolutionV1> parse(ByteView bytes, InterruptPoll& poll) {
  WireReader r(bytes, kRecursionLimit, &poll);
  SerSolutionV1 m;
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    switch (k.field) {
      case 1:
        OV_WIRE_FIELD(r.uint64(k, m.num_samples), kMsg, "num_samples");
        break;
      case 2:
        OV_WIRE_FIELD(r.string(k, m.variable_names.emplace_back()), kMsg, "variable_names");
        break;
      case 3:
        OV_WIRE_FIELD(r.string(k, m.sense), kMsg, "sense");
        break;
      case 4:
        OV_WIRE_FIELD(r.bytes(k, m.timing.emplace()), kMsg, "timing");
        break;
      case 5:
        OV_WIRE_FIELD(r.bytes(k, m.sample_types), kMsg, "sample_types");
        break;
      case 6:
        OV_WIRE_FIELD(r.bytes(k, m.bins), kMsg, "bins");
        break;
      case 7:
        OV_WIRE_FIELD(r.uint64(k, m.n_bins), kMsg, "n_bins");
        break;
      case 8:
        OV_WIRE_FIELD(r.bytes(k, m.spins), kMsg, "spins");
        break;
      case 9:
        OV_WIRE_FIELD(r.uint64(k, m.n_spins), kMsg, "n_spins");
        break;
      case 10:
        OV_WIRE_FIELD(r.repeated_int64(k, m.ints), kMsg, "ints");
        break;
      case 11:
        OV_WIRE_FIELD(r.repeated_float64(k, m.reals), kMsg, "reals");
        break;
      case 12:
        OV_WIRE_FIELD(r.repeated_uint64(k, m.counts), kMsg, "counts");
        break;
      case 13:
        OV_WIRE_FIELD(r.repeated_float64(k, m.obj_values), kMsg, "obj_values");
        break;
      case 14:
        OV_WIRE_FIELD(r.repeated_float64(k, m.raw_energies), kMsg, "raw_energies");
        break;
      case 17:
        OV_WIRE_FIELD(r.bytes(k, m.constraints), kMsg, "constraints");
        break;
      case 18:
        OV_WIRE_FIELD(r.uint64(k, m.n_constraints), kMsg, "n_constraints");
        break;
      case 19:
        OV_WIRE_FIELD(r.bytes(k, m.variable_bounds), kMsg, "variable_bounds");
        break;
      case 20:
        OV_WIRE_FIELD(r.uint64(k, m.n_variable_bounds), kMsg, "n_variable_bounds");
        break;
      case 21:
        OV_WIRE_FIELD(r.string(k, m.constraint_names.emplace_back()), kMsg, "constraint_names");
        break;
      case 22:
        OV_WIRE_FIELD(r.string(k, m.variable_bound_names.emplace_back()), kMsg,
                      "variable_bound_names");
        break;
      default:
        OV_WIRE(r.skip(k));
    }
  }
  return m;
}

// The first `count` bits of a bit string, the product wrapping like the stored u64 one.
uint64_t usable_bits(uint64_t num_samples, uint64_t per_sample, ByteView bytes) {
  // For example, 3 samples of 2 binary columns over one byte give min(6, 8) = 6 bits.
  return std::min<uint64_t>(num_samples * per_sample, 8 * static_cast<uint64_t>(bytes.size()));
}

// Bit k lives in byte k / 8 at position k % 8, so bit 10 is bit 2 of byte 1.
bool bit_at(ByteView bytes, uint64_t k) { return (bytes[k / 8] >> (k % 8)) & 1; }

// Takes `n` entries from a source of `available` starting at `offset`; panics when it is short.
void require_room(uint64_t offset, uint64_t n, uint64_t available, const char* what) {
  // Written as n > available - offset so that offset + n cannot overflow; with available 6, offset
  // 3 and n 3 passes, while offset 6 and n 1 panics.
  if (offset > available || n > available - offset) [[unlikely]]
    panic(std::string(what) + " is too short for the columns that refer to it");
}

// Rows of `n` bits from the matrix, each bit appended to the list of its column's name.
Status read_matrix(ByteView bits, uint64_t num_samples, uint64_t n,
                   const std::vector<std::string_view>& stored_names, FlagMap& out,
                   InterruptPoll& poll) {
  if (n == 0) return {};
  const uint64_t total = usable_bits(num_samples, n, bits);
  // Bits past the last full row are not read: 4 samples of 3 flags over one byte give 8 bits and 2
  // rows.
  const uint64_t rows = total / n;
  if (rows == 0) return {};
  // Generated names only for columns that receive bits, so `n` never sizes an allocation.
  const uint64_t columns = stored_names.empty() ? n : std::min<uint64_t>(n, stored_names.size());
  std::vector<std::string> generated;
  if (stored_names.empty()) {
    generated.reserve(columns);
    for (uint64_t j = 0; j < columns; ++j) {
      OV_TRY(poll.step());
      generated.push_back("c" + std::to_string(j));
    }
  }
  std::vector<std::string_view> names;
  names.reserve(columns);
  for (uint64_t j = 0; j < columns; ++j) {
    OV_TRY(poll.step());
    // Stored names beyond n are ignored.
    names.push_back(stored_names.empty() ? std::string_view(generated[j]) : stored_names[j]);
  }
  const std::vector<FlagList*> lists = OV_TRY(store_flag_names(out, names, poll));
  // Pieces of rows weighted by their cells; a row of many columns is read in pieces of its own.
  if (columns >= kValuePiece) {
    // With at least kValuePiece columns, each row is walked in pieces of columns, with a poll step
    // before each piece.
    for (uint64_t row = 0; row < rows; ++row) {
      OV_TRY(in_value_pieces(columns, poll, [&](uint64_t lo, uint64_t hi) {
        for (uint64_t j = lo; j < hi; ++j) lists[j]->push_back(bit_at(bits, row * n + j));
      }));
    }
    return {};
  }
  // Otherwise whole rows are grouped so that a piece holds about kValuePiece cells; with 100
  // columns that is 655 rows, weighed as 1 + 655 * 100 / 64 = 1024 steps.
  const uint64_t rows_per_piece = kValuePiece / std::max<uint64_t>(1, columns);
  for (uint64_t lo = 0; lo < rows; lo += rows_per_piece) {
    const uint64_t hi = std::min(rows, lo + rows_per_piece);
    OV_TRY(poll.step(1 + (hi - lo) * columns / 64));
    for (uint64_t row = lo; row < hi; ++row)
      for (uint64_t j = 0; j < columns; ++j) lists[j]->push_back(bit_at(bits, row * n + j));
  }
  return {};
}

}  // namespace

Result<Solution> decode_solution_v1(ByteView bytes, InterruptPoll& poll) {
  auto parsed = parse(bytes, poll);
  if (!parsed) return fail(parsed.error().to_error());
  SerSolutionV1& m = *parsed;
  Solution s;
  // The stored sense is parsed first, so an unreadable sense fails before any column is built.
  s.sense = OV_TRY(parse_sense(m.sense));
  // Moved, not copied: the lists of a tall solution are hundreds of megabytes.
  s.counts = std::move(m.counts);
  // An empty list reads as absent, not as an empty set of values.
  if (!m.obj_values.empty()) s.obj_values = std::move(m.obj_values);
  if (!m.raw_energies.empty()) s.raw_energies = std::move(m.raw_energies);

  if (m.timing) {
    // The timing bytes are read through read_nested_versioned_view; version 1 goes to the
    // version-1 decoder and any other version to the legacy one.
    const VersionedView t = read_nested_versioned_view(*m.timing);
    s.timing = OV_TRY(t.version == 1 ? decode_timing_v1(t.data, poll)
                                     : decode_timing_legacy(t.data, poll));
  }

  const uint64_t n = m.num_samples;
  const uint64_t bin_bits = usable_bits(n, m.n_bins, m.bins);
  const uint64_t spin_bits = usable_bits(n, m.n_spins, m.spins);
  // Offsets into each source; every column of a kind takes the next n values, so with n = 3 the
  // second binary column reads bits 3 to 5.
  uint64_t bin_at = 0, spin_at = 0, int_at = 0, real_at = 0;
  const size_t columns = std::min(m.sample_types.size(), m.variable_names.size());
  s.samples.reserve(columns);
  for (size_t i = 0; i < columns; ++i) {
    const std::string_view name = m.variable_names[i];
    switch (m.sample_types[i]) {
      case 0:
        // A source too short for its columns aborts through panic instead of returning an error.
        require_room(bin_at, n, bin_bits, "bins");
        OV_TRY(add_checked_column(s, name, ColumnKind::Binary, n, poll, [&](uint64_t k) {
          return bit_at(m.bins, bin_at + k) ? 1.0 : 0.0;
        }));
        bin_at += n;
        break;
      case 1:
        require_room(spin_at, n, spin_bits, "spins");
        OV_TRY(add_checked_column(s, name, ColumnKind::Spin, n, poll, [&](uint64_t k) {
          // A set spin bit is read as -1 and a clear one as +1.
          return bit_at(m.spins, spin_at + k) ? -1.0 : 1.0;
        }));
        spin_at += n;
        break;
      case 2:
        require_room(int_at, n, m.ints.size(), "ints");
        OV_TRY(add_checked_column(s, name, ColumnKind::Integer, n, poll, [&](uint64_t k) {
          return static_cast<double>(m.ints[int_at + k]);
        }));
        int_at += n;
        break;
      case 3:
        require_room(real_at, n, m.reals.size(), "reals");
        OV_TRY(add_checked_column(s, name, ColumnKind::Real, n, poll,
                                  [&](uint64_t k) { return m.reals[real_at + k]; }));
        real_at += n;
        break;
      // A type-4 column adds nothing and moves no offset.
      case 4:
        break;
      default:
        // Any other type byte aborts through panic.
        panic("internal error: entered unreachable code: undefined sample type '" +
              std::to_string(m.sample_types[i]) + "'");
    }
  }

  // Constraints without stored names get c0, c1, ... from read_matrix.
  OV_TRY(read_matrix(m.constraints, n, m.n_constraints, m.constraint_names, s.constraints, poll));
  OV_TRY(read_matrix(m.variable_bounds, n, m.n_variable_bounds,
                     m.variable_bound_names.empty() ? m.variable_names : m.variable_bound_names,
                     s.variable_bounds, poll));
  OV_TRY(check_decoded_lengths(s, poll));
  // With columns the check above ties every list to num_samples; without, the stored number
  // only sizes the flags when the matrices hold at least that many rows.
  if (s.samples.empty() && !(s.constraints.empty() && s.variable_bounds.empty())) {
    size_t longest = 0;
    for (const auto& [name, flags] : s.constraints) {
      OV_TRY(poll.step());
      longest = std::max(longest, flags.size());
    }
    for (const auto& [name, flags] : s.variable_bounds) {
      OV_TRY(poll.step());
      longest = std::max(longest, flags.size());
    }
    // For example, num_samples 5 with a longest flag list of 3 fails decoding.
    if (n > longest)
      return fail(
          Error::decoding("num_samples " + std::to_string(n) + " exceeds the stored flag rows"));
  }
  // Feasibility is derived from num_samples once every flag list is in place.
  OV_TRY(derive_feasibility(s, n, poll));
  return s;
}

// Convenience overload that decodes with a fresh poll.
Result<Solution> decode_solution_v1(ByteView bytes) {
  InterruptPoll poll;
  return decode_solution_v1(bytes, poll);
}

}  // namespace ov
