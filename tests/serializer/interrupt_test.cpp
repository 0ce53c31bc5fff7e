// Tests of the writers and readers under the interrupt hook: each stops at every poll with
// `Interrupted`, and once let through gives the bytes (or the value) it gives without a hook;
// small values never ask.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

#include "../base/interrupt_scope.hpp"
#include "../core/environment/fixture.hpp"
#include "../core/large_inputs.hpp"
#include "core/environment/var_ref.hpp"
#include "serializer/blobs.hpp"
#include "serializer/environment_message.hpp"
#include "serializer/expression_message.hpp"
#include "serializer/model_message.hpp"
#include "serializer/solution_message.hpp"
#include "serializer/wire_writer.hpp"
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
// hook is set.
std::vector<Operation> operations(const Model& m, const Solution& s) {
  std::vector<Operation> out;
  for (const bool compress : {false, true}) {
    const auto solution_blob = std::make_shared<Bytes>(encode_solution(s, compress, {}).value());
    const auto model_blob = std::make_shared<Bytes>(encode_model(m, compress, {}).value());
    const auto env_blob =
        std::make_shared<Bytes>(encode_environment(*m.environment.read(), compress, {}).value());
    const auto constraints_blob =
        std::make_shared<Bytes>(encode_constraints(m.constraints, compress, {}).value());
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
                     return text(decode_constraints(*constraints_blob, m.environment),
                                 constraints_text);
                   }});
  }
  return out;
}

TEST(SerializerInterruptTest, WritersAndReadersStopAtEveryPoll) {
  const Model m = testing::large_model(30000, 3000);
  const Solution s = testing::large_solution(40000, 12, 8, 3000);
  for (const Operation& op : operations(m, s)) {
    SCOPED_TRACE(op.name);
    const std::string expected = op.run().value();
    const auto [got, polls] = testing::stop_at_every_poll(op.run);
    EXPECT_TRUE(*got == expected);
    EXPECT_GT(polls, 0);
  }
}

TEST(SerializerInterruptTest, SmallValuesNeverAsk) {
  const Model m = testing::large_model(30, 10);
  const Solution s = testing::large_solution(20, 3, 2, 7);
  const std::vector<Operation> ops = operations(m, s);
  testing::InterruptAfter stop(1);
  for (const Operation& op : ops) EXPECT_TRUE(op.run()) << op.name;
  EXPECT_EQ(testing::InterruptAfter::left(), 1);
}

// An expression message no writer lays out so: linear terms by descending index, each index
// twice, and quadratic rows by descending index with their entries in no order.
Bytes scrambled_expression(uint32_t n) {
  SerExpression m;
  m.is_new = true;
  for (uint32_t i = n; i-- > 0;) {
    for (int twice = 0; twice < 2; ++twice) {
      m.linear_indices.push_back(i);
      m.linear_values.push_back(i % 5 + 0.5);
    }
  }
  for (uint32_t r = n / 4; r-- > 0;) {
    m.quad_neighborhood_indices.push_back(r);
    m.quad_neighborhoods_len.push_back(3);
    for (const uint32_t j : {(r * 7 + 3) % n, (r * 5 + 1) % n, (r * 3 + 2) % n}) {
      m.quad_neighborhoods.push_back(j);
      m.quad_neighborhoods_values.push_back(j % 3 - 1.25);
    }
  }
  m.quad_size = static_cast<uint32_t>(m.quad_neighborhoods.size());
  InterruptPoll poll;
  return m.encode_to_vec(poll).value();
}

// A version-0 solution of `n` samples: columns of every kind stored sample by sample, objective
// values and three constraint results per sample.
Bytes version0_solution(uint64_t n) {
  std::vector<int32_t> spins;
  std::vector<int64_t> ints;
  std::vector<double> reals, objective;
  Bytes bins;
  for (uint64_t i = 0; i < n; ++i) {
    bins.insert(bins.end(), {static_cast<uint8_t>(i % 2), static_cast<uint8_t>(i % 3 == 0)});
    spins.push_back(i % 2 == 0 ? 1 : -1);
    ints.push_back(static_cast<int64_t>(i % 9) - 4);
    reals.push_back(0.25 * static_cast<double>(i));
    objective.push_back(static_cast<double>(i % 7));
  }
  return encode_message([&](auto& o) {
    o.varint(1, n);
    o.bytes(3, std::vector<uint8_t>{0, 0, 1, 2, 3});
    o.bytes(4, bins);
    o.packed_varints(5, spins);
    o.packed_varints(6, ints);
    o.packed_doubles(7, reals);
    o.packed_varints(8, std::vector<uint64_t>(n, 1));
    o.packed_doubles(9, objective);
    for (const char* name : {"a", "b", "s", "i", "r"}) o.string_present(15, name);
    for (uint64_t i = 0; i < n; ++i) {
      o.message(16, [&](auto& entry) {
        entry.message(1, [&](auto& vec) {
          vec.packed_varints(1, std::vector<bool>{i % 2 == 0, true, i % 5 != 0});
        });
      });
    }
    o.varint(13, 3);
  });
}

