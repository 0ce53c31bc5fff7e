// Version-0 solution reader: per-sample value lists, optional-flag vectors, inferred sense.
#include "serializer/solution_message.hpp"
#include "serializer/timing_message.hpp"

namespace ov {
namespace {

constexpr const char* kMsg = "SerSolution";

struct SerSolutionV0 {
  uint64_t num_samples = 0;
  uint32_t sample_len = 0;
  ByteView sample_types, bins;
  std::vector<int32_t> spins;
  std::vector<int64_t> ints;
  std::vector<double> reals;
  std::vector<uint64_t> counts;
  std::vector<double> obj_values;
  std::vector<bool> has_obj_value;
  std::vector<double> raw_energies;
  std::vector<bool> has_raw_energy;
  std::optional<uint64_t> best_sample_idx;
  std::optional<ByteView> timing;
  std::vector<std::string> variable_names;
  std::vector<std::optional<std::vector<bool>>> constraints, variable_bounds;
  std::optional<std::string> sense;
};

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

Decoded<SerSolutionV0> parse(ByteView bytes) {
  WireReader r(bytes);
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
      case 13: {
        uint64_t v;
        OV_WIRE_FIELD(r.uint64(k, v), kMsg, "best_sample_idx");
        m.best_sample_idx = v;
        break;
      }
      case 14:
        OV_WIRE_FIELD(r.bytes(k, m.timing.emplace()), kMsg, "timing");
        break;
      case 15:
        OV_WIRE_FIELD(r.string(k, m.variable_names.emplace_back()), kMsg, "variable_names");
        break;
      case 16: {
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
                                    Get get) {
  const uint64_t step = len / num_samples;
  if (step == 0) [[unlikely]]
    return fail(length_mismatch(kind, len, num_samples));
  std::vector<double> values;
  if (k < len) values.reserve((len - k + step - 1) / step);
  for (uint64_t p = k; p < len; p += step) values.push_back(get(p));
  return values;
}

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
bool read_flag_entries(const std::vector<std::optional<std::vector<bool>>>& entries,
                       const std::vector<std::string>& names, FlagMap& out) {
  if (entries.empty()) return false;
  for (const auto& e : entries)
    if (!e) return false;
  std::vector<FlagList*> lists;
  lists.reserve(names.size());
  for (const auto& name : names) lists.push_back(&out[name]);
  for (const auto& e : entries) {
    const size_t n = std::min(e->size(), lists.size());
    for (size_t j = 0; j < n; ++j) lists[j]->push_back((*e)[j]);
  }
  return true;
}

}  // namespace

Result<Solution> decode_solution_v0(ByteView bytes) {
  auto parsed = parse(bytes);
  if (!parsed) return fail(parsed.error().to_error());
  SerSolutionV0& m = *parsed;
  Solution s;

  if (m.num_samples != 0) {
    const uint64_t n = m.num_samples;
    uint64_t k_bin = 0, k_spin = 0, k_int = 0, k_real = 0;
    const size_t columns = std::min(m.variable_names.size(), m.sample_types.size());
    for (size_t i = 0; i < columns; ++i) {
      std::string& name = m.variable_names[i];
      switch (m.sample_types[i]) {
        case 0: {
          auto v = OV_TRY(strided("bins", m.bins.size(), n, k_bin++,
                                  [&](uint64_t p) { return double(m.bins[p]); }));
          OV_TRY(s.add_binary_column(name, v, std::nullopt));
          break;
        }
        case 1: {
          auto v = OV_TRY(strided("spins", m.spins.size(), n, k_spin++,
                                  [&](uint64_t p) { return double(m.spins[p]); }));
          OV_TRY(s.add_spin_column(name, v, std::nullopt));
          break;
        }
        case 2: {
          auto v = OV_TRY(strided("ints", m.ints.size(), n, k_int++,
                                  [&](uint64_t p) { return static_cast<double>(m.ints[p]); }));
          OV_TRY(s.add_integer_column(name, v, std::nullopt));
          break;
        }
        case 3: {
          auto v = OV_TRY(strided("reals", m.reals.size(), n, k_real++,
                                  [&](uint64_t p) { return m.reals[p]; }));
          s.add_real_column(name, v);
          break;
        }
        case 4:
          break;
        default:
          return fail(Error::decoding("undefined sample type " + std::to_string(m.sample_types[i]) +
                                      " of column '" + name + "'"));
      }
    }
  }

  s.counts = std::move(m.counts);
  if (values_present(m.has_raw_energy, m.raw_energies)) s.raw_energies = std::move(m.raw_energies);
  if (values_present(m.has_obj_value, m.obj_values)) s.obj_values = std::move(m.obj_values);

  if (!m.constraints.empty() && m.constraints.front()) {
    std::vector<std::string> names;
    names.reserve(m.constraints.front()->size());
    for (size_t j = 0; j < m.constraints.front()->size(); ++j)
      names.push_back("c" + std::to_string(j));
    if (!read_flag_entries(m.constraints, names, s.constraints)) s.constraints.clear();
  }
  if (!read_flag_entries(m.variable_bounds, m.variable_names, s.variable_bounds))
    s.variable_bounds.clear();

  OV_TRY(check_decoded_lengths(s));
  InterruptPoll poll;
  OV_TRY(derive_feasibility(s, s.num_samples(), poll));

  if (m.timing) {
    const VersionedData t = read_versioned(*m.timing);
    s.timing = OV_TRY(t.version == 1 ? decode_timing_v1(t.data) : decode_timing_legacy(t.data));
  }

  if (m.sense) {
    s.sense = OV_TRY(parse_sense(*m.sense));
  } else {
    s.sense = Sense::Min;
    if (m.best_sample_idx && s.obj_values && s.feasible) {
      const auto& obj = *s.obj_values;
      const auto& feasible = *s.feasible;
      if (*m.best_sample_idx >= obj.size()) [[unlikely]]
        return fail(Error::decoding("best_sample_idx " + std::to_string(*m.best_sample_idx) +
                                    " is out of range for " + std::to_string(obj.size()) +
                                    " objective values"));
      const double best = obj[*m.best_sample_idx];
      const size_t n = std::min(feasible.size(), obj.size());
      for (size_t i = 0; i < n; ++i) {
        if (feasible[i] && !(obj[i] >= best)) {
          s.sense = Sense::Max;
          break;
        }
      }
    }
  }
  return s;
}

}  // namespace ov
