// Version-0 solution reader: per-sample value lists, optional-flag vectors, inferred sense.
#include "core/solution/flag_map_order.hpp"
#include "serializer/solution_message.hpp"
#include "serializer/timing_message.hpp"
#include "serializer/versions/v1/pieces.hpp"

namespace ov {
namespace {

// Message name reported with every field error of this parser.
constexpr const char* kMsg = "SerSolution";

// Fields exactly as the wire carried them; nothing is checked until decode_solution_v0 turns them
// into a Solution.
struct SerSolutionV0 {
  uint64_t num_samples = 0;
  uint32_t sample_len = 0;
  // sample_types holds one type byte per column (0 binary, 1 spin, 2 integer, 3 real, 4 skipped),
  // and bins holds one byte per binary value.
  ByteView sample_types, bins;
  std::vector<int32_t> spins;
  std::vector<int64_t> ints;
  std::vector<double> reals;
  std::vector<uint64_t> counts;
  std::vector<double> obj_values;
  // One flag per objective value; values_present keeps obj_values only when every flag is set.
  std::vector<bool> has_obj_value;
  std::vector<double> raw_energies;
  std::vector<bool> has_raw_energy;
  // Optional so that a stored index of zero is told apart from no index; it is used only to infer
  // the sense when none is stored.
  std::optional<uint64_t> best_sample_idx;
  std::optional<ByteView> timing;
  std::vector<std::string_view> variable_names;  // views into the input
  // One entry per sample, each either absent or a row of flags; read_flag_entries turns the rows
  // into per-name flag lists.
  std::vector<std::optional<std::vector<bool>>> constraints, variable_bounds;
  // When absent, the sense is inferred from best_sample_idx after decoding.
  std::optional<std::string> sense;
};

// Appends every field-1 boolean to `values` and skips other fields, so repeated occurrences
// accumulate.
DecodeStatus read_bool_vec(WireReader& r, std::vector<bool>& values) {
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    if (k.field == 1) {
      OV_WIRE_FIELD(r.repeated_bool(k, values), "BoolVec", "values");
    } else {
      OV_WIRE(r.skip(k));
    }
  }
  return {};
}

// Field 1 creates the vector even when its message is empty, so an empty row is present, while a
// message without field 1 leaves `vector` absent.
DecodeStatus read_opt_bool_vec(WireReader& r, std::optional<std::vector<bool>>& vector) {
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    if (k.field == 1) {
      if (!vector) vector.emplace();
      OV_WIRE_FIELD(r.message(k, [&](WireReader& in) { return read_bool_vec(in, *vector); }),
                    "OptBoolVec", "vector");
    } else {
      OV_WIRE(r.skip(k));
    }
  }
  return {};
}

