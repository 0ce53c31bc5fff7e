// `SerBinSpinArtifact`: writer and reader.
#include "transform/transformation/binary_spin/binary_spin_artifact.hpp"

#include "transform/artifact.hpp"

namespace ov {

Result<Bytes> BinarySpinArtifact::encode() const {
  // A name per variable of a large model: written with a poll.
  InterruptPoll poll;
  const Bytes message = OV_TRY(encode_message(
      [&](auto& out) {
        for (const auto& [key, value] : map) {
          out.step();
          out.string_present(1, key);
        }
        for (const auto& [key, value] : map) {
          out.step();
          out.string_present(2, value);
        }
        out.string(3, vtype_name(old_vtype));
        out.string(4, vtype_name(new_vtype));
      },
      poll));
  return seal_artifact(message);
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
  artifact.new_vtype = OV_TRY(parse_vtype(new_text));
  artifact.old_vtype = OV_TRY(parse_vtype(old_text));
  const size_t pairs = std::min(keys.size(), vals.size());
  artifact.map.reserve(pairs);
  for (size_t i = 0; i < pairs; ++i) {
    OV_TRY(poll.step());
    artifact.map.insert_or_assign(std::move(keys[i]), std::move(vals[i]));
  }
  return artifact;
}

}  // namespace ov
