// Top-level blobs: version dispatch and the documented byte examples.
#include "serializer/blobs.hpp"

#include <gtest/gtest.h>

#include "hex.hpp"
#include "serializer/wire_writer.hpp"

namespace ov {
namespace {

using test::hex;
using test::to_hex;

TEST(BlobsTest, EnvironmentBlobBytesAndDispatch) {
  const EnvHandle env = Environment::create();
  EXPECT_EQ(to_hex(*encode_environment(*env.read(), false, std::nullopt)),
            "08 01 12 05 12 03 C0 01 00");
  EXPECT_EQ(*encode_environment(*env.read(), std::nullopt, std::nullopt),
            *encode_environment(*env.read(), false, 9));

  // Empty input: version 0, empty data, an empty version-0 environment.
  auto empty = decode_environment({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 0u);

  // A bare version-0 message (no envelope) whose first field looks like a version above 1:
  // field 2 (varcount) 5 then binary [3] -> read_versioned fails on field 2 -> legacy -> v0
  const Bytes legacy = hex("10 05 1A 01 03 3A 01 61");
  auto v0 = decode_environment(legacy);
  ASSERT_TRUE(v0);
  EXPECT_EQ(v0->next_idx(), 4u);

  ASSERT_TRUE(Environment::add_variable(env, "x", Vtype::Integer, std::nullopt));
  for (const auto compress : {false, true}) {
    auto back = decode_environment(*encode_environment(*env.read(), compress, 1));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->find(0)->name, "x");
  }
}

TEST(BlobsTest, ExpressionAndConstraintBlobs) {
  const EnvHandle env = Environment::create();
  ASSERT_TRUE(Environment::add_variable(env, "x", Vtype::Binary, std::nullopt));
  Expression e(env, 2.0);
  e.linear.add_term(0, -1.0);
  auto blob = encode_expression(e, true, std::nullopt);
  ASSERT_TRUE(blob);
  auto back = decode_expression(*blob, env);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->is_equal(e).value());
  EXPECT_EQ(back->offset, 2.0);

  ConstraintCollection coll;
  ASSERT_TRUE(coll.add(*Constraint::create(e, Comparator::Ge, 1.0, "k")));
  auto cblob = encode_constraints(coll, false, std::nullopt);
  auto cback = decode_constraints(*cblob, env);
  ASSERT_TRUE(cback);
  EXPECT_EQ(cback->data.at("k").rhs, -1.0);

  auto io = decode_expression(hex("08 01 12 02 08 01"), env);
  ASSERT_FALSE(io);
  EXPECT_EQ(std::get<IoError>(io.error()).message, "incomplete frame");
}

}  // namespace
}  // namespace ov
