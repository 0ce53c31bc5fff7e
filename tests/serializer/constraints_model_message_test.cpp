// Constraint collection and model messages.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "base/panic.hpp"
#include "hex.hpp"
#include "serializer/constraints_message.hpp"
#include "serializer/environment_message.hpp"
#include "serializer/expression_message.hpp"
#include "serializer/model_message.hpp"
#include "serializer/wire_writer.hpp"

namespace ov {
namespace {

using test::hex;
using test::to_hex;

// Exercises the wire formats of constraint collections and models. Collections are either built
// with the helpers and written by encode_constraints_v1, or assembled by hand from SerConstraint
// records, and are then decoded against an environment the caller passes in. Models go through
// encode_model and decode_model with or without compression, and decoding a model gives it a fresh
// environment. The helpers form one chain: env_of creates n binary variables x0 to xn-1, linear
// builds a one-term expression over them, and named wraps that expression in a constraint. Golden
// hex strings pin exact bytes, and the expected error texts pin the order in which decoding
// failures are reported.
Bytes message(auto emit) { return encode_message(emit); }

EnvHandle env_of(int n) {
  // Each add_variable result is only checked with EXPECT, so a failed add is reported while the
  // handle is still returned. The tests then refer to the variables by index 0 to n-1.
  EnvHandle env = Environment::create();
  for (int i = 0; i < n; ++i)
    EXPECT_TRUE(
        Environment::add_variable(env, "x" + std::to_string(i), Vtype::Binary, std::nullopt));
  return env;
}

// Builds offset + coefficient * x[idx]. idx is not checked against env here, so a bad index only
// fails at decode time, as MalformedInput shows with a five-variable expression read against a
// one-variable environment.
Expression linear(const EnvHandle& env, uint32_t idx, double coefficient, double offset = 0.0) {
  Expression e(env, offset);
  e.linear.add_term(idx, coefficient);
  return e;
}

Constraint named(Expression lhs, Comparator c, double rhs, std::string name) {
  // The result of create is dereferenced without a check, so every caller must pass a comparator
  // and name that create accepts.
  return *Constraint::create(std::move(lhs), c, rhs, std::move(name));
}

// These are the bytes of linear(env, 0, 1.0) as encode_expression_v1 writes them. They are 18
// bytes long, which matches the 0x12 data length that GoldenBytes puts after the nested prefix.
constexpr const char* kExprHex = "08 01 22 08 00 00 00 00 00 00 F0 3F 72 01 00 98 01 01";

TEST(ConstraintsMessageTest, GoldenBytesAndComparatorCodes) {
  const EnvHandle env = env_of(1);
  ConstraintCollection coll;
  ASSERT_TRUE(coll.add(named(linear(env, 0, 1.0), Comparator::Le, 2.0, "k")));
  // The left side is kExprHex inside write_nested_versioned: the 3-byte FE 08 01 prefix, then a
  // 2-byte data header, then the 18 expression bytes, 23 (0x17) bytes in all.
  const std::string lhs = std::string("FE 08 01 12 12 ") + kExprHex;
  // The lengths add up: 2 header bytes + 23 for the left side + 9 for the fixed 64-bit right side
  // + 3 for the name give the 37 (0x25) bytes of the element. Le writes no comparator field at
  // all, unlike Eq and Ge below.
  EXPECT_EQ(to_hex(encode_constraints_v1(coll).value()),
            "0A 25 0A 17 " + lhs + " 11 00 00 00 00 00 00 00 40 22 01 6B");

  // An empty collection encodes to zero bytes, and zero bytes decode to an empty collection, so
  // the two directions agree on empty input.
  EXPECT_EQ(to_hex(encode_constraints_v1(ConstraintCollection{}).value()), "");
  auto empty = decode_constraints_v1({}, env);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // Eq is written as code 1 and Ge as code 2. The search only proves that the code appears
  // somewhere in the hex text; decoding the same bytes then proves that it maps back to the
  // comparator.
  for (const auto& [c, code] :
       {std::pair{Comparator::Eq, "18 01"}, std::pair{Comparator::Ge, "18 02"}}) {
    ConstraintCollection one;
    ASSERT_TRUE(one.add(named(linear(env, 0, 1.0), c, 0.0, "k")));
    // This path builds the element records first and assembles the collection from them, instead
    // of using the one-step encoder.
    const auto elements = encode_constraint_elements(one).value();
    const std::string bytes = to_hex(encode_constraint_collection(elements).value());
    EXPECT_NE(bytes.find(code), std::string::npos) << bytes;
    auto back = decode_constraints_v1(hex(bytes), env);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->data.at("k").comparator, c);
  }
}

TEST(ConstraintsMessageTest, ElementsAreNamedByTheirKeys) {
  const EnvHandle env = env_of(2);
  ConstraintCollection coll;
  ASSERT_TRUE(coll.add(named(linear(env, 0, 1.0), Comparator::Le, 2.0, "k")));
  const std::string golden = to_hex(encode_constraints_v1(coll).value());
  // Item assignment keeps the key and the assigned constraint's own name.
  coll.data.find("k").value().name = "other";
  // The bytes stay unchanged after the rename, so the encoder writes each element under its map
  // key and not under the constraint's own name field.
  EXPECT_EQ(to_hex(encode_constraints_v1(coll).value()), golden);

  // Two keys whose constraints carry one name, and an automatic name: each key comes back, in
  // order, with its own constraint.
  ASSERT_TRUE(coll.add(named(linear(env, 1, 3.0), Comparator::Ge, 1.0, "j")));
  coll.data.find("j").value().name = "k";
  ASSERT_TRUE(coll.add(named(linear(env, 1, 1.0), Comparator::Eq, 0.0, "i")));
  // Key "i" now holds an auto-named constraint with rhs 4.0. The expected tuple below uses this
  // 4.0, not the 0.0 of the constraint added first.
  coll.data.find("i").value() =
      *Constraint::create(linear(env, 0, 5.0), Comparator::Eq, 4.0, std::nullopt);
  auto back = decode_constraints_v1(encode_constraints_v1(coll).value(), env);
  ASSERT_TRUE(back) << back.error().display();
  ASSERT_EQ(back->size(), 3u);
  const std::vector<std::tuple<std::string, Comparator, double>> expected = {
      {"k", Comparator::Le, 2.0}, {"j", Comparator::Ge, 1.0}, {"i", Comparator::Eq, 4.0}};
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& [key, c] = back->data.nth(i);
    EXPECT_EQ(std::tuple(key, c.comparator, c.rhs), expected[i]);
    // After decoding, each constraint's name equals its key, even for "j", which carried the name
    // "k" before encoding.
    EXPECT_EQ(c.name, key);
    // The left sides must match the originals in the collection with offsets compared, so no
    // constant was moved for these offset-free expressions.
    EXPECT_TRUE(*c.lhs.is_equal(coll.data.at(key).lhs, Expression::Offsets::Compared));
  }
}

