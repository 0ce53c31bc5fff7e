// Model message: writer, reader and the per-field version rule of its nested envelopes.
#include "serializer/model_message.hpp"

#include <new>

#include "serializer/constraints_message.hpp"
#include "serializer/environment_message.hpp"
#include "serializer/expression_message.hpp"
#include "serializer/solution_message.hpp"
#include "serializer/wire_writer.hpp"

namespace ov {
namespace {

constexpr const char* kMsg = "SerModel";

struct SerModel {
  ByteView objective, constraints, environment;
  std::string name, sense;
};

// Field numbers 1 to 5 map to the five members, and any other field is skipped. An absent field
// leaves its member default-constructed, so the nested parts stay as undecoded bytes until
// `decode_model_message` unwraps them.
Decoded<SerModel> parse(ByteView bytes, InterruptPoll& poll) {
  WireReader r(bytes, kRecursionLimit, &poll);
  SerModel m;
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    switch (k.field) {
      case 1:
        OV_WIRE_FIELD(r.bytes(k, m.objective), kMsg, "objective");
        break;
      case 2:
        OV_WIRE_FIELD(r.bytes(k, m.constraints), kMsg, "constraints");
        break;
      case 3:
        OV_WIRE_FIELD(r.bytes(k, m.environment), kMsg, "environment");
        break;
      case 4:
        OV_WIRE_FIELD(r.string(k, m.name), kMsg, "name");
        break;
      case 5:
        OV_WIRE_FIELD(r.string(k, m.sense), kMsg, "sense");
        break;
      default:
        OV_WIRE(r.skip(k));
    }
  }
  return m;
}

// The encoded parts and the emitter of the message; the parts go into their nested envelopes
// as the message is written, without copies of their own.
class ModelFields {
 public:
  /// `VariableNotExisting` for a variable of an expression that the environment lost.
  /// `Interrupted` when the interrupt hook asks to stop (a large model takes a while).
  static Result<ModelFields> make(const Model& model) {
    // One poll covers all three encoders, so the interrupt hook sees the whole model as a single
    // long task.
    InterruptPoll poll;
    Bytes objective = OV_TRY(encode_expression_v1(model.objective, poll));
    Bytes constraints = OV_TRY(encode_constraints_v1(model.constraints, poll));
    // The guard returned by `read()` is a temporary that lives to the end of this full expression,
    // so the environment's read lock is held for the whole encoding call.
    Bytes environment = OV_TRY(encode_environment_v1(*model.environment.read(), poll));
    return ModelFields(model, std::move(objective), std::move(constraints), std::move(environment));
  }

  template <class Out>
  void operator()(Out& out) const {
    // Objective, constraints and environment are written as fields 1 to 3, in the same order the
    // reader's switch expects them.
    nested_versioned_field(out, 1, objective_);
    nested_versioned_field(out, 2, constraints_);
    nested_versioned_field(out, 3, environment_);
    out.string(4, model_.name);
    out.string_present(5, sense_text(model_.sense));
  }

 private:
  ModelFields(const Model& model, Bytes objective, Bytes constraints, Bytes environment)
      : model_(model),
        objective_(std::move(objective)),
        constraints_(std::move(constraints)),
        environment_(std::move(environment)) {}

  // A reference, so a `ModelFields` must not outlive its model. Both callers use it only inside
  // one full expression.
  const Model& model_;
  Bytes objective_, constraints_, environment_;
};

}  // namespace

Result<Bytes> encode_model_message(const Model& model) {
  // The temporary from `make` lives until `encode_message` returns, which keeps `model_` valid
  // while the message is emitted.
  return encode_message(OV_TRY(ModelFields::make(model)));
}

Result<Bytes> encode_model(const Model& model, std::optional<bool> compress,
                           std::optional<int32_t> level) {
  // The trailing 0 is the version written by `write_versioned`.
  return write_blob_emitted(OV_TRY(ModelFields::make(model)), compress, level, 0);
}

Result<Model> decode_model_message(ByteView bytes, InterruptPoll& poll) {
  auto parsed = parse(bytes, poll);
  // Wire-level decode errors become ordinary `Error`s here.
  if (!parsed) return fail(parsed.error().to_error());
  const SerModel& m = *parsed;
  // The sense is checked before anything is decoded, so an unknown sense text fails with
  // `variant_not_found` without building an environment.
  const Sense sense = OV_TRY(parse_sense(m.sense));

  // The environment must be decoded first because both expression readers and constraint readers
  // take `env`. Version 1 selects the version-1 reader, and any other version falls back to
  // version 0.
  const VersionedView env_field = read_nested_versioned_view(m.environment);
  EnvHandle env =
      EnvHandle::make(OV_TRY(env_field.version == 1 ? decode_environment_v1(env_field.data, poll)
                                                    : decode_environment_v0(env_field.data, poll)));
  // The model and every decoded part share this one `env` handle.
  Model model = Model::create(m.name, sense, env);

  const VersionedView objective = read_nested_versioned_view(m.objective);
  // The same version rule applies, with 1 choosing the version-1 reader and anything else choosing
  // version 0.
  model.objective =
      OV_TRY(objective.version == 1 ? decode_expression_v1(objective.data, env, poll)
                                    : decode_expression_v0(objective.data, env, poll));
  const VersionedView constraints = read_nested_versioned_view(m.constraints);
  model.constraints =
      OV_TRY(constraints.version == 1 ? decode_constraints_v1(constraints.data, env, poll)
                                      : decode_constraints_v0(constraints.data, env, poll));
  return model;
}

Result<Model> decode_model_message(ByteView bytes) {
  InterruptPoll poll;
  return decode_model_message(bytes, poll);
}

ReadResult<Model> decode_model(ByteView blob) {
  // The payload's version is ignored here, and only the message bytes are decoded.
  return read_opened_blob<Model>(blob, [](const BlobPayload& payload, InterruptPoll& poll) {
    return decode_model_message(payload.data, poll);
  });
}

}  // namespace ov
