// Expression message: golden bytes, both readers, hostile input.
#include "serializer/expression_message.hpp"

#include <gtest/gtest.h>

#include "base/panic.hpp"
#include "hex.hpp"
#include "serializer/wire_writer.hpp"

namespace ov {
namespace {

using test::hex;
using test::to_hex;

// Makes an environment of n binary variables named x0 to x(n-1), each add expected to succeed, so
// indices 0 to n-1 exist; env_of(3) is why indices 5, 7 and 9 below fall outside it.
EnvHandle env_of(int n) {
  EnvHandle env = Environment::create();
  for (int i = 0; i < n; ++i)
    EXPECT_TRUE(
        Environment::add_variable(env, "x" + std::to_string(i), Vtype::Binary, std::nullopt));
  return env;
}

// offset 0.5; x0: 1.5, x2: 0.0 (stored), x5: -2.0; (0,4): 1.0, (0,7): 0.0, (3,3): 2.0;
// x1*x2*x2: 4.0
Expression example(const EnvHandle& env) {
  Expression e(env, 0.5);
  // Biases are given as (value, index) pairs in ascending index order; the zero at index 2 is held
  // here, but the decoded copy has only two biases.
  e.linear.biases.assign_sorted({{1.5, 0}, {0.0, 2}, {-2.0, 5}});
  Quadratic& q = e.quadratic.emplace();
  q.entry(0, 4) = 1.0;
  // The pair is written as (7, 0) and the one above as (0, 4); after decoding, get(4, 0) finds 1.0
  // and row 0 has one neighbour, so pair order does not matter and the zero is gone.
  q.entry(7, 0) = 0.0;
  q.entry(3, 3) = 2.0;
  // Factors 2, 1, 2 are looked up below as 1, 2, 2, so the decoded term is found whatever order
  // its factors were given in.
  const uint32_t f[] = {2, 1, 2};
  e.higher_order.emplace().entry(f) = 4.0;
  return e;
}

// Exact bytes of example() over env_of(8), compared as a whole string, so any change in field
// order or value encoding fails the test.
constexpr const char* kExampleHex =
    "08 06 19 00 00 00 00 00 00 E0 3F 22 10 00 00 00 00 00 00 F8 3F 00 00 00 00 00 00 00 C0 "
    "28 02 32 02 00 03 3A 02 04 03 42 10 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40 "
    "4A 02 01 01 50 01 5A 08 00 00 00 00 00 00 10 40 62 03 01 02 02 6A 01 03 72 02 00 05 98 01 01";

// Builds raw messages through encode_message, so a test can write fields in layouts, repeats and
// mismatched lengths that no encoder emits.
Bytes message(auto emit) { return encode_message(emit); }

TEST(ExpressionMessageTest, GoldenExampleRoundTrips) {
  const EnvHandle env = env_of(8);
  EXPECT_EQ(to_hex(encode_expression_v1(example(env)).value()), kExampleHex);

  auto e = decode_expression_v1(hex(kExampleHex), env);
  ASSERT_TRUE(e) << e.error().display();
  EXPECT_TRUE(e->environment.same(env));
  EXPECT_EQ(e->offset, 0.5);
  ASSERT_EQ(e->linear.biases.size(), 2u);
  EXPECT_EQ(e->linear.get(0), 1.5);
  EXPECT_EQ(e->linear.get(5), -2.0);
  ASSERT_TRUE(e->quadratic);
  EXPECT_EQ(e->quadratic->get(4, 0), 1.0);
  EXPECT_EQ(e->quadratic->get(3, 3), 2.0);
  EXPECT_EQ(e->quadratic->row(0)->neighborhood.size(), 1u);
  ASSERT_TRUE(e->higher_order);
  const uint32_t f[] = {1, 2, 2};
  EXPECT_EQ(e->higher_order->get(f), 4.0);
  // Encoding the decoded copy gives the golden bytes again, so decoding then encoding loses
  // nothing the encoder writes.
  EXPECT_EQ(to_hex(encode_expression_v1(*e).value()), kExampleHex);
}

TEST(ExpressionMessageTest, EmptyZeroAndPresenceCases) {
  const EnvHandle env = env_of(3);
  EXPECT_EQ(to_hex(encode_expression_v1(Expression(env)).value()), "98 01 01");
  EXPECT_EQ(to_hex(encode_expression_v1(Expression(env, -0.0)).value()), "98 01 01");
  auto empty = decode_expression_v1(hex("98 01 01"), env);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->quadratic);
  EXPECT_FALSE(empty->higher_order);
  EXPECT_TRUE(empty->linear.biases.empty());