TEST(ConstraintsMessageTest, RoundTripMovesConstantsAndKeepsNames) {
  const EnvHandle env = env_of(3);
  ConstraintCollection coll;
  ASSERT_TRUE(coll.add(named(linear(env, 0, 2.0), Comparator::Ge, 1.0, "first")));
  ASSERT_TRUE(
      coll.add(*Constraint::create(linear(env, 2, -1.0, 0.0), Comparator::Eq, 3.0, std::nullopt)));
  auto back = decode_constraints_v1(encode_constraints_v1(coll).value(), env);
  ASSERT_TRUE(back) << back.error().display();
  ASSERT_EQ(back->size(), 2u);
  auto it = back->data.begin();
  EXPECT_EQ(it->first, "first");
  EXPECT_EQ(it->second.rhs, 1.0);
  EXPECT_FALSE(it->second.auto_name);
  ++it;
  EXPECT_FALSE(it->second.auto_name);  // stored names read back as given names
  // Decoded left sides are bound to the environment passed to decode_constraints_v1, not to a new
  // one.
  EXPECT_TRUE(it->second.lhs.environment.same(env));

  // A left side with a constant: the constant moves to the right side.
  SerConstraint e{write_nested_versioned(encode_expression_v1(linear(env, 1, 1.0, 5.0)).value()),
                  7.0, 1, "k"};
  // The record holds the left side 5 + x1, right side 7.0 and comparator code 1 (Eq). Decoding
  // moves the constant across: rhs becomes 7 - 5 = 2 and the offset becomes 0.
  auto moved = decode_constraints_v1(encode_constraint_collection({e}).value(), env);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->data.at("k").rhs, 2.0);
  EXPECT_EQ(moved->data.at("k").lhs.offset, 0.0);
}

