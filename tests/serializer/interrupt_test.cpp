// Tests of the writers and readers under the interrupt hook: each stops at every poll with
// `Interrupted`, and once let through gives the bytes (or the value) it gives without a hook;
// small values never ask.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "../base/interrupt_scope.hpp"
#include "../core/environment/fixture.hpp"
#include "../core/large_inputs.hpp"
#include "serializer/blobs.hpp"
#include "serializer/model_message.hpp"
#include "serializer/solution_message.hpp"
#include "serializer/zstd_stream.hpp"

namespace ov {
namespace {

struct Operation {
  const char* name;
  std::function<Result<std::string>()> run;
};

Result<std::string> text(Result<Bytes> bytes) {
  if (!bytes) return std::unexpected(std::move(bytes).error());
  return std::string(bytes->begin(), bytes->end());
}

// A reader's value as `describe` tells it; a decompression failure as an I/O error.
template <class T, class Describe>
Result<std::string> text(ReadResult<T> value, Describe&& describe) {
  if (!value) {
    if (auto* io = std::get_if<IoError>(&value.error())) return fail(Error::from_io(io->message));
    return std::unexpected(std::get<Error>(std::move(value.error())));
  }
  return describe(*value);
}

// Descriptions of decoded values that ask no hook: they run while it stops everything.
template <class T>
std::string bytes_of(std::span<const T> list) {
  return std::string(reinterpret_cast<const char*>(list.data()), list.size_bytes());
}

std::string solution_text(const Solution& s) {
  std::string out;
  for (const auto& [name, column] : s.samples) out += name + bytes_of(column.values());
  out += bytes_of(std::span<const uint64_t>(s.counts));
  for (const auto& [name, flags] : s.constraints) out += name + std::to_string(flags.size());
  return out;
}

std::string environment_text(const Environment& env) {
  std::string out = std::to_string(env.next_idx());
  for (const auto& [idx, variable] : env.variable_map()) out += variable.name + ",";
  return out;
}

std::string constraints_text(const ConstraintCollection& c) {
  std::string out;
  for (const auto& [name, constraint] : c.data) out += name + testing::stores(constraint.lhs);
  return out;
}

std::string model_text(const Model& m) {
  return environment_text(*m.environment.read()) + testing::stores(m.objective) +
         constraints_text(m.constraints);
}

// Every writer and reader, compressed and not; the blobs to read are made here, before any
// hook is set. The readers of constraints ask the hook once per constraint in any case: they
// read a model of few constraints (`few`), lest stopping them at every poll take long.
std::vector<Operation> operations(const Model& m, const Model& few, const Solution& s) {
  std::vector<Operation> out;
  for (const bool compress : {false, true}) {
    const auto solution_blob = std::make_shared<Bytes>(encode_solution(s, compress, {}).value());
    const auto model_blob = std::make_shared<Bytes>(encode_model(few, compress, {}).value());
    const auto env_blob =
        std::make_shared<Bytes>(encode_environment(*m.environment.read(), compress, {}).value());
    const auto constraints_blob =
        std::make_shared<Bytes>(encode_constraints(few.constraints, compress, {}).value());
    out.push_back(
        {"encode_solution", [&, compress] { return text(encode_solution(s, compress, {})); }});
    out.push_back(
        {"decode_solution", [=] { return text(decode_solution(*solution_blob), solution_text); }});
    out.push_back({"encode_model", [&, compress] { return text(encode_model(m, compress, {})); }});
    out.push_back({"decode_model", [=] { return text(decode_model(*model_blob), model_text); }});
    out.push_back({"encode_environment", [&, compress] {
                     return text(encode_environment(*m.environment.read(), compress, {}));
                   }});
    out.push_back({"decode_environment",
                   [=] { return text(decode_environment(*env_blob), environment_text); }});
    out.push_back({"encode_constraints", [&, compress] {
                     return text(encode_constraints(m.constraints, compress, {}));
                   }});
    out.push_back({"decode_constraints", [&, constraints_blob] {
                     return text(decode_constraints(*constraints_blob, few.environment),
                                 constraints_text);
                   }});
  }
  return out;
}

TEST(SerializerInterruptTest, WritersAndReadersStopAtEveryPoll) {
  const Model m = testing::large_model(30000, 3000);
  const Model few = testing::large_model(30000, 3);
  const Solution s = testing::large_solution(40000, 12, 8, 3000);
  for (const Operation& op : operations(m, few, s)) {
    SCOPED_TRACE(op.name);
    const std::string expected = op.run().value();
    const auto [got, polls] = testing::stop_at_every_poll(op.run);
    EXPECT_TRUE(*got == expected);
    EXPECT_GT(polls, 0);
  }
}

// The readers of models and their parts ask the hook once per call in any case.
TEST(SerializerInterruptTest, SmallValuesNeverAsk) {
  const Model m = testing::large_model(30, 10);
  const Solution s = testing::large_solution(20, 3, 2, 7);
  std::vector<Operation> ops = operations(m, m, s);
  std::erase_if(ops, [](const Operation& op) {
    return op.name != std::string_view("decode_solution") && op.name[0] == 'd';
  });
  testing::InterruptAfter stop(1);
  for (const Operation& op : ops) EXPECT_TRUE(op.run()) << op.name;
  EXPECT_EQ(testing::InterruptAfter::left(), 1);
}

// The polled writers cut long fields into pieces: the bytes are the plain writers' ones.
TEST(SerializerInterruptTest, PolledMessagesAreThePlainOnes) {
  Bytes blob(size_t{3} << 20);
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint64_t> varints(50000);
  for (size_t i = 0; i < varints.size(); ++i) varints[i] = i * i * 977;
  std::vector<double> doubles(300000);
  for (size_t i = 0; i < doubles.size(); ++i) doubles[i] = 0.5 * static_cast<double>(i);
  const auto emit = [&](auto& out) {
    out.varint(1, 7);
    out.bytes(2, blob);
    out.message(3, [&](auto& inner) {
      inner.packed_varints(1, varints);
      inner.packed_doubles(2, doubles);
      for (int k = 0; k < 5000; ++k) {
        inner.step();
        inner.string_present(3, "name");
      }
    });
    out.packed_varints(4, varints);
  };
  const Bytes plain = encode_message(emit);
  const auto [polled, polls] = testing::stop_at_every_poll([&] {
    InterruptPoll poll;
    return encode_message(emit, poll);
  });
  EXPECT_TRUE(*polled == plain);
  EXPECT_GE(polls, 3);
}

// Output through many growths of the decompressor's buffer: the same bytes, held in a buffer of
// their size.
TEST(SerializerInterruptTest, LargeOutputDecompressesWhole) {
  Bytes payload((size_t{64} << 20) + 4096, 0);
  for (size_t i = 0; i < payload.size(); i += 4099) payload[i] = static_cast<uint8_t>(i);
  const Bytes frame = zstd_compress(payload, 3).value();
  InterruptPoll poll;
  auto back = zstd_decompress(frame, poll);
  ASSERT_TRUE(back);
  EXPECT_TRUE(std::ranges::equal(back->view(), payload));
  EXPECT_TRUE(zstd_decompress(frame).value() == payload);
}

}  // namespace
}  // namespace ov
