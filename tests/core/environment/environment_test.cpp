// Environments: creation, copy, lookups, bounds by type, name rules, fallback names and twins.
#include "core/environment/environment.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <tuple>

#include "../../base/interrupt_scope.hpp"
#include "core/environment/var_ref.hpp"
#include "fixture.hpp"

namespace ov {
namespace {

using testing::Fixture;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(EnvironmentTest, NewIsEmptyWithFreshId) {
  EnvHandle a = Environment::create();
  EnvHandle b = Environment::create();
  EXPECT_EQ(Environment::len(a), 0u);
  EXPECT_TRUE(Environment::variables(a).empty());
  EXPECT_EQ(a.read()->next_idx(), 0u);
  EXPECT_NE(Environment::id_of(a), Environment::id_of(b));
  // Version-4 UUID bits, read big-endian.
  const Uuid id = Environment::id_of(a);
  // `Uuid` is read as one 128-bit number: bits 76–79 hold the version nibble (4) and bits 62–63
  // hold the variant bits, binary 10.
  EXPECT_EQ(static_cast<int>((id >> 76) & 0xF), 4);
  EXPECT_EQ(static_cast<int>((id >> 62) & 0x3), 2);
}

TEST(EnvironmentTest, FixtureIndicesAndTwin) {
  // The fixture holds seven variables: x at index 0 and its twin "~x" at index 6, each linked to
  // the other, with the next index at 7.
  Fixture f;
  EXPECT_EQ(Environment::len(f.env), 7u);
  EXPECT_EQ(f.nx.idx(), 6u);
  EXPECT_EQ(f.nx.name().value(), "~x");
  EXPECT_EQ(f.nx.vtype().value(), Vtype::InvertedBinary);
  auto guard = f.env.read();
  EXPECT_EQ(guard->find(0)->counterpart, 6u);
  EXPECT_EQ(guard->find(6)->counterpart, 0u);
  EXPECT_EQ(guard->next_idx(), 7u);
}

TEST(EnvironmentTest, DeepCopyIsIndependent) {
  Fixture f;
  // The deep copy gets a fresh id but the same indices, contents and twin links, and a later edit
  // to it leaves the original alone.
  EnvHandle copy = Environment::deep_copy(f.env);
  EXPECT_NE(Environment::id_of(copy), Environment::id_of(f.env));
  EXPECT_TRUE(Environment::equal_contents(f.env, copy));
  {
    auto a = f.env.read();
    auto b = copy.read();
    EXPECT_EQ(a->next_idx(), b->next_idx());
    std::vector<uint32_t> ia, ib;
    for (const auto& [i, v] : a->variable_map()) ia.push_back(i);
    for (const auto& [i, v] : b->variable_map()) ib.push_back(i);
    EXPECT_EQ(ia, ib);
    EXPECT_EQ(b->find(6)->counterpart, 0u);
  }
  // Adding only to the copy leaves the original at seven variables, and the comparison fails in
  // both directions.
  ASSERT_TRUE(Environment::add_variable(copy, "w", Vtype::Real, std::nullopt));
  EXPECT_EQ(Environment::len(f.env), 7u);
  EXPECT_FALSE(Environment::equal_contents(f.env, copy));
  EXPECT_FALSE(Environment::equal_contents(copy, f.env));
}

TEST(EnvironmentTest, EqualContentsIgnoresOrderButNotBounds) {
  EnvHandle a = Environment::create();
  EnvHandle b = Environment::create();
  // `a` and `b` add the same two variables in opposite order, so their indices differ, yet the
  // contents compare equal.
  ASSERT_TRUE(Environment::add_variable(a, "p", Vtype::Binary, std::nullopt));
  ASSERT_TRUE(Environment::add_variable(a, "q", Vtype::Real, LazyBounds{Bound::finite(-1.0), {}}));
  ASSERT_TRUE(Environment::add_variable(b, "q", Vtype::Real, LazyBounds{Bound::finite(-1.0), {}}));
  ASSERT_TRUE(Environment::add_variable(b, "p", Vtype::Binary, std::nullopt));
  EXPECT_TRUE(Environment::equal_contents(a, b));
  EXPECT_TRUE(Environment::equal_contents(a, a));
  EnvHandle c = Environment::create();
  ASSERT_TRUE(Environment::add_variable(c, "p", Vtype::Binary, std::nullopt));
  ASSERT_TRUE(Environment::add_variable(c, "q", Vtype::Real, std::nullopt));
  // `c` differs only in that q lacks the lower bound -1, so bounds take part in the comparison.
  EXPECT_FALSE(Environment::equal_contents(a, c));
  EnvHandle d = Environment::create();
  // A NaN bound never equals itself, so such an environment is not even equal to itself.
  ASSERT_TRUE(Environment::add_variable(d, "q", Vtype::Real, LazyBounds{Bound::finite(kNan), {}}));
  EXPECT_FALSE(Environment::equal_contents(d, d));
}

TEST(EnvironmentTest, LookupsAndTheirErrors) {
  Fixture f;
  EXPECT_EQ(Environment::get(f.env, "z").value().idx(), 4u);
  EXPECT_EQ(Environment::vtype_of(f.env, "s").value(), Vtype::Spin);
  EXPECT_EQ(Environment::get(f.env, "nope").error().display(), "variable does not exist: nope");
  EXPECT_EQ(Environment::vtype_of(f.env, "nope").error().display(),
            "variable does not exist: nope");
  // A missing variable is reported by name when looked up by name and by index when looked up by
  // index.
  EXPECT_EQ(f.env.read()->index_of("nope").error().display(), "variable does not exist: nope");
  EXPECT_EQ(f.env.read()->variable(42).error().display(), "variable does not exist: 42");
  std::vector<std::string> names = {"~x", "r", "x", "s"};
  // Names are sorted by index: x (0), s (2), r, then "~x" (6).
  f.env.read()->sort_names_by_index(names);
  EXPECT_EQ(names, (std::vector<std::string>{"x", "s", "r", "~x"}));
  const auto all = Environment::variables(f.env);
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[6].idx(), 6u);
}

TEST(EnvironmentTest, RemovedVariableAccessorsFail) {
  Fixture f;
  // After z (index 4) is removed, every accessor of a `VarRef` still holding index 4 fails with
  // the same error. The count drops to 6, but the next index stays 7.
  f.env.write()->remove_variable(4);
  for (const auto& error : {f.z.vtype().error(), f.z.name().error(), f.z.bounds().error(),
                            f.z.check_exists().error()}) {
    EXPECT_EQ(error.display(), "variable does not exist: 4");
  }
  EXPECT_EQ(Environment::len(f.env), 6u);
  EXPECT_EQ(f.env.read()->next_idx(), 7u);
  EXPECT_FALSE(Environment::get(f.env, "z"));
  // The index is never given again.
  EXPECT_EQ(f.add("z", Vtype::Integer).idx(), 7u);
}

TEST(EnvironmentTest, RemovingManyKeepsTheOthersInOrder) {
  Fixture f;
  // This is a value copy taken before the batch removal, to replay the same removals one by one.
  Environment copy = *f.env.read();
  // The list holds an unknown index (99) and a duplicate (5); the batch removal ignores both and
  // ends up equal to three single removals.
  const std::vector<uint32_t> gone{5, 1, 99, 5, 3};
  f.env.write()->remove_variables(gone);
  for (const uint32_t idx : {5u, 1u, 3u}) copy.remove_variable(idx);
  EXPECT_EQ(*f.env.read(), copy);
  std::vector<std::string> names;
  for (const VarRef& v : Environment::variables(f.env)) names.push_back(v.name().value());
  // The survivors keep their index order: x, s, z, then "~x".
  EXPECT_EQ(names, (std::vector<std::string>{"x", "s", "z", "~x"}));
  EXPECT_FALSE(Environment::get(f.env, "y"));
  EXPECT_EQ(f.env.read()->next_idx(), 7u);
}

// A binary variable keeps no link to its removed twin, whichever road removes it: a later
// inversion makes a new twin.
TEST(EnvironmentTest, RemovingATwinUnlinksItsBinaryVariable) {
  // Each removal route is run on a fresh fixture.
  for (const bool many : {false, true}) {
    SCOPED_TRACE(many ? "remove_variables" : "remove_variable");
    Fixture f;
    if (many) {
      // The batch removes the twin together with an unrelated variable, z.
      f.env.write()->remove_variables(std::vector<uint32_t>{f.nx.idx(), 4});
    } else {
      f.env.write()->remove_variable(f.nx.idx());
    }
    EXPECT_FALSE(f.env.read()->find(f.x.idx())->counterpart.has_value());
    // Index 6 is never handed out again, so the new twin takes index 7 and is linked back from x.
    const VarRef again = f.x.invert().value();
    EXPECT_EQ(again.idx(), 7u);
    EXPECT_EQ(again.name().value(), "~x");
    EXPECT_EQ(f.env.read()->find(f.x.idx())->counterpart, 7u);
  }
}

// The lock-free existence test against the locked lookup, after each kind of edit.
struct PrefixCase {
  const char* label;
  void (*edit)(Fixture&);
  uint32_t known_below;  // `surely_registered` holds exactly below this index
};

TEST(EnvironmentTest, SurelyRegisteredFollowsEveryEdit) {
  // From the table: plain adds and twins keep the sure prefix contiguous from 0. Any removal, or a
  // raw insert past the next index, drops the claim to nothing. A raw insert at the next index
  // followed by raising the next index extends it. Both kinds of copy keep the original's prefix.
  const PrefixCase cases[] = {
      {"adds and a twin", [](Fixture&) {}, 7},
      {"one more add", [](Fixture& f) { f.add("w", Vtype::Real); }, 8},
      {"a removal", [](Fixture& f) { f.env.write()->remove_variable(4); }, 0},
      {"a batch removal",
       [](Fixture& f) {
         const uint32_t gone[] = {1, 99};
         f.env.write()->remove_variables(gone);
       },
       0},
      {"add after a removal",
       [](Fixture& f) {
         f.env.write()->remove_variable(6);
         f.add("w", Vtype::Real);
       },
       0},
      {"raw insert past next_idx",
       [](Fixture& f) {
         (void)f.env.write()->insert_variable(9,
                                              Variable{Bounds{}, "q", std::nullopt, Vtype::Binary});
       },
       0},
      {"raw insert then next_idx",
       [](Fixture& f) {
         auto guard = f.env.write();
         (void)guard->insert_variable(7, Variable{Bounds{}, "q", std::nullopt, Vtype::Binary});
         guard->set_next_idx(8);
       },
       8},
      {"a copy of the handle's value",
       [](Fixture& f) { f.env = EnvHandle::make(Environment(*f.env.read())); }, 7},
      {"a deep copy", [](Fixture& f) { f.env = Environment::deep_copy(f.env); }, 7},
  };
  for (const PrefixCase& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    c.edit(f);
    // Indices up to 11 are checked, past every next index in the table, so indices that were never
    // given are covered too.
    for (uint32_t idx = 0; idx < 12; ++idx) {
      const bool sure = Environment::surely_registered(f.env, idx);
      EXPECT_EQ(sure, idx < c.known_below) << idx;
      // Never claims an index the lookup refuses.
      if (sure) {
        EXPECT_NE(f.env.read()->find(idx), nullptr) << idx;
      }
    }
  }
}

struct BoundsCase {
  const char* label;
  std::optional<LazyBounds> lazy;
  Vtype vtype;
  std::optional<Bounds> expected;  // nullopt: fails with `message`
  const char* message;
};

TEST(BoundsTest, ForVtypeTable) {
  // The defaults are [0, 1] for binary and inverted binary, [-1, 1] for spin, and [0, unbounded)
  // for integer and real.
  const Bound f0 = Bound::finite(0.0), f1 = Bound::finite(1.0), inf = Bound::unbounded();
  const LazyBounds none{};
  // Given-but-empty bounds are refused for Binary and Spin but act as the default for the other
  // types. Integer bounds must be finite whole numbers; an infinite float passes for Real, and
  // reversed real bounds are kept unchecked. A given lower bound on an inverted variable keeps the
  // default upper bound of 1.
  const BoundsCase cases[] = {
      {"binary default", std::nullopt, Vtype::Binary, Bounds{f0, f1}, ""},
      {"inverted default", std::nullopt, Vtype::InvertedBinary, Bounds{f0, f1}, ""},
      {"spin default", std::nullopt, Vtype::Spin, Bounds{Bound::finite(-1.0), f1}, ""},
      {"integer default", std::nullopt, Vtype::Integer, Bounds{f0, inf}, ""},
      {"real default", std::nullopt, Vtype::Real, Bounds{f0, inf}, ""},
      {"binary empty lazy", none, Vtype::Binary, std::nullopt,
       "invalid bounds: cannot set bounds for vtype Binary"},
      {"spin empty lazy", none, Vtype::Spin, std::nullopt,
       "invalid bounds: cannot set bounds for vtype Spin"},
      {"inverted empty lazy", none, Vtype::InvertedBinary, Bounds{f0, f1}, ""},
      {"integer empty lazy", none, Vtype::Integer, Bounds{f0, inf}, ""},
      {"real empty lazy", none, Vtype::Real, Bounds{f0, inf}, ""},
      {"integer both fractional", LazyBounds{Bound::finite(0.5), Bound::finite(3.5)},
       Vtype::Integer, std::nullopt,
       "invalid bounds: Invalid lower and upper bound for integer variable."},
      {"integer upper fractional", LazyBounds{inf, Bound::finite(2.5)}, Vtype::Integer,
       std::nullopt, "invalid bounds: Invalid upper bound for integer variable."},
      {"integer lower fractional", LazyBounds{Bound::finite(-0.5), {}}, Vtype::Integer,
       std::nullopt, "invalid bounds: Invalid lower bound for integer variable."},
      {"integer infinite float", LazyBounds{{}, Bound::finite(kInf)}, Vtype::Integer, std::nullopt,
       "invalid bounds: Invalid upper bound for integer variable."},
      {"integer nan", LazyBounds{Bound::finite(kNan), {}}, Vtype::Integer, std::nullopt,
       "invalid bounds: Invalid lower bound for integer variable."},
      {"integer integral", LazyBounds{Bound::finite(-3.0), Bound::finite(7.0)}, Vtype::Integer,
       Bounds{Bound::finite(-3.0), Bound::finite(7.0)}, ""},
      {"real infinite float", LazyBounds{{}, Bound::finite(kInf)}, Vtype::Real,
       Bounds{f0, Bound::finite(kInf)}, ""},
      {"real reversed", LazyBounds{Bound::finite(5.0), f1}, Vtype::Real,
       Bounds{Bound::finite(5.0), f1}, ""},
      {"inverted given", LazyBounds{Bound::finite(-2.0), {}}, Vtype::InvertedBinary,
       Bounds{Bound::finite(-2.0), f1}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // `for_vtype` either gives the resolved bounds or fails with `InvalidBounds` and the listed
    // message.
    const auto got = Bounds::for_vtype(c.lazy, c.vtype);
    if (c.expected) {
      ASSERT_TRUE(got.has_value());
      EXPECT_TRUE(*got == *c.expected);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().kind(), ErrorKind::InvalidBounds);
      EXPECT_EQ(got.error().display(), c.message);
    }
  }
}

// This is the shared reason for names holding a character outside the allowed set; the set
// includes the two curly single quotes.
const std::string kCharacterReason =
    "must only contain alphanumeric characters or one of:\n  '_', '.', ',', ';', '(', ')', '{', "
    "'}', '\"', '\u2018', '\u2019', ''', '@', '#', '!', '$', '%', '&', '?'";

TEST(VariableNameTest, AcceptedAndRefusedNames) {
  const char* accepted[] = {"a_b", "f(x)", "a\u2019b", "Q1.{x};@#!$%&?\"'", "a\u2018"};
  // Each row lists the name, how the message shows it, and the reason. Only an ASCII letter may
  // start a name, so a digit, '_', '~' or a non-ASCII letter is refused.
  const std::tuple<const char*, const char*, std::string> refused[] = {
      {"", "", "must start with an alphabetic character."},
      {"1x", "1x", "must start with an alphabetic character."},
      {"_x", "_x", "must start with an alphabetic character."},
      {"\u00e4x", "\u00e4x", "must start with an alphabetic character."},
      {"~x", "~x", "must start with an alphabetic character."},
      {"a b", "a b", kCharacterReason},
      {"a-b", "a-b", kCharacterReason},
      {"a[1]", "a[1]", kCharacterReason},
      {"a~", "a~", kCharacterReason},
      {"a\u00e4", "a\u00e4", kCharacterReason},
      {"a+b", "a+b", kCharacterReason},
      // What does not show stands as its code.
      {"\u200bx", "{U+200B}x", "must start with an alphabetic character."},
      {"a\u0085b", "a{U+0085}b", kCharacterReason},
      {"a\tb", "a{U+0009}b", kCharacterReason},
  };
  // All the names go into one environment, so an accepted name must not clash with an earlier one.
  EnvHandle env = Environment::create();
  for (const char* name : accepted) {
    EXPECT_TRUE(Environment::add_variable(env, name, Vtype::Real, std::nullopt)) << name;
  }
  for (const auto& [name, shown, reason] : refused) {
    const auto got = Environment::add_variable(env, name, Vtype::Real, std::nullopt);
    ASSERT_FALSE(got) << name;
    EXPECT_EQ(got.error().kind(), ErrorKind::VariableNameInvalid);
    EXPECT_EQ(got.error().display(),
              "variable name '" + std::string(shown) + "' invalid: " + reason);
  }
  // Refused names consume no index: the next index equals the 5 accepted names.
  EXPECT_EQ(env.read()->next_idx(), std::size(accepted));
}

// Each refused character becomes one '_', whatever its length in UTF-8; allowed names stay.
TEST(VariableNameTest, RefusedCharactersReplaced) {
  // A non-ASCII letter of any UTF-8 length becomes one '_' (2-, 3- and 4-byte letters give
  // "a___"). Each byte of a truncated or invalid sequence also becomes '_', while a valid curly
  // quote after it is kept.
  const std::pair<std::string, std::string> cases[] = {
      {"a_b", "a_b"},
      {"a\u2019b\u2018", "a\u2019b\u2018"},
      {"a b-c", "a_b_c"},
      {"a[1]", "a_1_"},
      {"a\u00e4\u20ac\U0001F600", "a___"},
      {"a\xe2\x80", "a__"},
      {"a\xff\xe2\x80\x98", "a_\u2018"},
      {"", ""},
  };
  EnvHandle env = Environment::create();
  for (const auto& [name, replaced] : cases) {
    EXPECT_EQ(replace_refused_name_characters(name), replaced) << name;
    // An empty result cannot start with a letter, so it is not added. Every other replaced name
    // must then be accepted as written.
    if (!replaced.empty()) {
      EXPECT_TRUE(Environment::add_variable(env, replaced, Vtype::Real, std::nullopt)) << name;
    }
  }
}

TEST(VariableNameTest, CheckOrderAndNoChangeOnFailure) {
  // The order of checks is: a taken name beats bad bounds, and an invalid name is reported before
  // any "taken" check. Bounds are only checked for a new, valid name. No failed add consumes an
  // index.
  Fixture f;
  // A taken name with bad bounds fails as taken; a bad name that is taken fails on the name.
  EXPECT_EQ(Environment::add_variable(f.env, "x", Vtype::Binary, LazyBounds{}).error().display(),
            "variable exists: x");
  EXPECT_EQ(Environment::add_variable(f.env, "~x", Vtype::Binary, std::nullopt).error().kind(),
            ErrorKind::VariableNameInvalid);
  EXPECT_EQ(Environment::add_variable(f.env, "w", Vtype::Spin, LazyBounds{}).error().display(),
            "invalid bounds: cannot set bounds for vtype Spin");
  EXPECT_EQ(f.env.read()->next_idx(), 7u);
  EXPECT_EQ(Environment::len(f.env), 7u);
}

// An InvertedBinary variable is made only as a twin: every adding route refuses it, before the
// name is looked at, with the text the variable constructor shows.
TEST(VariableNameTest, InvertedBinaryIsNeverAdded) {
  Fixture f;
  // The refusal text is compared exactly as the constructor shows it, including its mismatched
  // quote marks.
  const std::string refusal =
      "unsupported operation: cannot create an inverted binary variable directly. Use the '.inv` "
      "method or the '~' operator.";
  // "x" is taken and "1x" is invalid, yet both get the same refusal, so the vtype is checked
  // before the name on both routes.
  for (const char* name : {"q", "x", "1x"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Environment::add_variable(f.env, name, Vtype::InvertedBinary, std::nullopt)
                  .error()
                  .display(),
              refusal);
    EXPECT_EQ(
        Environment::add_variable_with_fallback(f.env, name, Vtype::InvertedBinary, std::nullopt)
            .error()
            .display(),
        refusal);
  }
  EXPECT_EQ(f.env.read()->next_idx(), 7u);
}

TEST(VariableNameTest, FallbackName) {
  // On a taken name, the fallback adds the variable under a name derived from the given one. The
  // same given name derives the same name again, so a second try fails as "exists" on the derived
  // name instead of retrying.
  Fixture f;
  const auto first =
      Environment::add_variable_with_fallback(f.env, "x", Vtype::Binary, std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name().value(), "x_bM");
  EXPECT_EQ(first->idx(), 7u);
  const auto again =
      Environment::add_variable_with_fallback(f.env, "x", Vtype::Binary, std::nullopt);
  EXPECT_EQ(again.error().display(), "variable exists: x_bM");
  EXPECT_EQ(Environment::add_variable_with_fallback(f.env, "y", Vtype::Real, std::nullopt)
                ->name()
                .value(),
            "y_Uk");
  // Other errors pass through without a retry.
  EXPECT_EQ(Environment::add_variable_with_fallback(f.env, "x", Vtype::Binary, LazyBounds{})
                .error()
                .display(),
            "variable exists: x_bM");
  EXPECT_EQ(Environment::add_variable_with_fallback(f.env, "1x", Vtype::Binary, std::nullopt)
                .error()
                .kind(),
            ErrorKind::VariableNameInvalid);
  EXPECT_EQ(Environment::add_variable_with_fallback(f.env, "w", Vtype::Binary, LazyBounds{})
                .error()
                .kind(),
            ErrorKind::InvalidBounds);
  // A free name is added unchanged, with no fallback suffix.
  const auto fresh =
      Environment::add_variable_with_fallback(f.env, "w", Vtype::Binary, std::nullopt);
  EXPECT_EQ(fresh->name().value(), "w");
}

TEST(InversionTest, TwinRoad) {
  // Inverting either side of an existing pair returns the other side and adds no variable. The
  // twin has bounds [0, 1].
  Fixture f;
  EXPECT_EQ(f.x.invert().value(), f.nx);
  EXPECT_EQ(f.nx.invert().value(), f.x);
  EXPECT_EQ(Environment::len(f.env), 7u);
  EXPECT_EQ(f.nx.bounds().value(), (Bounds{Bound::finite(0.0), Bound::finite(1.0)}));
  // Only binary variables can be inverted; the spin variable and the fixture's other non-binary
  // variables are refused.
  for (const VarRef& v : {f.s, f.z, f.r}) {
    EXPECT_EQ(v.invert().error().display(), "unsupported operation: not");
  }
  // A twin name taken by an ordinary variable cannot be made.
  EnvHandle env = Environment::create();
  const VarRef a = Environment::add_variable(env, "a", Vtype::Binary, std::nullopt).value();
  // An ordinary binary variable inserted at raw index 99 under the twin's name blocks the twin.
  // The failed inversion leaves no counterpart link behind.
  ASSERT_TRUE(env.write()->insert_variable(
      99,
      Variable{Bounds{Bound::finite(0.0), Bound::finite(1.0)}, "~a", std::nullopt, Vtype::Binary}));
  EXPECT_EQ(a.invert().error().display(), "variable exists: ~a");
  EXPECT_FALSE(env.read()->find(0)->counterpart.has_value());
  env.write()->remove_variable(0);
  // Once a is gone, inverting its stale reference reports index 0 as missing.
  EXPECT_EQ(a.invert().error().display(), "variable does not exist: 0");
}

// Four threads invert the same fresh variable at once. Each must get index 1 and the environment
// must end with exactly two variables, so only one twin is ever created. The 50 rounds vary the
// interleavings.
TEST(InversionTest, ConcurrentFirstInversionsShareOneTwin) {
  for (int round = 0; round < 50; ++round) {
    EnvHandle env = Environment::create();
    const VarRef a = Environment::add_variable(env, "a", Vtype::Binary, std::nullopt).value();
    // Each slot starts as an internal error, so a thread that never stored its result fails the
    // check.
    std::vector<Result<VarRef>> results(4, fail(Error::internal("unset")));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
      threads.emplace_back([&, i] { results[i] = a.invert(); });
    }
    for (auto& th : threads) th.join();
    for (const auto& got : results) {
      ASSERT_TRUE(got.has_value()) << got.error().display();
      EXPECT_EQ(got->idx(), 1u);
    }
    EXPECT_EQ(Environment::len(env), 2u);
  }
}

}  // namespace
}  // namespace ov

