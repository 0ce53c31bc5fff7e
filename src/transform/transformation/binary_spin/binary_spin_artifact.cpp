// `SerBinSpinArtifact`: writer and reader.
#include "transform/transformation/binary_spin/binary_spin_artifact.hpp"

#include "transform/artifact.hpp"

namespace ov {

namespace {

// The message of `n` replaced names `key(k)` and their new ones `value(k)`, in order. A name per
// variable of a large model: written with a poll.
template <class Key, class Value>
Result<Bytes> encode_names(size_t n, const Key& key, const Value& value, Vtype old_vtype,
                           Vtype new_vtype) {
  // The poll goes to `encode_message`, and `out.step()` is taken once per name in both loops, so
  // that writing millions of names can be asked to stop.
  InterruptPoll poll;
  const Bytes message = OV_TRY(encode_message(
      [&](auto& out) {
        // Every key is written as field 1 before any value as field 2. `decode` pairs the k-th key
        // with the k-th value, so both loops must walk the same order: {a→b, c→d} gives 1:a, 1:c,
        // 2:b, 2:d.
        for (size_t k = 0; k < n; ++k) {
          out.step();
          out.string_present(1, key(k));
        }
        for (size_t k = 0; k < n; ++k) {
          out.step();
          out.string_present(2, value(k));
        }
        out.string(3, vtype_name(old_vtype));
        out.string(4, vtype_name(new_vtype));
      },
      poll));
  return seal_artifact(message);
}

}  // namespace

Result<Bytes> BinarySpinArtifact::encode() const {
  // `nth(k)` is the k-th entry in insertion order, so the names come out in the order of
  // replacement.
  return encode_names(
      map.size(), [&](size_t k) -> const std::string& { return map.nth(k)->first; },
      [&](size_t k) -> const std::string& { return map.nth(k)->second; }, old_vtype, new_vtype);
}

Result<Bytes> BinarySpinReplacements::encode() const {
  // `new_names[k]` is read for every k below `old_names.size()`, so `new_names` must be at least
  // as long.
  return encode_names(
      old_names.size(), [&](size_t k) -> const std::string& { return old_names[k]; },
      [&](size_t k) -> const std::string& { return new_names[k]; }, old_vtype, new_vtype);
}

Result<BinarySpinArtifact> BinarySpinReplacements::artifact() const {
  BinarySpinArtifact artifact;
  artifact.old_vtype = old_vtype;
  artifact.new_vtype = new_vtype;
  artifact.map.reserve(old_names.size());
  InterruptPoll poll;
  // One poll step per name. On a stop, `OV_TRY` returns the failure and the partly built artifact
  // is dropped.
  for (size_t k = 0; k < old_names.size(); ++k) {
    OV_TRY(poll.step());
    artifact.map.insert({old_names[k], new_names[k]});
  }
  return artifact;
}

Result<BinarySpinArtifact> BinarySpinArtifact::decode(ByteView data) {
  const BlobPayload opened = OV_TRY(open_artifact(data));
  const ByteView message = opened.data;
  constexpr const char* kMsg = "SerBinSpinArtifact";
  std::vector<std::string> keys, vals;
  std::string old_text, new_text;
  // A large model's artifact holds millions of names: read and assembled with a poll.
  InterruptPoll poll;
  const DecodeStatus parsed = [&]() -> DecodeStatus {
    WireReader r(message, kRecursionLimit, &poll);
    while (!r.done()) {
      WireKey k;
      OV_WIRE(r.key(k));
      switch (k.field) {
        case 1:
          // Fields 1 and 2 repeat, and each occurrence appends one name.
          OV_WIRE(r.reserve_more(keys));
          OV_WIRE_FIELD(r.string(k, keys.emplace_back()), kMsg, "keys");
          break;
        case 2:
          OV_WIRE(r.reserve_more(vals));
          OV_WIRE_FIELD(r.string(k, vals.emplace_back()), kMsg, "vals");
          break;
        case 3:
          OV_WIRE_FIELD(r.string(k, old_text), kMsg, "old_vtype");
          break;
        case 4:
          OV_WIRE_FIELD(r.string(k, new_text), kMsg, "new_vtype");
          break;
        default:
          OV_WIRE(r.skip(k));
      }
    }
    return {};
  }();
  if (!parsed) return fail(parsed.error().to_error());
  BinarySpinArtifact artifact;
  // The new type is parsed first, so when both texts are bad, its error is the one returned.
  artifact.new_vtype = OV_TRY(parse_vtype(new_text));
  artifact.old_vtype = OV_TRY(parse_vtype(old_text));
  // With 3 keys and 2 values, only 2 pairs are made, and the third key is ignored.
  const size_t pairs = std::min(keys.size(), vals.size());
  artifact.map.reserve(pairs);
  for (size_t i = 0; i < pairs; ++i) {
    OV_TRY(poll.step());
    // With `insert_or_assign`, a key that appears twice keeps the later value.
    artifact.map.insert_or_assign(std::move(keys[i]), std::move(vals[i]));
  }
  return artifact;
}

}  // namespace ov