// Reads field by field until the input ends: unknown fields are skipped, repeated fields append in
// wire order, and a scalar field seen twice keeps the last value.
Decoded<SerSolutionV0> parse(ByteView bytes, InterruptPoll& poll) {
  WireReader r(bytes, kRecursionLimit, &poll);
  SerSolutionV0 m;
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    switch (k.field) {
      case 1:
        OV_WIRE_FIELD(r.uint64(k, m.num_samples), kMsg, "num_samples");
        break;
      case 2:
        OV_WIRE_FIELD(r.uint32(k, m.sample_len), kMsg, "sample_len");
        break;
      case 3:
        OV_WIRE_FIELD(r.bytes(k, m.sample_types), kMsg, "sample_types");
        break;
      case 4:
        OV_WIRE_FIELD(r.bytes(k, m.bins), kMsg, "bins");
        break;
      case 5:
        OV_WIRE_FIELD(r.repeated_int32(k, m.spins), kMsg, "spins");
        break;
      case 6:
        OV_WIRE_FIELD(r.repeated_int64(k, m.ints), kMsg, "ints");
        break;
      case 7:
        OV_WIRE_FIELD(r.repeated_float64(k, m.reals), kMsg, "reals");
        break;
      case 8:
        OV_WIRE_FIELD(r.repeated_uint64(k, m.counts), kMsg, "counts");
        break;
      case 9:
        OV_WIRE_FIELD(r.repeated_float64(k, m.obj_values), kMsg, "obj_values");
        break;
      case 10:
        OV_WIRE_FIELD(r.repeated_bool(k, m.has_obj_value), kMsg, "has_obj_value");
        break;
      case 11:
        OV_WIRE_FIELD(r.repeated_float64(k, m.raw_energies), kMsg, "raw_energies");
        break;
      case 12:
        OV_WIRE_FIELD(r.repeated_bool(k, m.has_raw_energy), kMsg, "has_raw_energy");
        break;
      // Read into a local first so that the optional is set only after a successful read.
      case 13: {
        uint64_t v;
        OV_WIRE_FIELD(r.uint64(k, v), kMsg, "best_sample_idx");
        m.best_sample_idx = v;
        break;
      }
      case 14:
        // emplace marks timing present even when its bytes are empty, so an empty nested message
        // still goes to a timing decoder.
        OV_WIRE_FIELD(r.bytes(k, m.timing.emplace()), kMsg, "timing");
        break;
      case 15:
        OV_WIRE_FIELD(r.string(k, m.variable_names.emplace_back()), kMsg, "variable_names");
        break;
      case 16: {
        // The entry is appended before its message is read, so each field-16 occurrence yields one
        // row, absent when the message carries no field 1.
        auto& entry = m.constraints.emplace_back();
        OV_WIRE_FIELD(r.message(k, [&](WireReader& in) { return read_opt_bool_vec(in, entry); }),
                      kMsg, "constraints");
        break;
      }
      case 17: {
        auto& entry = m.variable_bounds.emplace_back();
        OV_WIRE_FIELD(r.message(k, [&](WireReader& in) { return read_opt_bool_vec(in, entry); }),
                      kMsg, "variable_bounds");
        break;
      }
      case 18:
        OV_WIRE_FIELD(r.string(k, m.sense.emplace()), kMsg, "sense");
        break;
      default:
        OV_WIRE(r.skip(k));
    }
  }
  return m;
}

// Elements k, k + step, ... of the list `kind` of `len` entries; `Decoding` when the list is
// shorter than `num_samples` (no step).
template <class Get>
Result<std::vector<double>> strided(const char* kind, size_t len, uint64_t num_samples, uint64_t k,
                                    InterruptPoll& poll, Get get) {
  // Values are stored sample by sample with `step` per sample; for example, 6 bins over 2 samples
  // give step 3, and column k = 1 reads positions 1 and 4.
  const uint64_t step = len / num_samples;
  if (step == 0) [[unlikely]]
    return fail(length_mismatch(kind, len, num_samples));
  std::vector<double> values;
  // A column index past the end of the list yields no values rather than failing.
  if (k >= len) return values;
  // Ceiling of (len - k) / step: with len 6, k 1 and step 3 this is (6 - 1 + 2) / 3 = 2.
  const uint64_t count = (len - k + step - 1) / step;
  values.reserve(count);
  OV_TRY(in_value_pieces(count, poll, [&](uint64_t lo, uint64_t hi) {
    for (uint64_t i = lo; i < hi; ++i) values.push_back(get(k + i * step));
  }));
  return values;
}

// `values` as a column of `kind`, checked as `Solution`'s column adds check them.
Status add_column(Solution& s, std::string_view name, ColumnKind kind, std::vector<double> values,
                  InterruptPoll& poll) {
  // Real columns skip the per-value walk, since checked adds store Real values as given; the other
  // kinds go through push_checked and can be refused.
  if (kind == ColumnKind::Real) {
    samples_insert_full(s.samples, std::string(name), SampleColumn(kind, std::move(values)));
    return {};
  }
  return add_checked_column(s, name, kind, values.size(), poll,
                            [&](uint64_t k) { return values[k]; });
}