namespace ov {
namespace {

TEST(AddVariablesTest, ShapesNamesAndFailures) {
  EnvHandle env = Environment::create();
  // The shape 2 × 3 gives six consecutive indices in row-major order. Each name is the prefix
  // followed by the indices joined by the separator, so index 5 is "x1,2".
  const uint64_t shape[] = {2, 3};
  const auto grid =
      Environment::add_variables(env, "x", shape, ",", Vtype::Integer, std::nullopt, false);
  ASSERT_TRUE(grid);
  EXPECT_EQ(*grid, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(env.read()->find(5)->name, "x1,2");
  EXPECT_EQ(env.read()->find(5)->vtype, Vtype::Integer);
  // An empty shape yields a single variable named by the prefix alone.
  const auto single =
      Environment::add_variables(env, "alone", {}, ",", Vtype::Real, std::nullopt, false);
  EXPECT_EQ(env.read()->find(single->front())->name, "alone");
  const uint64_t three[] = {3};
  EXPECT_TRUE(Environment::add_variables(env, "y", three, ",", Vtype::Binary, std::nullopt, false));
  // A taken name stops the batch; the ones before it stay. With the fallback it goes on.
  const uint64_t four[] = {4};
  // This first batch takes z0 to z2.
  EXPECT_EQ(
      Environment::add_variables(env, "z", three, ",", Vtype::Binary, std::nullopt, false)->size(),
      3u);
  const size_t before = Environment::len(env);
  // Without the fallback, the taken name z0 stops the batch, and the count is left as it was.
  EXPECT_EQ(Environment::add_variables(env, "z", four, ",", Vtype::Binary, std::nullopt, false)
                .error()
                .display(),
            "variable exists: z0");
  EXPECT_EQ(Environment::len(env), before);
  // With the fallback, the taken names z0 to z2 get derived names, and z3 keeps its own name.
  const auto fallback =
      Environment::add_variables(env, "z", four, ",", Vtype::Binary, std::nullopt, true);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(env.read()->find(fallback->back())->name, "z3");
  EXPECT_EQ(
      Environment::add_variables(env, "w", four, ",", Vtype::InvertedBinary, std::nullopt, false)
          .error()
          .kind(),
      ErrorKind::UnsupportedOperation);
  // Even a shape with no elements, with the fallback on, is refused for `InvertedBinary`.
  const uint64_t empty[] = {2, 0};
  EXPECT_EQ(
      Environment::add_variables(env, "w", empty, ",", Vtype::InvertedBinary, std::nullopt, true)
          .error()
          .kind(),
      ErrorKind::UnsupportedOperation);
}

// A stop at any poll takes the batch back, whether it removes few names beside many kept ones or
// many beside few, from an environment with a gap and a twin: it is left as it was.
TEST(AddVariablesTest, InterruptTakesBackTheBatch) {
  // The same batch is taken back both beside a tiny environment and beside a large one.
  for (const int kept : {1, 100'000}) {
    SCOPED_TRACE(::testing::Message() << kept << " kept");
    EnvHandle env = Environment::create();
    for (int i = 0; i < kept; ++i) {
      ASSERT_TRUE(
          Environment::add_variable(env, "k" + std::to_string(i), Vtype::Binary, std::nullopt));
    }
    // k0 gets a twin. With more than one kept variable, index 1 is removed to leave a gap, so both
    // a twin and a gap are present.
    ASSERT_TRUE(VarRef(env, 0).invert());
    if (kept > 1) env.write()->remove_variable(1);
    const Environment before = *env.read();
    const uint32_t next = before.next_idx();
    // This records whether the last existing index counted as surely registered, to compare after
    // each taken-back batch.
    const bool last_registered = Environment::surely_registered(env, next - 1);
    const uint64_t many[] = {100'000};
    // The batch is rerun, stopped at its first, second, ... poll (fewer under AddressSanitizer),
    // until one run completes. After each stop, the check requires the environment to be exactly
    // as before.
    const auto [done, polls] = testing::stop_at_every_poll(
        [&] {
          return Environment::add_variables(env, "v", many, ",", Vtype::Binary, std::nullopt,
                                            false);
        },
        [&] {
          // `ASSERT_TRUE` inside the lambda only returns from the lambda, skipping the remaining
          // checks of that stop.
          ASSERT_TRUE(*env.read() == before);
          EXPECT_FALSE(Environment::get(env, "v0"));
          EXPECT_TRUE(Environment::get(env, "k0"));
          // The taken-back batch leaves the prefix as before it.
          EXPECT_EQ(Environment::surely_registered(env, next - 1), last_registered);
          // The index the batch would have used first is not counted as registered after it is
          // taken back.
          EXPECT_FALSE(Environment::surely_registered(env, next));
        });
    // More than five polls show that the batch of 100000 polls repeatedly, so stops are tried at
    // many depths.
    EXPECT_GT(polls, 5);
    EXPECT_EQ(done->size(), 100'000u);
    // The completed run names its last variable "v99999": the single-dimension shape gives names
    // with no separator.
    EXPECT_EQ(env.read()->find(done->back())->name, "v99999");
  }
}

}  // namespace
}  // namespace ov