  // A quadratic store of zero rows only: size written, no row; reads back present and empty.
  Expression z(env);
  z.quadratic.emplace().entry(0, 1) = 0.0;
  // The higher-order store is made present and given one zero term; as with the zero quadratic
  // entry, the term is dropped but the store stays present.
  z.higher_order.emplace();
  const uint32_t f[] = {0, 1, 2};
  z.higher_order->entry(f) = 0.0;
  EXPECT_EQ(to_hex(encode_expression_v1(z).value()), "28 01 50 01 98 01 01");
  auto back = decode_expression_v1(hex("28 01 50 01 98 01 01"), env);
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->quadratic);
  EXPECT_TRUE(back->quadratic->adj.empty());
  ASSERT_TRUE(back->higher_order);
  EXPECT_TRUE(back->higher_order->entries.empty());
}

TEST(ExpressionMessageTest, DenseAndSparseLinearForms) {
  const EnvHandle env = env_of(4);
  // active [1,0,1], field 4 [1,2,3,9], linear_indices [3]; no is_new: dense
  const Bytes dense = message([](auto& o) {
    o.packed_varints(2, std::vector<bool>{true, false, true});
    o.packed_doubles(4, std::vector<double>{1.0, 2.0, 3.0, 9.0});
    o.packed_varints(14, std::vector<uint32_t>{3});
  });
  // With no is_new the dense form applies: value k of field 4 goes to x_k when entry k of field 2
  // is true, so x0 gets 1.0, x1 is skipped, x2 gets 3.0, and 9.0 and index 3 add nothing.
  auto a = decode_expression_v1(dense, env);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->linear.biases.size(), 2u);
  EXPECT_EQ(a->linear.get(0), 1.0);
  EXPECT_EQ(a->linear.get(2), 3.0);

  // version 0 ignores fields 14 and 19: a version-1 message without `active` has no linear part
  const EnvHandle env8 = env_of(8);
  auto b = decode_expression_v0(hex(kExampleHex), env8);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->linear.biases.empty());
  EXPECT_TRUE(b->quadratic);

  // unequal lists stop at the shorter; unpacked records are accepted; repeats add up
  const Bytes sparse = message([](auto& o) {
    o.packed_doubles(4, std::vector<double>{1.0, 2.0});
    o.varint_present(14, 3);
    o.varint_present(14, 3);
    o.varint_present(14, 1);
    o.boolean(19, true);
  });
  // Field 4 holds two values and field 14 three indices, so the pairs (3, 1.0) and (3, 2.0) add up
  // to 3.0, and index 1, with no value left, gets no bias.
  auto c = decode_expression_v1(sparse, env);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->linear.biases.size(), 1u);
  EXPECT_EQ(c->linear.get(3), 3.0);
}

TEST(ExpressionMessageTest, RowRulesAndSwappedPairs) {
  const EnvHandle env = env_of(6);
  // row 5 with neighbour 2 (stored under 2); second row length 0 is skipped; third row holds a
  // zero value that is not stored
  const Bytes bytes = message([](auto& o) {
    o.varint(5, 3);
    o.packed_varints(6, std::vector<uint32_t>{5, 1, 0});
    o.packed_varints(7, std::vector<uint32_t>{2, 4});
    o.packed_doubles(8, std::vector<double>{1.5, 0.0});
    o.packed_varints(9, std::vector<uint32_t>{1, 0, 1});
    o.boolean(19, true);
  });
  // Lengths 1, 0, 1 split the neighbours across rows 5, 1 and 0: row 5 takes neighbour 2 with 1.5,
  // row 1 takes nothing, and row 0 takes neighbour 4 with 0.0, so adj keeps one row, under index
  // 2.
  auto e = decode_expression_v1(bytes, env);
  ASSERT_TRUE(e) << e.error().display();
  ASSERT_EQ(e->quadratic->adj.size(), 1u);
  EXPECT_EQ(e->quadratic->adj.begin()->idx, 2u);
  EXPECT_EQ(e->quadratic->get(2, 5), 1.5);
}