// True for an empty list, which values_present relies on for lists stored without flags.
bool all_set(const std::vector<bool>& flags) {
  for (const bool f : flags)
    if (!f) return false;
  return true;
}

// Values are present when the list is not empty and every flag is set (no flags count as all
// set). An empty list is absent, flagged or not, as the version-1 reader reads one, so that a
// solution reads the same once written again; a solution never evaluated stored such lists.
bool values_present(const std::vector<bool>& flags, const std::vector<double>& values) {
  return !values.empty() && all_set(flags);
}

// Each entry's values are paired with the names in order; any absent entry drops the map.
template <class Name>
Result<bool> read_flag_entries(const std::vector<std::optional<std::vector<bool>>>& entries,
                               const std::vector<Name>& names, FlagMap& out, InterruptPoll& poll) {
  // No rows, or any absent row, reports false so that the caller clears the map instead of keeping
  // partial lists.
  if (entries.empty()) return false;
  for (const auto& e : entries)
    if (!e) return false;
  std::vector<std::string_view> views;
  views.reserve(names.size());
  for (const auto& name : names) {
    OV_TRY(poll.step());
    views.push_back(name);
  }
  // One list per name, in name order; lists[j] receives flag j of every row.
  const std::vector<FlagList*> lists = OV_TRY(store_flag_names(out, views, poll));
  for (const auto& e : entries) {
    // Flags beyond the last name are dropped.
    const size_t n = std::min(e->size(), lists.size());
    OV_TRY(in_value_pieces(n, poll, [&](uint64_t lo, uint64_t hi) {
      for (uint64_t j = lo; j < hi; ++j) lists[j]->push_back((*e)[j]);
    }));
  }
  return true;
}

}  // namespace