// The readers' slower paths: terms out of order, an environment of inverted twins (its variables
// arrive out of order and are sorted), and the version-0 solution layout.
TEST(SerializerInterruptTest, ReadersStopAtEveryPollOnEveryPath) {
  const EnvHandle reals = Environment::create();
  (void)testing::add_variables(reals, 30000, Vtype::Real);
  const Bytes expression = scrambled_expression(30000);
  const EnvHandle twins = Environment::create();
  for (int i = 0; i < 30000; ++i) {
    const VarRef x =
        Environment::add_variable(twins, "b" + std::to_string(i), Vtype::Binary, std::nullopt)
            .value();
    if (i % 2 == 0) (void)x.invert().value();
  }
  const Bytes environment = encode_environment_v1(*twins.read()).value();
  // Version 0 stores the twins as variables of their own, each after its binary variable.
  const Bytes environment0 = encode_message([](auto& o) {
    std::vector<uint32_t> binary, inverted;
    for (uint32_t i = 0; i < 30000; ++i) (i % 3 == 2 ? inverted : binary).push_back(i);
    o.packed_varints(3, binary);
    for (const uint32_t i : binary) o.string_present(7, "b" + std::to_string(i));
    o.packed_varints(21, inverted);
    for (const uint32_t i : inverted) o.string_present(22, "~b" + std::to_string(i - 1));
  });
  const Bytes solution = version0_solution(30000);
  const Operation operations[] = {
      {"decode_expression_v1",
       [&] {
         return text(ReadResult<Expression>(decode_expression_v1(expression, reals)),
                     [](const Expression& e) { return testing::stores(e); });
       }},
      {"decode_environment_v1",
       [&] {
         return text(ReadResult<Environment>(decode_environment_v1(environment)), environment_text);
       }},
      {"decode_environment_v0",
       [&] {
         return text(ReadResult<Environment>(decode_environment_v0(environment0)),
                     environment_text);
       }},
      {"decode_solution_v0",
       [&] { return text(ReadResult<Solution>(decode_solution_v0(solution)), solution_text); }},
  };
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.name);
    const std::string expected = op.run().value();
    const auto [got, polls] = testing::stop_at_every_poll(op.run);
    EXPECT_TRUE(*got == expected);
    EXPECT_GT(polls, 2);
  }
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

#if defined(__linux__)
// The envelopes around one zstd frame of `size` zeros, written as runs of a block each: a few
// kilobytes that decompress to `size` bytes.
Bytes zero_blob(size_t size) {
  constexpr uint32_t kBlock = 1 << 17;
  Bytes frame = {0x28, 0xB5, 0x2F, 0xFD, 0x00, 0x38};  // no content size, a window of one block
  const size_t blocks = size / kBlock;
  for (size_t k = 0; k < blocks; ++k) {
    const uint32_t header = (k + 1 == blocks ? 1 : 0) | 1 << 1 | kBlock << 3;  // a run
    frame.insert(frame.end(), {static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8),
                               static_cast<uint8_t>(header >> 16), 0});
  }
  return write_versioned(encode_ser_compressed(true, frame), 0);
}

// A hook that never stops and notes the bytes this process holds in memory at each poll.
class ResidentAtPolls {
 public:
  ResidentAtPolls() : previous_(set_interrupt_hook(&hook)) { state() = {}; }
  ~ResidentAtPolls() { set_interrupt_hook(previous_); }
  ResidentAtPolls(const ResidentAtPolls&) = delete;
  ResidentAtPolls& operator=(const ResidentAtPolls&) = delete;

  struct Noted {
    int polls = 0;
    long first = 0, peak = 0, last = 0;  // pages
  };
  static Noted& state() {
    static Noted noted;
    return noted;
  }

 private:
  static bool hook() noexcept {
    long size = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
      std::fclose(f);
    }
    Noted& n = state();
    if (n.polls++ == 0) n.first = resident;
    n.peak = std::max(n.peak, resident);
    n.last = resident;
    return false;
  }
  InterruptHook previous_;
};

// A reader that refuses a large decompressed payload gives it back between polls: by its last
// poll most of it is freed, where it held all of it at an earlier one.
TEST(SerializerInterruptTest, ReadersFreeLargePayloadsBetweenPolls) {
  constexpr size_t kPayload = size_t{128} << 20;
  const Bytes blob = zero_blob(kPayload);
  const EnvHandle env = Environment::create();
  // The kind of error a reader fails with (none for an I/O error).
  const auto failure = [](const auto& read) -> std::optional<ErrorKind> {
    if (read || std::holds_alternative<IoError>(read.error())) return std::nullopt;
    return std::get<Error>(read.error()).kind();
  };
  const std::pair<const char*, std::function<std::optional<ErrorKind>()>> readers[] = {
      {"decode_environment", [&] { return failure(decode_environment(blob)); }},
      {"decode_expression", [&] { return failure(decode_expression(blob, env)); }},
      {"decode_constraints", [&] { return failure(decode_constraints(blob, env)); }},
      {"decode_model", [&] { return failure(decode_model(blob)); }},
      {"decode_solution", [&] { return failure(decode_solution(blob)); }},
  };
  const long page = sysconf(_SC_PAGESIZE);
  const long half = static_cast<long>(kPayload / 2) / page;
  for (const auto& [name, read] : readers) {
    SCOPED_TRACE(name);
    ResidentAtPolls noting;
    EXPECT_EQ(read(), ErrorKind::Decoding);
    const ResidentAtPolls::Noted& n = ResidentAtPolls::state();
    EXPECT_GT(n.peak - n.first, half);
    EXPECT_LT(n.last - n.first, half);
  }
}
#endif

}  // namespace
}  // namespace ov
