// Environment message: golden bytes, both readers, hostile input.
#include "serializer/environment_message.hpp"

#include <gtest/gtest.h>

#include "base/panic.hpp"
#include "core/environment/var_ref.hpp"
#include "hex.hpp"
#include "serializer/envelope.hpp"
#include "serializer/wire_writer.hpp"

namespace ov {
namespace {

using test::hex;
using test::to_hex;

// Tests the environment message, which stores variables as parallel lists of indices, names, bound
// flags, bound values and inverted-binary twins, together with a next index. encode serializes the
// contents through a read handle. decode_environment_v1 and decode_environment_v0 each build a
// fresh Environment whose id differs from the source, so comparisons go by index, name and
// variable value. Golden hex fixes the layout, and hand-built messages probe how each version
// fills in missing fields. Hostile inputs must give Decoding errors, while lists of mismatched
// length throw InternalFailure.
Bytes encode(const EnvHandle& env) { return encode_environment_v1(*env.read()).value(); }

// One binary "x" whose inversion adds a twin. The golden bytes expect that twin at index 1, named
// "~x".
EnvHandle twin_env() {
  EnvHandle env = Environment::create();
  auto x = Environment::add_variable(env, "x", Vtype::Binary, std::nullopt);
  EXPECT_TRUE(x);
  EXPECT_TRUE(x->invert());
  return env;
}

void expect_same_contents(const Environment& a, const Environment& b) {
  // The ids must differ because decoding always creates a new environment.
  EXPECT_NE(a.id(), b.id());
  EXPECT_EQ(a.next_idx(), b.next_idx());
  ASSERT_EQ(a.size(), b.size());
  // Both lookups must agree: from name to index, and from index to an equal variable.
  for (const auto& [idx, v] : a.variable_map()) EXPECT_EQ(b.index_of(v.name).value(), idx);
  for (const auto& [idx, v] : a.variable_map()) {
    const Variable* w = b.find(idx);
    ASSERT_NE(w, nullptr) << idx;
    EXPECT_EQ(*w, v) << idx;
  }
}

TEST(EnvironmentMessageTest, GoldenBytes) {
  const EnvHandle empty = Environment::create();
  // An empty environment still encodes to three bytes, not to nothing.
  EXPECT_EQ(to_hex(encode(empty)), "C0 01 00");
  EXPECT_EQ(to_hex(write_versioned(*write_compressed(encode(empty), false, std::nullopt), 1)),
            "08 01 12 05 12 03 C0 01 00");
  EXPECT_EQ(to_hex(encode(twin_env())), "10 02 1A 01 00 3A 01 78 AA 01 01 01 BA 01 01 01 C0 01 02");
}

TEST(EnvironmentMessageTest, TwinsReadBack) {
  auto env = decode_environment_v1(hex("10 02 1A 01 00 3A 01 78 AA 01 01 01 BA 01 01 01 C0 01 02"));
  ASSERT_TRUE(env) << env.error().display();
  EXPECT_EQ(env->next_idx(), 2u);
  const Bounds unit{Bound::finite(0.0), Bound::finite(1.0)};
  // x and its twin point at each other through counterpart (1 and 0), and both have bounds [0, 1].
  EXPECT_EQ(*env->find(0), (Variable{unit, "x", 1u, Vtype::Binary}));
  EXPECT_EQ(*env->find(1), (Variable{unit, "~x", 0u, Vtype::InvertedBinary}));
}

TEST(EnvironmentMessageTest, RoundTripKeepsIndicesBoundsGapsAndNextIndex) {
  EnvHandle env = Environment::create();
  auto add = [&](const char* name, Vtype t, std::optional<LazyBounds> b = std::nullopt) {
    auto v = Environment::add_variable(env, name, t, b);
    EXPECT_TRUE(v) << name;
    return *v;
  };
  add("a", Vtype::Binary);
  add("gone", Vtype::Real);
  add("s", Vtype::Spin);
  add("i", Vtype::Integer, LazyBounds{Bound::finite(2.0), Bound::unbounded()});
  add("j", Vtype::Integer, LazyBounds{Bound::unbounded(), Bound::finite(-3.0)});
  add("r", Vtype::Real, LazyBounds{Bound::finite(-0.5), Bound::finite(7.25)});
  // Inverting b adds its twin at index 7, so next_idx becomes 8.
  add("b", Vtype::Binary).invert().value();
  // Removing index 1 leaves a gap that must survive the round trip: find(1) is null afterwards,
  // while next_idx stays 8 instead of following the count of variables.
  env.write()->remove_variable(1);

  const Bytes bytes = encode(env);
  auto back = decode_environment_v1(bytes);
  ASSERT_TRUE(back) << back.error().display();
  expect_same_contents(*env.read(), *back);
  EXPECT_EQ(back->next_idx(), 8u);
  EXPECT_EQ(back->find(1), nullptr);

  // Decoding the same bytes twice gives two environments with distinct ids.
  auto twice = decode_environment_v1(bytes);
  EXPECT_NE(twice->id(), back->id());
}

TEST(EnvironmentMessageTest, IntegerBoundFields) {
  EnvHandle env = Environment::create();
  ASSERT_TRUE(Environment::add_variable(env, "i", Vtype::Integer,
                                        LazyBounds{Bound::finite(2.0), Bound::unbounded()}));
  // integer [0], names ["i"], has_lower [1], has_upper [0], lower [2.0]
  EXPECT_EQ(to_hex(encode(env)),
            "10 01 2A 01 00 4A 01 69 5A 01 01 62 01 00 6A 08 00 00 00 00 00 00 00 40 C0 01 01");
}

// The callback writes fields into encode_message's writer; this lets tests build messages by field
// number.
Bytes message(auto emit) { return encode_message(emit); }

TEST(EnvironmentMessageTest, NextIndexRules) {
  // version 1 without next_idx, largest index 7
  auto a = decode_environment_v1(message([](auto& o) {
    o.packed_varints(6, std::vector<uint32_t>{7, 2});
    o.string_present(10, "p");
    o.string_present(10, "q");
    o.packed_varints(15, std::vector<bool>{false, false});
    o.packed_varints(16, std::vector<bool>{false, false});
  }));
  ASSERT_TRUE(a) << a.error().display();
  // With no stored next index, it is one above the largest index: 7 + 1 = 8.
  EXPECT_EQ(a->next_idx(), 8u);
  // version 0 ignores variables_len
  auto b = decode_environment_v0(message([](auto& o) {
    o.packed_varints(3, std::vector<uint32_t>{4});
    o.string_present(7, "1x");  // a name the core would refuse
    o.varint(19, 1000);
  }));
  ASSERT_TRUE(b);
  // 4 + 1 = 5, whatever field 19 holds.
  EXPECT_EQ(b->next_idx(), 5u);
  EXPECT_EQ(b->find(4)->name, "1x");
  // a stored next index that is not above every index is raised
  auto c = decode_environment_v1(message([](auto& o) {
    o.packed_varints(3, std::vector<uint32_t>{9});
    o.string_present(7, "x");
    o.varint_present(24, 3);
  }));
  ASSERT_TRUE(c);
  // The stored 3 is not above index 9, so the result is 9 + 1 = 10.
  EXPECT_EQ(c->next_idx(), 10u);
  auto empty = decode_environment_v0({});
  ASSERT_TRUE(empty);
  // An empty message gives an empty environment with next index 0.
  EXPECT_EQ(empty->next_idx(), 0u);
  EXPECT_EQ(empty->size(), 0u);
}

TEST(EnvironmentMessageTest, TwinFlagsAndVersionZeroInvertedVariables) {
  // version 1: no flags, no twins whatever field 21 holds
  auto a = decode_environment_v1(message([](auto& o) {
    o.packed_varints(3, std::vector<uint32_t>{0});
    o.string_present(7, "x");
    o.packed_varints(21, std::vector<uint32_t>{5});
  }));
  ASSERT_TRUE(a);
  // Field 21 is dropped in version 1, so only x exists.
  EXPECT_EQ(a->size(), 1u);
  EXPECT_FALSE(a->find(0)->counterpart);
  // version 0: inverted variables under field 21 with the names of field 22 as stored
  auto b = decode_environment_v0(message([](auto& o) {
    o.packed_varints(3, std::vector<uint32_t>{0, 1});
    o.string_present(7, "x");
    o.string_present(7, "y");
    o.packed_varints(21, std::vector<uint32_t>{6, 3});
    o.string_present(22, "~x");
    o.string_present(22, "odd");
  }));
  ASSERT_TRUE(b) << b.error().display();
  // Two named variables plus the two inverted ones at 6 and 3 give four.
  EXPECT_EQ(b->size(), 4u);
  EXPECT_EQ(b->find(6)->name, "~x");
  EXPECT_EQ(b->find(6)->vtype, Vtype::InvertedBinary);
  EXPECT_EQ(b->find(6)->counterpart, 0u);
  // "~x" at 6 and x at 0 are linked both ways, while "odd" at 3 and y stay without a counterpart.
  EXPECT_EQ(b->find(0)->counterpart, 6u);
  EXPECT_EQ(b->find(3)->name, "odd");
  EXPECT_FALSE(b->find(3)->counterpart);
  EXPECT_FALSE(b->find(1)->counterpart);
  // The largest index, 6, gives next index 7.
  EXPECT_EQ(b->next_idx(), 7u);
}

TEST(EnvironmentMessageTest, HostileInput) {
  struct Case {
    Bytes bytes;
    const char* text;
  };
  // Each case must fail with ErrorKind::Decoding and the exact text. Index 4294967295 is 2^32 - 1,
  // and one above it does not fit in 32 bits.
  const Case cases[] = {
      {hex("12 00"),
       "decoding failed: failed to decode Protobuf message: SerEnvironment.varcount: "
       "invalid wire type: LengthDelimited (expected Varint)"},
      {hex("3A 01 FF"),
       "decoding failed: failed to decode Protobuf message: "
       "SerEnvironment.binary_names: invalid string value: data is not UTF-8 "
       "encoded"},
      {hex("1A 02 00 00 3A 01 78 3A 01 79"), "decoding failed: repeated variable index 0"},
      {hex("1A 02 00 01 3A 01 78 3A 01 78"), "decoding failed: repeated variable name \"x\""},
      // twin index equal to its binary variable's index
      {hex("1A 01 00 3A 01 78 AA 01 01 00 BA 01 01 01"),
       "decoding failed: repeated variable index 0"},
      {hex("1A 05 FF FF FF FF 0F 3A 01 78"),
       "decoding failed: variable index 4294967295 leaves no next index"},
  };
  for (const auto& c : cases) {
    auto r = decode_environment_v1(c.bytes);
    ASSERT_FALSE(r) << to_hex(c.bytes);
    EXPECT_EQ(r.error().kind(), ErrorKind::Decoding);
    EXPECT_EQ(r.error().display(), c.text) << to_hex(c.bytes);
  }
  // A huge size hint with nothing behind it allocates nothing large.
  auto hint = decode_environment_v1(hex("10 FF FF FF FF 0F"));
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->size(), 0u);
  // The version-0 reader likewise accepts an oversized hint.
  auto hint0 = decode_environment_v0(hex("98 01 FF FF FF FF FF FF FF FF FF 01"));
  ASSERT_TRUE(hint0);
}

TEST(EnvironmentMessageTest, ShortListsAndFractionalIntegerBoundsPanic) {
  // Lists that do not line up, and a fractional integer bound, are treated as broken invariants:
  // the reader throws InternalFailure instead of returning an error.
  const Bytes cases[] = {
      hex("1A 01 00"),                                   // no name
      hex("1A 02 00 01 3A 01 78 3A 01 79 BA 01 01 00"),  // flags shorter than binary
      hex("1A 01 00 3A 01 78 BA 01 01 01"),              // flag without twin index
      hex("2A 01 00 4A 01 69 5A 01 01 62 01 00"),        // has_lower without value
      hex("2A 01 00 4A 01 69 5A 01 00"),                 // no has_upper
      hex("2A 01 00 4A 01 69 5A 01 01 62 01 00 6A 08 00 00 00 00 00 00 E0 3F"),  // 0.5
  };
  for (const auto& bytes : cases) {
    EXPECT_THROW((void)decode_environment_v1(bytes), InternalFailure) << to_hex(bytes);
  }
}

}  // namespace
}  // namespace ov
