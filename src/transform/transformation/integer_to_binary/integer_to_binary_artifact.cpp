// `SerIntegerToBinaryArtifact` and `SerVarMapEntry`: writer and reader.
#include "transform/transformation/integer_to_binary/integer_to_binary_artifact.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <span>
#include <string>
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

namespace {

// Calls `emit(weight)` for each weight of `binary_weights(d)`, d >= 1, allocating nothing.
template <class Emit>
void for_each_weight(uint64_t d, const Emit& emit) {
  const int k = std::bit_width(d) - 1;
  for (int j = 0; j < k; ++j) emit(uint64_t{1} << j);
  emit(d - (uint64_t{1} << k) + 1);
}

// Writes the message of two lists: `integers` (`size()`, `name(k)` and
// `binaries(k, emit(binary, weight))`) and `offsets` (`size()`, `name(k)`, `value(k)`). A
// top-level field of a message only appends to it: the message is written a few thousand
// entries at a time, each piece encoded on its own, with a poll between two. An artifact of a
// large model takes a while to write.
template <class Integers, class Offsets>
Result<Bytes> encode_lists(const Integers& integers, const Offsets& offsets) {
  constexpr size_t kPiece = 4096;
  Bytes message;
  const auto append = [&](auto&& emit) {
    const Bytes piece = encode_message(emit);
    message.insert(message.end(), piece.begin(), piece.end());
  };
  // Emits `write(out, k)` for k in [0, n) in pieces.
  const auto in_pieces = [&](size_t n, const auto& write) -> Status {
    for (size_t from = 0; from < n; from += kPiece) {
      OV_TRY(check_interrupt());
      const size_t to = std::min(n, from + kPiece);
      append([&](auto& out) {
        for (size_t k = from; k < to; ++k) write(out, k);
      });
    }
    return {};
  };
  OV_TRY(in_pieces(integers.size(),
                   [&](auto& out, size_t k) { out.string_present(1, integers.name(k)); }));
  std::vector<uint64_t> weights;
  OV_TRY(in_pieces(integers.size(), [&](auto& out, size_t k) {
    weights.clear();
    integers.binaries(k, [&](std::string_view, uint64_t weight) { weights.push_back(weight); });
    out.message(2, [&](auto& entry) {
      integers.binaries(
          k, [&](std::string_view binary, uint64_t) { entry.string_present(1, binary); });
      entry.packed_varints(2, std::span<const uint64_t>(weights));
    });
  }));
  OV_TRY(in_pieces(offsets.size(), [&](auto& out, size_t k) {
    out.message(3, [&](auto& key) { key.string(1, offsets.name(k)); });
  }));
  std::vector<int64_t> values;
  values.reserve(offsets.size());
  for (size_t k = 0; k < offsets.size(); ++k) values.push_back(offsets.value(k));
  append([&](auto& out) { out.packed_varints(4, values); });
  return seal_artifact(message);
}

// The artifact's two maps as the lists, in map order.
struct VarmapList {
  const IntegerToBinaryArtifact& a;
  size_t size() const { return a.varmap.size(); }
  std::string_view name(size_t k) const { return a.varmap.nth(k)->first; }
  template <class Emit>
  void binaries(size_t k, const Emit& emit) const {
    for (const auto& [binary, weight] : a.varmap.nth(k)->second) emit(binary, weight);
  }
};

struct OffsetmapList {
  const IntegerToBinaryArtifact& a;
  size_t size() const { return a.offsetmap.size(); }
  std::string_view name(size_t k) const { return a.offsetmap.nth(k)->first; }
  int64_t value(size_t k) const { return a.offsetmap.nth(k)->second; }
};

// The expansions as the two lists; a binary's name is made in a buffer of its own.
class ExpansionLists {
 public:
  explicit ExpansionLists(const IntegerExpansions& x) noexcept : x_(x) {}

  size_t size() const { return x_.names.size(); }
  std::string_view name(size_t k) const { return x_.names[k]; }
  int64_t value(size_t k) const { return x_.lowers[k]; }
  template <class Emit>
  void binaries(size_t k, const Emit& emit) const {
    if (x_.widths[k] == 0) return;
    binary_.assign(x_.names[k]);
    binary_ += "_b";
    const size_t stem = binary_.size();
    uint64_t j = 0;
    for_each_weight(x_.widths[k], [&](uint64_t weight) {
      binary_.resize(stem);
      binary_ += std::to_string(j++);
      emit(std::string_view(binary_), weight);
    });
  }

 private:
  const IntegerExpansions& x_;
  mutable std::string binary_;
};

}  // namespace

std::vector<uint64_t> binary_weights(uint64_t d) {
  std::vector<uint64_t> weights;
  weights.reserve(static_cast<size_t>(std::bit_width(d)));
  for_each_weight(d, [&](uint64_t weight) { weights.push_back(weight); });
  return weights;
}

Result<Bytes> IntegerToBinaryArtifact::encode() const {
  return encode_lists(VarmapList{*this}, OffsetmapList{*this});
}

Result<Bytes> IntegerExpansions::encode() const {
  const ExpansionLists lists(*this);
  return encode_lists(lists, lists);
}

Result<IntegerToBinaryArtifact> IntegerExpansions::artifact() const {
  IntegerToBinaryArtifact artifact;
  artifact.varmap.reserve(names.size());
  artifact.offsetmap.reserve(names.size());
  const ExpansionLists lists(*this);
  InterruptPoll poll;
  for (size_t k = 0; k < names.size(); ++k) {
    OV_TRY(poll.step());
    SmallOrderedStringMap<uint64_t> binaries;
    binaries.reserve(static_cast<size_t>(std::bit_width(widths[k])));
    lists.binaries(k, [&](std::string_view binary, uint64_t weight) {
      binaries.insert_or_assign(std::string(binary), weight);
    });
    artifact.varmap.insert_or_assign(names[k], std::move(binaries));
    artifact.offsetmap.insert_or_assign(names[k], lowers[k]);
  }
  return artifact;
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