TEST(ConstraintsMessageTest, NamesRules) {
  const EnvHandle env = env_of(1);
  // The left side x0 in its nested envelope, shared by every record in this test.
  const Bytes lhs = write_nested_versioned(encode_expression_v1(linear(env, 0, 1.0)).value());
  // "<NN>": an automatic name, the generated one as key
  auto auto_named =
      decode_constraints_v1(encode_constraint_collection({{lhs, 1.0, 1, "<NN>"}}).value(), env);
  ASSERT_TRUE(auto_named);
  ASSERT_EQ(auto_named->size(), 1u);
  const auto& [key, c] = *auto_named->data.begin();
  EXPECT_TRUE(c.auto_name);
  EXPECT_EQ(key, c.name);
  // Only the first character of the generated name is pinned. auto_name stays set, unlike names
  // that are read from storage.
  EXPECT_EQ(key[0], 'c');

  // a repeated name: later content in the earlier position
  auto dup = decode_constraints_v1(
      encode_constraint_collection({{lhs, 1.0, 1, "a"}, {lhs, 2.0, 1, "b"}, {lhs, 3.0, 1, "a"}})
          .value(),
      env);
  ASSERT_TRUE(dup);
  // Three records become two entries, so the second "a" replaced the first one instead of being
  // appended, and "a" keeps its first position.
  ASSERT_EQ(dup->size(), 2u);
  EXPECT_EQ(dup->data.begin()->first, "a");
  EXPECT_EQ(dup->data.begin()->second.rhs, 3.0);

  // no name field: the empty name is refused
  auto unnamed =
      decode_constraints_v1(encode_constraint_collection({{lhs, 1.0, 1, ""}}).value(), env);
  // Unlike "<NN>", a missing name is not replaced by a generated one; decoding returns the core's
  // empty-name error.
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(unnamed.error().display(),
            "constraint name invalid: constraint names cannot be empty strings");

  // a left side without the marker is a version-0 expression; an empty one has no terms
  auto bare = decode_constraints_v1(encode_constraint_collection({{{}, 1.0, 1, "k"}}).value(), env);
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->data.at("k").lhs.linear.biases.empty());
}

TEST(ConstraintsMessageTest, VersionZeroParallelLists) {
  const EnvHandle env = env_of(1);
  const Bytes lhs = write_nested_versioned(encode_expression_v1(linear(env, 0, 1.0)).value());
  // Version 0 stores the constraints as parallel lists: left sides in field 1, right sides in 2,
  // comparator codes in 3 and names in 4. There are three entries in each list except the right
  // sides, which have two, so only two constraints result.
  auto coll = decode_constraints_v0(message([&](auto& o) {
                                      o.bytes_present(1, lhs);
                                      o.bytes_present(1, lhs);
                                      o.bytes_present(1, lhs);
                                      o.packed_doubles(2, std::vector<double>{1.0, 2.0});
                                      o.packed_varints(3, std::vector<uint32_t>{2, 0, 1});
                                      o.string_present(4, "p");
                                      o.string_present(4, "q");
                                      o.string_present(4, "r");
                                    }),
                                    env);
  ASSERT_TRUE(coll) << coll.error().display();
  ASSERT_EQ(coll->size(), 2u);
  // Entries pair up by position: p takes code 2 (Ge) and rhs 1.0, and q takes code 0 (Le) and rhs
  // 2.0.
  EXPECT_EQ(coll->data.at("p").comparator, Comparator::Ge);
  EXPECT_EQ(coll->data.at("q").comparator, Comparator::Le);
  EXPECT_EQ(coll->data.at("q").rhs, 2.0);
}