Result<Solution> decode_solution_v0(ByteView bytes, InterruptPoll& poll) {
  auto parsed = parse(bytes, poll);
  if (!parsed) return fail(parsed.error().to_error());
  SerSolutionV0& m = *parsed;
  Solution s;

  // With zero samples no column is read, whatever types and lists were stored.
  if (m.num_samples != 0) {
    const uint64_t n = m.num_samples;
    // Each kind keeps its own column counter: the k-th binary column reads slot k of each sample's
    // binary stride, independent of the other kinds.
    uint64_t k_bin = 0, k_spin = 0, k_int = 0, k_real = 0;
    // Names or types beyond the shorter of the two lists are ignored.
    const size_t columns = std::min(m.variable_names.size(), m.sample_types.size());
    s.samples.reserve(columns);
    for (size_t i = 0; i < columns; ++i) {
      const std::string_view name = m.variable_names[i];
      switch (m.sample_types[i]) {
        case 0: {
          auto v = OV_TRY(strided("bins", m.bins.size(), n, k_bin++, poll,
                                  [&](uint64_t p) { return double(m.bins[p]); }));
          OV_TRY(add_column(s, name, ColumnKind::Binary, std::move(v), poll));
          break;
        }
        case 1: {
          auto v = OV_TRY(strided("spins", m.spins.size(), n, k_spin++, poll,
                                  [&](uint64_t p) { return double(m.spins[p]); }));
          OV_TRY(add_column(s, name, ColumnKind::Spin, std::move(v), poll));
          break;
        }
        case 2: {
          auto v = OV_TRY(strided("ints", m.ints.size(), n, k_int++, poll,
                                  [&](uint64_t p) { return static_cast<double>(m.ints[p]); }));
          OV_TRY(add_column(s, name, ColumnKind::Integer, std::move(v), poll));
          break;
        }
        case 3: {
          auto v = OV_TRY(strided("reals", m.reals.size(), n, k_real++, poll,
                                  [&](uint64_t p) { return m.reals[p]; }));
          OV_TRY(add_column(s, name, ColumnKind::Real, std::move(v), poll));
          break;
        }
        // A type-4 column adds nothing and advances no counter.
        case 4:
          break;
        default:
          // Any other type byte fails decoding, and the error names the column.
          return fail(Error::decoding("undefined sample type " + std::to_string(m.sample_types[i]) +
                                      " of column '" + std::string(name) + "'"));
      }
    }
  }

  // counts are kept even when empty; objective values and raw energies follow the flag rule of
  // values_present.
  s.counts = std::move(m.counts);
  if (values_present(m.has_raw_energy, m.raw_energies)) s.raw_energies = std::move(m.raw_energies);
  if (values_present(m.has_obj_value, m.obj_values)) s.obj_values = std::move(m.obj_values);

  // Constraint names are not stored here; they are generated as c0, c1, ... from the size of the
  // first row, so a first row of three flags gives c0, c1, c2.
  if (!m.constraints.empty() && m.constraints.front()) {
    std::vector<std::string> names;
    names.reserve(m.constraints.front()->size());
    for (size_t j = 0; j < m.constraints.front()->size(); ++j) {
      OV_TRY(poll.step());
      names.push_back("c" + std::to_string(j));
    }
    // A false result (no rows, or an absent row) leaves no constraint lists at all.
    if (!OV_TRY(read_flag_entries(m.constraints, names, s.constraints, poll)))
      s.constraints.clear();
  }
  // Variable bounds are named by the sample column names, in order.
  if (!OV_TRY(read_flag_entries(m.variable_bounds, m.variable_names, s.variable_bounds, poll)))
    s.variable_bounds.clear();

  // Lengths are checked before feasibility is derived, and feasibility before the sense, because
  // the inference below reads s.feasible.
  OV_TRY(check_decoded_lengths(s, poll));
  OV_TRY(derive_feasibility(s, s.num_samples(), poll));

  if (m.timing) {
    const VersionedView t = read_versioned_view(*m.timing);
    // Timing version 1 goes to the version-1 decoder; any other version is read as the legacy
    // layout.
    s.timing = OV_TRY(t.version == 1 ? decode_timing_v1(t.data, poll)
                                     : decode_timing_legacy(t.data, poll));
  }

  if (m.sense) {
    s.sense = OV_TRY(parse_sense(*m.sense));
  } else {
    // Without a stored sense, minimisation is assumed unless the stored best sample contradicts
    // it.
    s.sense = Sense::Min;
    if (m.best_sample_idx && s.obj_values && s.feasible) {
      const auto& obj = *s.obj_values;
      const auto& feasible = *s.feasible;
      if (*m.best_sample_idx >= obj.size()) [[unlikely]]
        return fail(Error::decoding("best_sample_idx " + std::to_string(*m.best_sample_idx) +
                                    " is out of range for " + std::to_string(obj.size()) +
                                    " objective values"));
      // If any feasible sample scores strictly below the stored best, the best cannot be a
      // minimum, so the sense becomes Max; for example, objectives 3, 1, 2 with best index 0 and
      // sample 1 feasible give Max. A NaN objective also counts as below, since !(obj >= best)
      // holds for it.
      const double best = obj[*m.best_sample_idx];
      const size_t n = std::min(feasible.size(), obj.size());
      bool below = false;
      OV_TRY(in_value_pieces(n, poll, [&](uint64_t lo, uint64_t hi) {
        // Once `below` is set, the inner loop stops and later pieces do no work.
        for (uint64_t i = lo; i < hi && !below; ++i) below = feasible[i] && !(obj[i] >= best);
      }));
      if (below) s.sense = Sense::Max;
    }
  }
  return s;
}

// Convenience overload that decodes with a fresh poll.
Result<Solution> decode_solution_v0(ByteView bytes) {
  InterruptPoll poll;
  return decode_solution_v0(bytes, poll);
}

}  // namespace ov