TEST(ExpressionMessageTest, RowsInAnyOrderMatchEntryByEntryAdds) {
  const EnvHandle env = env_of(6);
  // rows 3 then 1 then 3 again; neighbours descending, repeated, and below the row index
  const std::vector<uint32_t> rows{3, 1, 3};
  const std::vector<uint32_t> lens{3, 2, 2};
  const std::vector<uint32_t> nbrs{5, 4, 4, 1, 2, 3, 5};
  const std::vector<double> vals{1.0, 2.0, 0.5, 4.0, 8.0, 16.0, 32.0};
  const Bytes bytes = message([&](auto& o) {
    o.varint(5, 9);
    o.packed_varints(6, rows);
    o.packed_varints(7, nbrs);
    o.packed_doubles(8, vals);
    o.packed_varints(9, lens);
  });
  auto e = decode_expression_v0(bytes, env);
  ASSERT_TRUE(e);
  // The expected sums, traced: row 3 gives (3,5)=1 and (3,4)=2+0.5=2.5; row 1 gives (1,1)=4 and
  // (1,2)=8; the second row 3 gives (3,3)=16 and adds 32 to (3,5), making 33.
  Quadratic expected;
  size_t p = 0;
  for (size_t r = 0; r < rows.size(); ++r)
    for (uint32_t k = 0; k < lens[r]; ++k, ++p) expected.entry(rows[r], nbrs[p]) += vals[p];
  ASSERT_EQ(e->quadratic->adj.size(), expected.adj.size());
  auto got = e->quadratic->adj.begin();
  for (auto want = expected.adj.begin(); want != expected.adj.end(); ++got, ++want) {
    EXPECT_EQ(got->idx, want->idx);
    ASSERT_EQ(got->neighborhood.size(), want->neighborhood.size());
    for (size_t k = 0; k < want->neighborhood.size(); ++k) {
      EXPECT_EQ(got->neighborhood.terms[k].idx, want->neighborhood.terms[k].idx);
      EXPECT_EQ(got->neighborhood.terms[k].bias, want->neighborhood.terms[k].bias);
    }
  }
  EXPECT_EQ(e->quadratic->get(3, 5), 33.0);
  EXPECT_EQ(e->quadratic->get(4, 3), 2.5);
}

TEST(ExpressionMessageTest, ManySparseTermsInAnyOrderMatchTermByTermAdds) {
  const EnvHandle env = env_of(50);
  for (const bool ascending : {true, false}) {
    std::vector<uint32_t> indices;
    std::vector<double> values;
    for (uint32_t k = 0; k < 120; ++k) {
      // Ascending maps k = 0, 1, 2 to index 0 and k = 3 to 1; 37 and 50 share no factor, so k = 0
      // to 49 visit each index once in scrambled order, and k = 50 to 119 repeat them.
      indices.push_back(ascending ? k * 50 / 120 : (k * 37) % 50);  // repeats either way
      // Values run from -0.2 to 0.4 in steps of 0.1, and k % 7 == 2 gives zero, so zero terms
      // appear among them.
      values.push_back(0.1 * (k % 7) - 0.2);
    }
    const Bytes bytes = message([&](auto& o) {
      o.packed_doubles(4, values);
      o.packed_varints(14, indices);
      o.boolean(19, true);
    });
    auto e = decode_expression_v1(bytes, env);
    ASSERT_TRUE(e);
    Linear expected;
    for (size_t k = 0; k < indices.size(); ++k) expected.add_term(indices[k], values[k]);
    ASSERT_EQ(e->linear.biases.size(), expected.biases.size()) << ascending;
    // Biases are compared with ==, so the decoded sums must match the term-by-term adds exactly,
    // whatever order the terms arrived in.
    EXPECT_TRUE(e->linear.biases == expected.biases);
  }
}