TEST(ConstraintsMessageTest, MalformedInput) {
  const EnvHandle env = env_of(1);
  // The single element carries rhs with a varint wire type where a 64-bit one is expected. The
  // message names the innermost field first, then the field that contains it.
  auto wrong = decode_constraints_v1(hex("0A 02 10 01"), env);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().display(),
            "decoding failed: failed to decode Protobuf message: SerConstraint.rhs: "
            "SerConstraintCollection.elements: invalid wire type: Varint (expected SixtyFourBit)");
  // A version-0 message whose rhsides field is cut short; the failure is reported against that
  // field.
  auto v0 = decode_constraints_v0(hex("12 03 00"), env);
  ASSERT_FALSE(v0);
  EXPECT_EQ(v0.error().display(),
            "decoding failed: failed to decode Protobuf message: "
            "SerConstraintCollection.rhsides: buffer underflow");
  // the left side's own error
  const Bytes bad_lhs =
      write_nested_versioned(encode_expression_v1(linear(env_of(5), 4, 1.0)).value());
  auto lhs_error =
      decode_constraints_v1(encode_constraint_collection({{bad_lhs, 0.0, 1, "k"}}).value(), env);
  ASSERT_FALSE(lhs_error);
  EXPECT_EQ(lhs_error.error().display(),
            "decoding failed: variable index 4 is not in the environment");
  // comparator code 3
  const Bytes lhs = write_nested_versioned(encode_expression_v1(linear(env, 0, 1.0)).value());
  // Code 3 is neither Eq (1), Ge (2) nor the omitted Le. Decoding throws InternalFailure instead
  // of returning an error value.
  EXPECT_THROW(
      (void)decode_constraints_v1(encode_constraint_collection({{lhs, 0.0, 3, "k"}}).value(), env),
      InternalFailure);
}

// ---- model ----

Model sample_model() {
  // The model maximizes 1 + 3*x0 - x2 subject to "cap": x1 <= 1. The round-trip test checks the
  // 1.0 offset and the -1.0 coefficient on x2 after decoding.
  EnvHandle env = env_of(3);
  Model m = Model::create("knap", Sense::Max, env);
  m.objective = linear(env, 0, 3.0, 1.0);
  m.objective.linear.add_term(2, -1.0);
  (void)m.constraints.add(named(linear(env, 1, 1.0), Comparator::Le, 1.0, "cap"));
  return m;
}

TEST(ModelMessageTest, RoundTripOnNewEnvironment) {
  const Model m = sample_model();
  // One pass with the default compression setting and one pass compressed.
  for (const auto compress : {std::optional<bool>{}, std::optional<bool>{true}}) {
    auto blob = encode_model(m, compress, std::nullopt);
    ASSERT_TRUE(blob);
    // Only the uncompressed blob is checked here, because there the first byte is the data field's
    // tag.
    if (!compress) {
      EXPECT_EQ((*blob)[0], 0x12);  // version 0: no version field
    }
    auto back = decode_model(*blob);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "knap");
    EXPECT_EQ(back->sense, Sense::Max);
    // Decoding creates a new environment with a new id and equal contents. The objective and the
    // constraint sides are bound to that new environment, not to the original one.
    EXPECT_FALSE(back->environment.same(m.environment));
    EXPECT_NE(Environment::id_of(back->environment), Environment::id_of(m.environment));
    EXPECT_TRUE(Environment::equal_contents(back->environment, m.environment));
    EXPECT_TRUE(back->objective.environment.same(back->environment));
    EXPECT_EQ(back->objective.offset, 1.0);
    EXPECT_EQ(back->objective.linear.get(2), -1.0);
    ASSERT_EQ(back->constraints.size(), 1u);
    EXPECT_TRUE(back->constraints.data.at("cap").lhs.environment.same(back->environment));
  }
}

