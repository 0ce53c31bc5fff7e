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
  // A top-level field of a message only appends to it: the message is written a few thousand
  // entries at a time, each piece encoded on its own, with a poll between two. An artifact of a
  // large model takes a while to write.
  constexpr size_t kPiece = 4096;
  Bytes message;
  const auto append = [&](auto&& emit) {
    const Bytes piece = encode_message(emit);
    message.insert(message.end(), piece.begin(), piece.end());
  };
  // Emits `write(out, item)` for the items of `map` in pieces.
  const auto in_pieces = [&](const auto& map, const auto& write) -> Status {
    for (auto from = map.begin(); from != map.end();) {
      OV_TRY(check_interrupt());
      auto to = from;
      for (size_t k = 0; k < kPiece && to != map.end(); ++k) ++to;
      append([&](auto& out) {
        for (auto it = from; it != to; ++it) write(out, *it);
      });
      from = to;
    }
    return {};
  };
  OV_TRY(in_pieces(varmap, [](auto& out, const auto& item) { out.string_present(1, item.first); }));
  std::vector<uint64_t> weights;
  OV_TRY(in_pieces(varmap, [&](auto& out, const auto& item) {
    weights.clear();
    for (const auto& [binary, weight] : item.second) weights.push_back(weight);
    out.message(2, [&](auto& entry) {
      for (const auto& [binary, weight] : item.second) entry.string_present(1, binary);
      entry.packed_varints(2, std::span<const uint64_t>(weights));
    });
  }));
  OV_TRY(in_pieces(offsetmap, [](auto& out, const auto& item) {
    out.message(3, [&](auto& key) { key.string(1, item.first); });
  }));
  std::vector<int64_t> offsets;
  offsets.reserve(offsetmap.size());
  for (const auto& [name, offset] : offsetmap) offsets.push_back(offset);
  append([&](auto& out) { out.packed_varints(4, offsets); });
  return seal_artifact(message);
}

Result<IntegerToBinaryArtifact> IntegerToBinaryArtifact::decode(ByteView data) {
  const Bytes message = OV_TRY(open_artifact(data));
  constexpr const char* kMsg = "SerIntegerToBinaryArtifact";
  std::vector<std::string> var_keys;
  std::vector<VarMapEntry> var_vals;
  std::vector<std::string> offset_keys;
  std::vector<int64_t> offset_vals;
  // A large model's artifact holds millions of names: read and assembled with a poll.
  InterruptPoll poll;
  const DecodeStatus parsed = [&]() -> DecodeStatus {
    WireReader r(message, kRecursionLimit, &poll);
    while (!r.done()) {
      if (!poll.step()) return std::unexpected(DecodeError::interrupted());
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
    SmallOrderedStringMap<uint64_t> binaries;
    const size_t pairs = std::min(entry.keys.size(), entry.vals.size());
    OV_TRY(poll.step(1 + pairs));
    binaries.reserve(pairs);
    for (size_t j = 0; j < pairs; ++j) {
      binaries.insert_or_assign(std::move(entry.keys[j]), entry.vals[j]);
    }
    artifact.varmap.insert_or_assign(std::move(var_keys[i]), std::move(binaries));
  }
  const size_t offsets = std::min(offset_keys.size(), offset_vals.size());
  artifact.offsetmap.reserve(offsets);
  for (size_t i = 0; i < offsets; ++i) {
    OV_TRY(poll.step());
    artifact.offsetmap.insert_or_assign(std::move(offset_keys[i]), offset_vals[i]);
  }
  return artifact;
}

}  // namespace ov