TEST(ExpressionMessageTest, HostileInput) {
  const EnvHandle env = env_of(3);
  struct Case {
    Bytes bytes;
    const char* text;
  };
  // Each case must be refused with exactly this display text: indices outside the three-variable
  // environment in each part, a term of two factors, truncated fields and a wrong wire type.
  const Case cases[] = {
      {hex("72 01 07 22 08 00 00 00 00 00 00 F0 3F 98 01 01"),
       "decoding failed: variable index 7 is not in the environment"},
      {message([](auto& o) {
         o.varint(5, 1);
         o.packed_varints(6, std::vector<uint32_t>{0});
         o.packed_varints(7, std::vector<uint32_t>{9});
         o.packed_doubles(8, std::vector<double>{1.0});
         o.packed_varints(9, std::vector<uint32_t>{1});
       }),
       "decoding failed: variable index 9 is not in the environment"},
      {message([](auto& o) {
         o.varint(10, 1);
         o.packed_doubles(11, std::vector<double>{0.0});
         o.packed_varints(12, std::vector<uint32_t>{0, 1, 5});
         o.packed_varints(13, std::vector<uint32_t>{3});
       }),
       "decoding failed: variable index 5 is not in the environment"},
      {message([](auto& o) {
         o.varint(10, 1);
         o.packed_doubles(11, std::vector<double>{1.0});
         o.packed_varints(12, std::vector<uint32_t>{0, 1});
         // Field 13 gives the term two factors, and field 12 supplies both, so this is returned as
         // an error, unlike the panic case below, where the count exceeds the list.
         o.packed_varints(13, std::vector<uint32_t>{2});
       }),
       "decoding failed: higher-order term 0 has 2 factors, fewer than three"},
      {hex("22 01 00"),
       "decoding failed: failed to decode Protobuf message: "
       "SerExpression.linear_values: buffer underflow"},
      {hex("19 00"),
       "decoding failed: failed to decode Protobuf message: SerExpression.offset: "
       "buffer underflow"},
      {hex("9A 01 00"),
       "decoding failed: failed to decode Protobuf message: "
       "SerExpression.is_new: invalid wire type: LengthDelimited (expected "
       "Varint)"},
  };
  for (const auto& c : cases) {
    auto r = decode_expression_v1(c.bytes, env);
    ASSERT_FALSE(r) << to_hex(c.bytes);
    EXPECT_EQ(r.error().display(), c.text) << to_hex(c.bytes);
  }
  auto v0 = decode_expression_v0(hex("22 01 00"), env);
  EXPECT_EQ(v0.error().display(),
            "decoding failed: failed to decode Protobuf message: "
            "SerExpression.linear: buffer underflow");

  // A huge `ho_size` with no terms behind it reserves nothing large.
  auto hint = decode_expression_v1(hex("50 FF FF FF FF 0F"), env);
  ASSERT_TRUE(hint);
  EXPECT_TRUE(hint->higher_order->entries.empty());
}

TEST(ExpressionMessageTest, RowsOrTermsPastTheirListsPanic) {
  const EnvHandle env = env_of(3);
  // Each list is shorter than its lengths claim: a row of one neighbour with no values, and a term
  // of three factors with only two given; the reader throws InternalFailure instead of returning
  // an error.
  const Bytes cases[] = {
      message([](auto& o) {
        o.varint(5, 1);
        o.packed_varints(6, std::vector<uint32_t>{0});
        o.packed_varints(7, std::vector<uint32_t>{1});
        o.packed_varints(9, std::vector<uint32_t>{1});  // no values
      }),
      message([](auto& o) {
        o.varint(10, 1);
        o.packed_doubles(11, std::vector<double>{1.0});
        o.packed_varints(12, std::vector<uint32_t>{0, 1});
        o.packed_varints(13, std::vector<uint32_t>{3});
      }),
  };
  for (const auto& bytes : cases)
    EXPECT_THROW((void)decode_expression_v1(bytes, env), InternalFailure) << to_hex(bytes);
}

}  // namespace
}  // namespace ov