// Constants and right sides that are infinite or NaN come back bit for bit, through collections
// of both versions and through models, compressed or not.
TEST(ModelMessageTest, NonFiniteSidesReadBackBitForBit) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  // Five offsets times five right sides give 25 cases. Raw bit patterns are compared because NaN
  // never equals itself and -0.0 compares equal to 0.0.
  for (const double offset : {2.5, inf, -inf, nan, -nan}) {
    for (const double rhs : {5.0, -0.0, inf, -inf, nan}) {
      SCOPED_TRACE(std::to_string(offset) + " " + std::to_string(rhs));
      EnvHandle env = env_of(2);
      Model m = Model::create("m", Sense::Min, env);
      ASSERT_TRUE(m.constraints.add(named(linear(env, 0, 1.0, offset), Comparator::Ge, rhs, "k")));
      const Constraint& built = m.constraints.data.at("k");
      const auto expect_same = [&](const Constraint& back) {
        EXPECT_EQ(bits(back.lhs.offset), bits(built.lhs.offset));
        EXPECT_EQ(bits(back.rhs), bits(built.rhs));
        EXPECT_EQ(back.comparator, Comparator::Ge);
      };
      auto v1 = decode_constraints_v1(encode_constraints_v1(m.constraints).value(), env);
      ASSERT_TRUE(v1);
      expect_same(v1->data.at("k"));
      // The version-0 message is written by hand with one entry in each parallel list. Code 2 is
      // Ge, which matches what expect_same checks.
      auto v0 = decode_constraints_v0(
          message([&](auto& o) {
            o.bytes_present(1, write_nested_versioned(encode_expression_v1(built.lhs).value()));
            o.packed_doubles(2, std::vector<double>{built.rhs});
            o.packed_varints(3, std::vector<uint32_t>{2});
            o.string_present(4, "k");
          }),
          env);
      ASSERT_TRUE(v0);
      expect_same(v0->data.at("k"));
      for (const bool compress : {false, true}) {
        // Each model decodes into its own environment, so only the offset, the right side and the
        // comparator are compared.
        auto back = decode_model(encode_model(m, compress, std::nullopt).value());
        ASSERT_TRUE(back);
        expect_same(back->constraints.data.at("k"));
      }
    }
  }
}

TEST(ModelMessageTest, BytesMatchThePartsInTheirEnvelopes) {
  const Model m = sample_model();
  // Fields 1 to 3 hold the objective, the constraints and the environment, each in its own nested
  // envelope. The name is field 4 and the sense text is field 5.
  const Bytes parts = message([&](auto& o) {
    o.bytes(1, write_nested_versioned(encode_expression_v1(m.objective).value()));
    o.bytes(2, write_nested_versioned(encode_constraints_v1(m.constraints).value()));
    o.bytes(3, write_nested_versioned(encode_environment_v1(*m.environment.read()).value()));
    o.string(4, m.name);
    o.string_present(5, sense_text(m.sense));
  });
  EXPECT_EQ(to_hex(encode_model_message(m).value()), to_hex(parts));
  // With the default setting or false, encode_model equals the model message in an uncompressed,
  // version-0 envelope, so the default does not compress.
  for (const auto compress : {std::optional<bool>{}, std::optional<bool>{false}}) {
    EXPECT_EQ(to_hex(*encode_model(m, compress, std::nullopt)),
              to_hex(write_versioned(*write_compressed(parts, compress, std::nullopt), 0)));
  }
}

