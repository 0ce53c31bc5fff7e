// libFuzzer target over every decoder of the byte format (pass artifacts included) and the
// solution readers of arrays and bit strings. The first input byte picks the reader, the rest
// is its input. Internal failures (the decoders' documented panics on inconsistent lists) are
// caught; anything else that goes wrong is a finding.
#include <cstddef>
#include <cstdint>

#include "base/panic.hpp"
#include "core/solution/from_arrays.hpp"
#include "core/solution/from_counts.hpp"
#include "serializer/blobs.hpp"
#include "serializer/constraints_message.hpp"
#include "serializer/environment_message.hpp"
#include "serializer/expression_message.hpp"
#include "serializer/model_message.hpp"
#include "serializer/solution_message.hpp"
#include "serializer/timing_message.hpp"
#include "transform/adapter_envelope.hpp"
#include "transform/transformation/binary_spin/binary_spin_artifact.hpp"
#include "transform/transformation/change_sense/change_sense_pass.hpp"
#include "transform/transformation/integer_to_binary/integer_to_binary_artifact.hpp"
#include "transform/transformation/le_to_eq/le_to_eq_pass.hpp"
#include "transpiler/record_message.hpp"

namespace {

// Four binaries plus one integer, one spin and one real variable give the decoders and readers a
// variable of each of these types to resolve names against.
ov::EnvHandle small_environment() {
  ov::EnvHandle env = ov::Environment::create();
  for (const char* name : {"a", "b", "c", "d"})
    (void)ov::Environment::add_variable(env, name, ov::Vtype::Binary, std::nullopt).value();
  (void)ov::Environment::add_variable(env, "i", ov::Vtype::Integer, std::nullopt).value();
  (void)ov::Environment::add_variable(env, "s", ov::Vtype::Spin, std::nullopt).value();
  (void)ov::Environment::add_variable(env, "r", ov::Vtype::Real, std::nullopt).value();
  return env;
}

ov::BuildContext context_of(const ov::EnvHandle& env, std::optional<double> tol) {
  // Every reader gets a minimizing context; only the tolerance differs between callers.
  return ov::BuildContext{env, ov::Sense::Min, std::nullopt, std::nullopt, tol};
}

// Byte 0: columns (low nibble) and C or Fortran order (bit 4); byte 1: how many names, taken
// from the environment's in a shifted order; the rest: the values, rows as far as they go.
void arrays(ov::ByteView in, const ov::EnvHandle& env) {
  // Both header bytes are needed before any value can be read.
  if (in.size() < 2) return;
  const size_t cols = in[0] & 0x0f;
  const bool fortran = (in[0] & 0x10) != 0;
  const std::vector<ov::VarRef> vars = ov::Environment::variables(env);
  std::vector<ov::SampleKey> names;
  // The low nibble of in[1] is the name count and its high nibble a rotation. With the seven
  // variables and in[1] = 0x23, the names are vars[2], vars[3] and vars[4]. Counts above seven
  // repeat names.
  for (size_t k = 0; k < (in[1] & 0x0f); ++k)
    names.emplace_back(vars[(k + in[1] / 16) % vars.size()]);
  const ov::ByteView values = in.subspan(2);
  // Each value takes 8 bytes, and only whole rows are used. With 3 columns and 37 value bytes,
  // rows = 37 / 24 = 1 and the rest is ignored. Zero columns give zero rows instead of dividing by
  // zero.
  const size_t rows = cols == 0 ? 0 : values.size() / (8 * cols);
  // In Fortran order a column is contiguous: with 2 rows, the row stride is 8 and the column
  // stride is 16. C order swaps the roles.
  const ptrdiff_t row_stride = static_cast<ptrdiff_t>(fortran ? 8 : 8 * cols);
  const ptrdiff_t col_stride = static_cast<ptrdiff_t>(fortran ? 8 * rows : 8);
  const ov::ArrayView2D view{reinterpret_cast<const std::byte*>(values.data()), rows, cols,
                             row_stride, col_stride};
  // A name count of zero passes no keys at all, not an empty list.
  const auto keys =
      (in[1] & 0x0f) == 0 ? std::nullopt : std::optional<std::vector<ov::SampleKey>>(names);
  // Bit 5 of byte 0 picks the loose tolerance 0.5 instead of 1e-6.
  const auto solution = ov::solution_from_arrays(context_of(env, in[0] & 0x20 ? 0.5 : 1e-6), view,
                                                 keys, std::nullopt, std::nullopt);
  // Whatever solution the reader builds must encode again; a refused input is not a finding.
  if (solution) (void)ov::encode_solution_v1(*solution);
}

// Lines "bits count" (count optional); the first line may be "RTL"; names a, b, c, d, s.
void counts(ov::ByteView in, const ov::EnvHandle& env) {
  std::string_view text(reinterpret_cast<const char*>(in.data()), in.size());
  std::string_view order = "LTR";
  std::vector<std::pair<std::string, uint64_t>> data;
  bool first = true;
  while (!text.empty()) {
    // find gives npos on the last line, so min ends that line at the text's end. The second min
    // keeps remove_prefix from going past the end.
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // Only the first line may set the order, and only the exact texts "RTL" and "ltr" do. Any
    // other first line is data.
    if (first && (line == "RTL" || line == "ltr")) {
      order = line;
    } else {
      // The whole line is the key, spaces included, and its count is the line's length in bytes.
      data.emplace_back(std::string(line), line.size());
    }
    first = false;
  }
  const auto solution =
      ov::solution_from_counts(context_of(env, std::nullopt), data, order, std::nullopt,
                               std::vector<std::string>{"a", "b", "c", "d", "s"});
  if (solution) (void)ov::encode_solution_v1(*solution);
}

// Decoded values are encoded again: the writers must accept whatever the readers build.
template <class T, class Encode>
void reencode(const ov::Result<T>& value, Encode encode) {
  // Only a successful decode reaches the writer.
  if (value) (void)encode(*value);
}

bool same_integers(const ov::IntegerToBinaryArtifact& artifact,
                   const ov::IntegerToBinaryLists& lists) {
  // The two are compared by position. Each integer must have the same name and the same binaries
  // in order, with equal names and weights. Its offset must be present exactly when the artifact's
  // offset map holds the name, and then be equal.
  if (artifact.varmap.size() != lists.size()) return false;
  for (size_t k = 0; k < lists.size(); ++k) {
    const auto& [name, binaries] = *artifact.varmap.nth(k);
    const ov::IntegerToBinaryLists::Integer integer = lists[k];
    if (integer.name != name || integer.binaries.size() != binaries.size()) return false;
    for (size_t j = 0; j < binaries.size(); ++j) {
      const auto& [binary, weight] = *binaries.nth(j);
      if (integer.binaries[j].name != binary || integer.binaries[j].weight != weight) return false;
    }
    const auto offset = artifact.offsetmap.find(name);
    const std::optional<int64_t> expected =
        offset == artifact.offsetmap.end() ? std::nullopt : std::optional<int64_t>(offset->second);
    if (integer.offset != expected) return false;
  }
  return true;
}

void run(uint8_t selector, ov::ByteView in, const ov::EnvHandle& env) {
  using namespace ov;
  // The selector is taken modulo 25, so every byte value picks a reader; 37 picks case 12.
  switch (selector % 25) {
    // These results are dropped: only a crash, a sanitizer report or an uncaught error counts.
    case 0:
      (void)open_blob(in);
      break;
    case 1:
      (void)read_nested_versioned(in);
      break;
    case 2:
      // The v0 and v1 readers are both checked against the v1 writer.
      reencode(decode_environment_v0(in),
               [](const Environment& e) { return encode_environment_v1(e); });
      break;
    case 3:
      reencode(decode_environment_v1(in),
               [](const Environment& e) { return encode_environment_v1(e); });
      break;
    case 4:
      // Expressions and constraints resolve names against the shared environment. Their writers
      // return a Result, and value() fails if a writer refuses what a reader built.
      reencode(decode_expression_v0(in, env),
               [](const Expression& e) { return encode_expression_v1(e).value(); });
      break;
    case 5:
      reencode(decode_expression_v1(in, env),
               [](const Expression& e) { return encode_expression_v1(e).value(); });
      break;
    case 6:
      reencode(decode_constraints_v0(in, env),
               [](const ConstraintCollection& c) { return encode_constraints_v1(c).value(); });
      break;
    case 7:
      reencode(decode_constraints_v1(in, env),
               [](const ConstraintCollection& c) { return encode_constraints_v1(c).value(); });
      break;
    case 8:
      reencode(decode_model_message(in),
               [](const Model& m) { return encode_model_message(m).value(); });
      break;
    case 9:
      reencode(decode_solution_v0(in), [](const Solution& s) { return encode_solution_v1(s); });
      break;
    case 10:
      reencode(decode_solution_v1(in), [](const Solution& s) { return encode_solution_v1(s); });
      break;
    case 11:
      (void)decode_timing_v1(in);
      break;
    case 12:
      (void)decode_timing_legacy(in);
      break;
    case 13:
      reencode(decode_transformation_record_message(in), [](const TransformationRecord& r) {
        return encode_transformation_record_message(r);
      });
      break;
    case 14:
      (void)decode_solution(in);
      break;
    case 15:
      (void)decode_model(in);
      break;
    case 16:
      (void)decode_environment(in);
      break;
    case 17:
      (void)decode_transformation_record(in);
      break;
    case 18:
      // Cases 18 and 19 go to the array and bit-string parsers above instead of a byte decoder.
      arrays(in, env);
      break;
    case 19:
      counts(in, env);
      break;
    case 20:
      reencode(BinarySpinArtifact::decode(in),
               [](const BinarySpinArtifact& a) { return a.encode(); });
      break;
    case 21:
      (void)ChangeSenseArtifact::decode(in);
      break;
    case 22: {
      // The record's reader of the same bytes fails where the artifact's does, and else reads
      // the same integers, binaries and constants.
      const Result<IntegerToBinaryArtifact> artifact = IntegerToBinaryArtifact::decode(in);
      // Both readers get the same bytes. Disagreeing on success, or on content when both succeed,
      // traps, which the fuzzer reports as a crash.
      const Result<IntegerToBinaryLists> lists = IntegerToBinaryLists::decode(in);
      if (artifact.has_value() != lists.has_value()) __builtin_trap();
      if (artifact && !same_integers(*artifact, *lists)) __builtin_trap();
      reencode(artifact, [](const IntegerToBinaryArtifact& a) { return a.encode(); });
      break;
    }
    case 23:
      reencode(LeToEqConstraintsArtifact::decode(in),
               [](const LeToEqConstraintsArtifact& a) { return a.encode(); });
      break;
    case 24:
      reencode(decode_adapter_envelope(in), [](const AdapterEnvelope& e) {
        // The envelope is rebuilt field by field from the decoded one before it is written again.
        return encode_adapter_envelope({e.artifact_module, e.artifact_qualname, e.artifact_data,
                                        e.pass_module, e.pass_qualname});
      });
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no selector byte.
  if (size == 0) return 0;
  // The environment is built on the first call and reused by every later input.
  static const ov::EnvHandle env = small_environment();
  // Only InternalFailure is caught; any other exception escapes and is a finding.
  try {
    run(data[0], ov::ByteView(data + 1, size - 1), env);
  } catch (const ov::InternalFailure&) {
    // documented failure on inconsistent lists; reaches Python as an internal-panic error
  }
  return 0;
}
