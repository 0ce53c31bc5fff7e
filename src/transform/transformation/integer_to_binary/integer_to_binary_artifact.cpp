// `SerIntegerToBinaryArtifact` and `SerVarMapEntry`: writer and reader.
#include "transform/transformation/integer_to_binary/integer_to_binary_artifact.hpp"

#include <span>
#include <vector>

#include "base/interrupt.hpp"
#include "transform/artifact.hpp"

namespace ov {
namespace {

struct VarMapEntry {
  std::vector<std::string> keys;
  std::vector<uint64_t> vals;
};

DecodeStatus parse_entry(WireReader& r, VarMapEntry& entry) {
  constexpr const char* kMsg = "SerVarMapEntry";
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    switch (k.field) {
      case 1:
        OV_WIRE_FIELD(r.string(k, entry.keys.emplace_back()), kMsg, "keys");
        break;
      case 2:
        OV_WIRE_FIELD(r.repeated_uint64(k, entry.vals), kMsg, "vals");
        break;
      default:
        OV_WIRE(r.skip(k));
    }
  }
  return {};
}

DecodeStatus parse_name(WireReader& r, std::string& name) {
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    if (k.field == 1) {
      OV_WIRE_FIELD(r.string(k, name), "SerOffsetMapKey", "name");
    } else {
      OV_WIRE(r.skip(k));
    }
  }
  return {};
}

}  // namespace

Result<Bytes> IntegerToBinaryArtifact::encode() const {
  std::vector<int64_t> offsets;
  offsets.reserve(offsetmap.size());
  for (const auto& [name, offset] : offsetmap) offsets.push_back(offset);
  // Every entry's weights, one after the other, gathered once for both passes of the writer.
  std::vector<uint64_t> weights;
  for (const auto& [name, binaries] : varmap) {
    for (const auto& [binary, weight] : binaries) weights.push_back(weight);
  }
  // An artifact of a large model takes a while to write: the hook is asked per entry while the
  // size is counted, and once it says stop, both passes of the writer skip the same rest and the
  // interruption is returned.
  InterruptPoll poll;
  Status go_on;
  size_t passes = 0;
  size_t stop_at = varmap.size();
  Bytes message = encode_message([&](auto& out) {
    const bool counting = passes++ == 0;
    for (const auto& [name, binaries] : varmap) out.string_present(1, name);
    size_t next = 0;
    size_t k = 0;
    for (const auto& [name, binaries] : varmap) {
      if (k == stop_at) return;
      if (counting && !(go_on = poll.step())) {
        stop_at = k;
        return;
      }
      ++k;
      const std::span<const uint64_t> own(weights.data() + next, binaries.size());
      next += binaries.size();
      out.message(2, [&](auto& entry) {
        for (const auto& [binary, weight] : binaries) entry.string_present(1, binary);
        entry.packed_varints(2, own);
      });
    }
    for (const auto& [name, offset] : offsetmap) {
      out.message(3, [&](auto& key) { key.string(1, name); });
    }
    out.packed_varints(4, offsets);
  });
  if (!go_on) return fail(std::move(go_on).error());
  return seal_artifact(message);
}

Result<IntegerToBinaryArtifact> IntegerToBinaryArtifact::decode(ByteView data) {
  const Bytes message = OV_TRY(open_artifact(data));
  constexpr const char* kMsg = "SerIntegerToBinaryArtifact";
  std::vector<std::string> var_keys;
  std::vector<VarMapEntry> var_vals;
  std::vector<std::string> offset_keys;
  std::vector<int64_t> offset_vals;
  const DecodeStatus parsed = [&]() -> DecodeStatus {
    WireReader r(message);
    while (!r.done()) {
      WireKey k;
      OV_WIRE(r.key(k));
      switch (k.field) {
        case 1:
          OV_WIRE_FIELD(r.string(k, var_keys.emplace_back()), kMsg, "varmap_keys");
          break;
        case 2:
          OV_WIRE_FIELD(
              r.message(k,
                        [&](WireReader& in) { return parse_entry(in, var_vals.emplace_back()); }),
              kMsg, "varmap_vals");
          break;
        case 3:
          OV_WIRE_FIELD(
              r.message(k,
                        [&](WireReader& in) { return parse_name(in, offset_keys.emplace_back()); }),
              kMsg, "offsetmap_keys");
          break;
        case 4:
          OV_WIRE_FIELD(r.repeated_int64(k, offset_vals), kMsg, "offsetmap_vals");
          break;
        default:
          OV_WIRE(r.skip(k));
      }
    }
    return {};
  }();
  if (!parsed) return fail(parsed.error().to_error());
  IntegerToBinaryArtifact artifact;
  const size_t vars = std::min(var_keys.size(), var_vals.size());
  artifact.varmap.reserve(vars);
  for (size_t i = 0; i < vars; ++i) {
    VarMapEntry& entry = var_vals[i];
    OrderedStringMap<uint64_t> binaries;
    const size_t pairs = std::min(entry.keys.size(), entry.vals.size());
    binaries.reserve(pairs);
    for (size_t j = 0; j < pairs; ++j) {
      binaries.insert_or_assign(std::move(entry.keys[j]), entry.vals[j]);
    }
    artifact.varmap.insert_or_assign(std::move(var_keys[i]), std::move(binaries));
  }
  const size_t offsets = std::min(offset_keys.size(), offset_vals.size());
  artifact.offsetmap.reserve(offsets);
  for (size_t i = 0; i < offsets; ++i) {
    artifact.offsetmap.insert_or_assign(std::move(offset_keys[i]), offset_vals[i]);
  }
  return artifact;
}

}  // namespace ov