TEST(ModelMessageTest, EmptyModelAndFieldRules) {
  EnvHandle env = env_of(2);
  const Model empty = Model::create("", Sense::Min, env);
  const Bytes bytes = encode_model_message(empty).value();
  // all three nested fields, no name, the sense
  const std::string h = to_hex(bytes);
  // Field 1 is 8 bytes long: the 3-byte nested prefix, a 2-byte data header and a 3-byte empty
  // objective.
  EXPECT_EQ(h.substr(0, 30), "0A 08 FE 08 01 12 03 98 01 01 ");
  // The constraints field is only the nested prefix, because an empty collection encodes to no
  // bytes.
  EXPECT_NE(h.find("12 03 FE 08 01"), std::string::npos);
  EXPECT_NE(h.find("2A 08 4D 69 6E 69 6D 69 7A 65"), std::string::npos);
  auto back = decode_model_message(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name, "");
  // Both variables of env come back, although the name and the constraints are empty.
  EXPECT_EQ(back->environment.read()->size(), 2u);
  EXPECT_TRUE(back->constraints.empty());

  // Decodes a message that holds only field 5 and returns either the sense name or the error text.
  auto sense = [](const char* text) {
    auto r = decode_model_message(message([&](auto& o) { o.string(5, text); }));
    return r ? std::string(sense_name(r->sense)) : r.error().display();
  };
  // Both the short and the long text are accepted, but matching is exact: an empty string or a
  // different letter case finds no variant.
  EXPECT_EQ(sense("Max"), "Max");
  EXPECT_EQ(sense("Minimize"), "Min");
  EXPECT_EQ(sense(""), "decoding failed: Matching variant not found");
  EXPECT_EQ(sense("max"), "decoding failed: Matching variant not found");

  // fields without the marker are version-0 messages; the outer version is not looked at
  const Bytes env_v0 = message([](auto& o) {
    o.packed_varints(3, std::vector<uint32_t>{4});
    o.string_present(7, "b");
  });
  // The objective is written without the marker. Its lists have five entries, of which only the
  // fifth is set, and it reads back as 2.5 on index 4.
  const Bytes bare = message([&](auto& o) {
    o.bytes(1, message([](auto& e) {
              e.packed_varints(2, std::vector<bool>{false, false, false, false, true});
              e.packed_doubles(4, std::vector<double>{0, 0, 0, 0, 2.5});
            }));
    o.bytes(3, env_v0);
    o.string(5, "Min");
  });
  // The bare bytes and the same bytes in an outer version-1 envelope must decode alike. next_idx
  // is 5, one above the only stored index, 4.
  for (const auto& blob : {bare, write_versioned(*write_compressed(bare, false, {}), 1)}) {
    auto r = decode_model(blob);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->objective.linear.get(4), 2.5);
    EXPECT_EQ(r->environment.read()->next_idx(), 5u);
  }
}

TEST(ModelMessageTest, FailuresInOrder) {
  // The name field holds a byte that is not UTF-8, so decoding fails at the wire level before any
  // part is built.
  auto bad = decode_model_message(hex("22 01 FF"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(),
            "decoding failed: failed to decode Protobuf message: "
            "SerModel.name: invalid string value: data is not UTF-8 "
            "encoded");
  // an objective on an index the stored environment lacks
  const Bytes m = message([](auto& o) {
    o.bytes(1, write_nested_versioned(hex("72 01 09 22 08 00 00 00 00 00 00 F0 3F 98 01 01")));
    o.string(5, "Min");
  });
  auto r = decode_model(m);
  ASSERT_FALSE(r);
  // decode_model's error is a variant. Failures in the parts hold an Error, while failures in the
  // compression layer hold an IoError.
  EXPECT_EQ(std::get<Error>(r.error()).display(),
            "decoding failed: variable index 9 is not in the environment");
  // a broken compression layer is an I/O error
  auto io = decode_model(write_versioned(encode_message([](auto& o) { o.varint(1, 1); }), 0));
  ASSERT_FALSE(io);
  EXPECT_EQ(std::get<IoError>(io.error()).message, "incomplete frame");
}

}  // namespace
}  // namespace ov
