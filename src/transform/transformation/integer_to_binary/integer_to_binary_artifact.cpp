// `SerIntegerToBinaryArtifact` and `SerVarMapEntry`: writer and reader.
#include "transform/transformation/integer_to_binary/integer_to_binary_artifact.hpp"

#include <algorithm>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "base/interrupt.hpp"
#include "serializer/byte_copy.hpp"
#include "transform/artifact.hpp"

namespace ov {
namespace {

// The message's lists as written, names as views into it: what `decode` assembles into maps and
// `IntegerToBinaryLists` resolves in place.
struct WireLists {
  // One `SerVarMapEntry`: its keys and its weights, each a run of the shared lists.
  struct Entry {
    size_t first_key = 0;
    size_t keys = 0;
    size_t first_weight = 0;
    size_t weights = 0;
  };
  std::vector<std::string_view> var_keys;
  std::vector<Entry> entries;
  std::vector<std::string_view> binary_keys;
  std::vector<uint64_t> weights;
  std::vector<std::string_view> offset_keys;
  std::vector<int64_t> offset_vals;
};

DecodeStatus parse_entry(WireReader& r, WireLists& lists) {
  constexpr const char* kMsg = "SerVarMapEntry";
  WireLists::Entry& entry = lists.entries.back();
  entry.first_key = lists.binary_keys.size();
  entry.first_weight = lists.weights.size();
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    switch (k.field) {
      case 1:
        OV_WIRE(r.reserve_more(lists.binary_keys));
        OV_WIRE_FIELD(r.string(k, lists.binary_keys.emplace_back()), kMsg, "keys");
        break;
      case 2:
        OV_WIRE_FIELD(r.repeated_uint64(k, lists.weights), kMsg, "vals");
        break;
      default:
        OV_WIRE(r.skip(k));
    }
  }
  entry.keys = lists.binary_keys.size() - entry.first_key;
  entry.weights = lists.weights.size() - entry.first_weight;
  return {};
}

DecodeStatus parse_name(WireReader& r, std::string_view& name) {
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

// A large model's artifact holds millions of names: read with a poll.
Result<WireLists> read_lists(ByteView message, InterruptPoll& poll) {
  constexpr const char* kMsg = "SerIntegerToBinaryArtifact";
  WireLists lists;
  const DecodeStatus parsed = [&]() -> DecodeStatus {
    WireReader r(message, kRecursionLimit, &poll);
    while (!r.done()) {
      WireKey k;
      OV_WIRE(r.key(k));
      switch (k.field) {
        case 1:
          OV_WIRE(r.reserve_more(lists.var_keys));
          OV_WIRE_FIELD(r.string(k, lists.var_keys.emplace_back()), kMsg, "varmap_keys");
          break;
        case 2:
          OV_WIRE(r.reserve_more(lists.entries));
          lists.entries.emplace_back();
          OV_WIRE_FIELD(r.message(k, [&](WireReader& in) { return parse_entry(in, lists); }), kMsg,
                        "varmap_vals");
          break;
        case 3:
          OV_WIRE(r.reserve_more(lists.offset_keys));
          OV_WIRE_FIELD(r.message(k,
                                  [&](WireReader& in) {
                                    return parse_name(in, lists.offset_keys.emplace_back());
                                  }),
                        kMsg, "offsetmap_keys");
          break;
        case 4:
          OV_WIRE_FIELD(r.repeated_int64(k, lists.offset_vals), kMsg, "offsetmap_vals");
          break;
        default:
          OV_WIRE(r.skip(k));
      }
    }
    return {};
  }();
  if (!parsed) return fail(parsed.error().to_error());
  return lists;
}

// Insertion-ordered maps keyed by views into the message, their entries in one array: a handful
// of allocations however many keys.
template <class Value>
using ViewMap =
    tsl::ordered_map<std::string_view, Value, std::hash<std::string_view>, std::equal_to<>,
                     std::allocator<std::pair<std::string_view, Value>>,
                     std::vector<std::pair<std::string_view, Value>>>;

// Entries of at most this many pairs find a repeated key by comparing with the ones before it.
constexpr size_t kScannedPairs = 8;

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
  const BlobPayload message = OV_TRY(open_artifact(data));
  InterruptPoll poll;
  const WireLists lists = OV_TRY(read_lists(message.data, poll));
  IntegerToBinaryArtifact artifact;
  const size_t vars = std::min(lists.var_keys.size(), lists.entries.size());
  artifact.varmap.reserve(vars);
  for (size_t i = 0; i < vars; ++i) {
    const WireLists::Entry& entry = lists.entries[i];
    SmallOrderedStringMap<uint64_t> binaries;
    const size_t pairs = std::min(entry.keys, entry.weights);
    OV_TRY(poll.step(1 + pairs));
    binaries.reserve(pairs);
    for (size_t j = 0; j < pairs; ++j) {
      binaries.insert_or_assign(std::string(lists.binary_keys[entry.first_key + j]),
                                lists.weights[entry.first_weight + j]);
    }
    artifact.varmap.insert_or_assign(std::string(lists.var_keys[i]), std::move(binaries));
  }
  const size_t offsets = std::min(lists.offset_keys.size(), lists.offset_vals.size());
  artifact.offsetmap.reserve(offsets);
  for (size_t i = 0; i < offsets; ++i) {
    OV_TRY(poll.step());
    artifact.offsetmap.insert_or_assign(std::string(lists.offset_keys[i]), lists.offset_vals[i]);
  }
  return artifact;
}

Result<IntegerToBinaryLists> IntegerToBinaryLists::decode(ByteView data) {
  IntegerToBinaryLists out;
  InterruptPoll poll;
  BlobPayload opened = OV_TRY(open_artifact(data));
  // The views must outlive `data`: a message stored plain is copied.
  if (opened.owned.empty()) opened.owned = OV_TRY(copy_to_buffer(opened.data, poll));
  out.message_ = std::move(opened.owned);
  const WireLists lists = OV_TRY(read_lists(out.message_.view(), poll));
  // Each key resolved as `decode` resolves it: its first place, its last value.
  const size_t offsets = std::min(lists.offset_keys.size(), lists.offset_vals.size());
  ViewMap<int64_t> offset_of;
  offset_of.reserve(offsets);
  for (size_t i = 0; i < offsets; ++i) {
    OV_TRY(poll.step());
    offset_of.insert_or_assign(lists.offset_keys[i], lists.offset_vals[i]);
  }
  const size_t vars = std::min(lists.var_keys.size(), lists.entries.size());
  ViewMap<size_t> entry_of;
  entry_of.reserve(vars);
  for (size_t i = 0; i < vars; ++i) {
    OV_TRY(poll.step());
    entry_of.insert_or_assign(lists.var_keys[i], i);
  }
  out.integers_.reserve(entry_of.size());
  out.binaries_.reserve(lists.binary_keys.size());
  ViewMap<uint64_t> weight_of;
  for (const auto& [name, i] : entry_of) {
    const WireLists::Entry& entry = lists.entries[i];
    const size_t pairs = std::min(entry.keys, entry.weights);
    OV_TRY(poll.step(1 + pairs));
    const size_t first = out.binaries_.size();
    if (pairs <= kScannedPairs) {
      for (size_t j = 0; j < pairs; ++j) {
        const Binary pair{lists.binary_keys[entry.first_key + j],
                          lists.weights[entry.first_weight + j]};
        const auto seen =
            std::find_if(out.binaries_.begin() + static_cast<std::ptrdiff_t>(first),
                         out.binaries_.end(), [&](const Binary& b) { return b.name == pair.name; });
        if (seen == out.binaries_.end()) {
          out.binaries_.push_back(pair);
        } else {
          seen->weight = pair.weight;
        }
      }
    } else {
      // A map of the entry's own size, so that no entry pays for a larger one before it.
      ViewMap<uint64_t>().swap(weight_of);
      weight_of.reserve(pairs);
      for (size_t j = 0; j < pairs; ++j) {
        weight_of.insert_or_assign(lists.binary_keys[entry.first_key + j],
                                   lists.weights[entry.first_weight + j]);
      }
      for (const auto& [binary, weight] : weight_of) out.binaries_.push_back({binary, weight});
    }
    const auto offset = offset_of.find(name);
    out.integers_.push_back(
        {name, first, out.binaries_.size() - first,
         offset == offset_of.end() ? std::nullopt : std::optional<int64_t>(offset->second)});
  }
  return out;
}

}  // namespace ov
