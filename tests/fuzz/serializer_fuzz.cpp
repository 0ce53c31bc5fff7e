// libFuzzer target over every decoder of the byte format. The first input byte picks the
// decoder, the rest is its input. Internal failures (the decoders' documented panics on
// inconsistent lists) are caught; anything else that goes wrong is a finding.
#include <cstddef>
#include <cstdint>

#include "base/panic.hpp"
#include "serializer/blobs.hpp"
#include "serializer/constraints_message.hpp"
#include "serializer/environment_message.hpp"
#include "serializer/expression_message.hpp"
#include "serializer/model_message.hpp"
#include "serializer/solution_message.hpp"
#include "serializer/timing_message.hpp"
#include "serializer/transformation_record_message.hpp"

namespace {

ov::EnvHandle small_environment() {
  ov::EnvHandle env = ov::Environment::create();
  for (const char* name : {"a", "b", "c", "d"})
    (void)ov::Environment::add_variable(env, name, ov::Vtype::Binary, std::nullopt).value();
  (void)ov::Environment::add_variable(env, "i", ov::Vtype::Integer, std::nullopt).value();
  return env;
}

// Decoded values are encoded again: the writers must accept whatever the readers build.
template <class T, class Encode>
void reencode(const ov::Result<T>& value, Encode encode) {
  if (value) (void)encode(*value);
}

void run(uint8_t selector, ov::ByteView in, const ov::EnvHandle& env) {
  using namespace ov;
  switch (selector % 18) {
    case 0: (void)open_blob(in); break;
    case 1: (void)read_nested_versioned(in); break;
    case 2: reencode(decode_environment_v0(in), [](const Environment& e) { return encode_environment_v1(e); }); break;
    case 3: reencode(decode_environment_v1(in), [](const Environment& e) { return encode_environment_v1(e); }); break;
    case 4: reencode(decode_expression_v0(in, env), [](const Expression& e) { return encode_expression_v1(e).value(); }); break;
    case 5: reencode(decode_expression_v1(in, env), [](const Expression& e) { return encode_expression_v1(e).value(); }); break;
    case 6: reencode(decode_constraints_v0(in, env), [](const ConstraintCollection& c) { return encode_constraints_v1(c).value(); }); break;
    case 7: reencode(decode_constraints_v1(in, env), [](const ConstraintCollection& c) { return encode_constraints_v1(c).value(); }); break;
    case 8: reencode(decode_model_message(in), [](const Model& m) { return encode_model_message(m).value(); }); break;
    case 9: reencode(decode_solution_v0(in), [](const Solution& s) { return encode_solution_v1(s); }); break;
    case 10: reencode(decode_solution_v1(in), [](const Solution& s) { return encode_solution_v1(s); }); break;
    case 11: (void)decode_timing_v1(in); break;
    case 12: (void)decode_timing_legacy(in); break;
    case 13: reencode(decode_transformation_record_message(in), [](const ser::TransformationRecord& r) { return encode_transformation_record_message(r); }); break;
    case 14: (void)decode_solution(in); break;
    case 15: (void)decode_model(in); break;
    case 16: (void)decode_environment(in); break;
    case 17: (void)decode_transformation_record(in); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const ov::EnvHandle env = small_environment();
  try {
    run(data[0], ov::ByteView(data + 1, size - 1), env);
  } catch (const ov::InternalFailure&) {
    // documented failure on inconsistent lists; reaches Python as an internal-panic error
  }
  return 0;
}
