// Substitution in place against `Model::substitute` called once per variable: the same stores,
// bit for bit, on random models with cancellations, squares, twins and stored zeros.
#include "transform/rewrite/sequential_substitution.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <random>

namespace ov {
namespace {

// BinaryToSpin leaves the inverted twins in place (a binary variable whose twin is still used
// stays); TwinsThenBinariesToSpins replaces each twin just before its binary variable, in terms
// of the same new spin, as binary-spin does.
enum class Shape {
  // Each shape picks targets of one vtype in `random_case` and gets its replacement from
  // `replacement`.
  SpinToBinary,
  BinaryToSpin,
  IntegerToBinaries,
  InvertedToTwin,
  TwinsThenBinariesToSpins
};

// Comparing bit patterns tells -0.0 from 0.0 and catches any rounding difference, which `==` on
// doubles would not.
uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

// Every stored coefficient with its place, zeros and store presence included.
struct Stores {
  uint64_t offset;
  std::vector<std::pair<uint32_t, uint64_t>> linear;
  std::optional<std::vector<std::tuple<uint32_t, uint32_t, uint64_t>>> quadratic;
  std::optional<std::map<std::string, double>> higher;
  bool operator==(const Stores&) const = default;
};

Stores stores(const Expression& e) {
  // Offset as bits, so a kept -0.0 must stay -0.0.
  Stores s{bits(e.offset), {}, {}, {}};
  for (const auto& t : e.linear.biases) s.linear.emplace_back(t.idx, bits(t.bias));
  if (e.quadratic) {
    s.quadratic.emplace();
    for (const auto& row : e.quadratic->adj) {
      // A row with no neighbours is reported as a failure even when the rest of the store matches.
      EXPECT_FALSE(row.neighborhood.empty()) << "empty row " << row.idx;
      for (const auto& t : row.neighborhood)
        s.quadratic->emplace_back(row.idx, t.idx, bits(t.bias));
    }
  }
  // Higher-order entries are copied as they are, keyed as the store keys them, with no bit
  // comparison.
  if (e.higher_order)
    s.higher.emplace(e.higher_order->entries.begin(), e.higher_order->entries.end());
  return s;
}

// Higher-order terms are added in the map's order, which no result may depend on beyond rounding.
void expect_close(const Expression& got, const Expression& want) {
  const auto flat = [](const Expression& e) {
    // Keys are "" for the offset, "i" for linear, "i.j" for quadratic and "h" plus the store's key
    // for higher-order terms. This keeps the four kinds apart in one map.
    std::map<std::string, double> terms{{"", e.offset}};
    for (const auto& t : e.linear.biases) terms[std::to_string(t.idx)] += t.bias;
    if (e.quadratic) {
      for (const auto& row : e.quadratic->adj) {
        for (const auto& t : row.neighborhood)
          terms[std::to_string(row.idx) + "." + std::to_string(t.idx)] += t.bias;
      }
    }
    if (e.higher_order) {
      for (const auto& [k, c] : e.higher_order->entries) terms["h" + k] += c;
    }
    // Exact zeros are dropped, so a stored zero and a missing term count as equal here, unlike in
    // `stores`.
    std::erase_if(terms, [](const auto& t) { return t.second == 0.0; });
    return terms;
  };
  const auto a = flat(got);
  const auto b = flat(want);
  ASSERT_EQ(a.size(), b.size());
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    EXPECT_EQ(i->first, j->first);
    // Relative tolerance of 1e-9 with a floor of 1e-9 absolute. Example: want 250 allows 2.5e-7,
    // want 0.3 allows 1e-9.
    EXPECT_NEAR(i->second, j->second, 1e-9 * std::max(1.0, std::fabs(j->second))) << i->first;
  }
}

// A random model with a list of targets of one shape, and the replacement of each target (new
// variables are added to the environment of `model` when the replacement is built).
struct Case {
  Model model = Model::with_new_environment(std::nullopt);
  std::vector<uint32_t> targets;
};

// 0.0 is included so additions can leave stored zero coefficients.
constexpr double kCoefficients[] = {1, -1, 0.5, -0.5, 2, -2, 3, 0.25, -0.75, 0.1, 0.0};

Case random_case(std::mt19937_64& rng, Shape shape, bool higher) {
  Case c;
  const EnvHandle& env = c.model.environment;
  const auto coef = [&] { return kCoefficients[rng() % std::size(kCoefficients)]; };
  std::vector<uint32_t> all;
  // Between 6 and 13 variables.
  const int n = 6 + static_cast<int>(rng() % 8);
  for (int i = 0; i < n; ++i) {
    const Vtype types[] = {Vtype::Binary, Vtype::Spin, Vtype::Integer, Vtype::Real};
    const Vtype vtype = types[rng() % 4];
    std::optional<LazyBounds> bounds;
    // Integers span [-2, 5], the eight values that three binaries with offset -2 cover in
    // `replacement`.
    if (vtype == Vtype::Integer) bounds = LazyBounds{Bound::finite(-2), Bound::finite(5)};
    const VarRef v = Environment::add_variable(env, "v" + std::to_string(i), vtype, bounds).value();
    all.push_back(v.idx());
    // About half the binaries also put their inverted twin into the pool, so twins appear in
    // terms.
    if (vtype == Vtype::Binary && rng() % 2 == 0) all.push_back(v.invert().value().idx());
  }
  const auto fill = [&](Expression& e, int terms) {
    // A quarter of offsets are -0.0, to check that the sign bit survives.
    e.offset = rng() % 4 == 0 ? -0.0 : coef();
    if (rng() % 4 == 0) e.quadratic.emplace();  // present, maybe left empty
    for (int k = 0; k < terms; ++k) {
      const uint32_t a = all[rng() % all.size()];
      const uint32_t b = all[rng() % all.size()];
      // Two term kinds without `higher`, three with it.
      switch (rng() % (higher ? 3 : 2)) {
        case 0:
          e.linear.biases.entry(a) += coef();  // stored zeros included
          break;
        case 1:
          if (!e.quadratic) e.quadratic.emplace();
          e.quadratic->entry(a, b) += coef();
          break;
        default: {
          if (!e.higher_order) e.higher_order.emplace();
          const uint32_t idx[] = {a, b, all[rng() % all.size()]};
          e.higher_order->entry(idx) += coef();
        }
      }
    }
  };
  fill(c.model.objective, 10 + static_cast<int>(rng() % 30));
  const int constraints = static_cast<int>(rng() % 4);
  for (int k = 0; k < constraints; ++k) {
    Expression lhs(env);
    fill(lhs, static_cast<int>(rng() % 8));
    // Inserted straight into the map with rhs 1.0 and Le, so these constraints skip
    // `Constraint::create`.
    c.model.constraints.data.insert(
        {"c" + std::to_string(k),
         Constraint{std::move(lhs), 1.0, Comparator::Le, "c" + std::to_string(k), false}});
  }
  const auto env_read = env.read();
  for (const auto& [idx, v] : env_read->variable_map()) {
    const bool wanted = (shape == Shape::SpinToBinary && v.vtype == Vtype::Spin) ||
                        (shape == Shape::BinaryToSpin && v.vtype == Vtype::Binary) ||
                        (shape == Shape::IntegerToBinaries && v.vtype == Vtype::Integer) ||
                        (shape == Shape::InvertedToTwin && v.vtype == Vtype::InvertedBinary) ||
                        (shape == Shape::TwinsThenBinariesToSpins && v.vtype == Vtype::Binary);
    if (wanted) c.targets.push_back(idx);
  }
  // Targets are shuffled so the order of substitution varies with the seed.
  std::shuffle(c.targets.begin(), c.targets.end(), rng);
  // Reorders so a binary's twin, if it has one, comes just before the binary. Example: [b5, b2]
  // with twin t of b2 becomes [b5, t, b2].
  if (shape == Shape::TwinsThenBinariesToSpins) {
    std::vector<uint32_t> pairs;
    for (const uint32_t t : c.targets) {
      if (const Variable* v = env_read->find(t); v->vtype != Vtype::Binary) continue;
      if (const auto twin = env_read->find(t)->counterpart) pairs.push_back(*twin);
      pairs.push_back(t);
    }
    c.targets = std::move(pairs);
  }
  return c;
}

// The replacement of the k-th target, adding its new variables to `model`'s environment.
Expression replacement(Model& model, Shape shape, size_t k, uint32_t target) {
  const EnvHandle& env = model.environment;
  const auto add = [&](const std::string& name, Vtype vtype) {
    return Environment::add_variable(env, name, vtype, std::nullopt).value();
  };
  Expression r(env);
  switch (shape) {
    case Shape::SpinToBinary:
      // Spin s becomes 1 - 2n.
      r.linear.add_term(add("n" + std::to_string(k), Vtype::Binary).idx(), -2.0);
      r.offset = 1.0;
      break;
    case Shape::BinaryToSpin:
      // Binary b becomes 0.5 - 0.5n for a new spin n.
      r.linear.add_term(add("n" + std::to_string(k), Vtype::Spin).idx(), -0.5);
      r.offset = 0.5;
      break;
    case Shape::IntegerToBinaries:
      // The integer becomes n0 + 2n1 + 4n2 - 2, spanning -2 to 5.
      for (int j = 0; j < 3; ++j) {
        r.linear.add_term(
            add("n" + std::to_string(k) + "_" + std::to_string(j), Vtype::Binary).idx(),
            static_cast<double>(1 << j));
      }
      r.offset = -2.0;
      break;
    case Shape::InvertedToTwin:
      // The inverted variable becomes 1 minus its counterpart.
      r.linear.add_term(*env.read()->find(target)->counterpart, -1.0);
      r.offset = 1.0;
      break;
    case Shape::TwinsThenBinariesToSpins: {
      // The twin's step adds the spin of its binary variable, whose step then finds it.
      const auto [vtype, twin] = [&] {
        const auto guard = env.read();
        const Variable* v = guard->find(target);
        return std::pair{v->vtype, v->counterpart};
      }();
      const bool is_twin = vtype == Vtype::InvertedBinary;
      // Both the twin and its binary name the spin after the binary's index. So the later step
      // finds the spin through `Environment::get` instead of adding another.
      const std::string name = "n" + std::to_string(is_twin ? *twin : target);
      const auto held = Environment::get(env, name);
      // The twin takes 0.5 + 0.5n and the binary takes 0.5 - 0.5n, both over the same spin.
      r.linear.add_term((held ? *held : add(name, Vtype::Spin)).idx(), is_twin ? 0.5 : -0.5);
      r.offset = 0.5;
      break;
    }
  }
  return r;
}

void check_case(Case c, Shape shape, bool higher, uint64_t seed) {
  // The reference takes `Model::substitute` one variable at a time on a deep copy.
  Model reference = c.model.deep_clone();
  // The engine receives the full target list up front, before any step.
  SequentialSubstitution engine(c.model, c.targets);
  for (size_t k = 0; k < c.targets.size(); ++k) {
    // Both models add the same new names in the same order, so new variables get matching indices
    // and the stores can be compared directly.
    const Expression r = replacement(c.model, shape, k, c.targets[k]);
    const Expression r_ref = replacement(reference, shape, k, c.targets[k]);
    ASSERT_TRUE(engine.substitute(VarRef(c.model.environment, c.targets[k]), r));
    ASSERT_TRUE(reference.substitute(VarRef(reference.environment, c.targets[k]), r_ref));
  }
  // `finish` follows the last `substitute`. The comparison reads the model only after it.
  ASSERT_TRUE(engine.finish());
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::vector<const Expression*> got{&c.model.objective}, want{&reference.objective};
  for (const auto& [name, con] : c.model.constraints.data) got.push_back(&con.lhs);
  for (const auto& [name, con] : reference.constraints.data) want.push_back(&con.lhs);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // Higher-order sums depend on map order, so these are compared within the tolerance rather
    // than bit for bit.
    if (higher) {
      expect_close(*got[i], *want[i]);
    } else {
      EXPECT_TRUE(stores(*got[i]) == stores(*want[i])) << "expression " << i << "\n"
                                                       << got[i]->fmt_debug() << "\n"
                                                       << want[i]->fmt_debug();
    }
  }
  // The same variables under the same indices, in the same order.
  std::vector<std::pair<uint32_t, Variable>> vars, ref_vars;
  for (const auto& [idx, v] : c.model.environment.read()->variable_map()) vars.emplace_back(idx, v);
  for (const auto& [idx, v] : reference.environment.read()->variable_map())
    ref_vars.emplace_back(idx, v);
  EXPECT_EQ(vars, ref_vars);
}

void run_case(uint64_t seed, Shape shape, bool higher) {
  std::mt19937_64 rng(seed);
  check_case(random_case(rng, shape, higher), shape, higher, seed);
}

class SequentialSubstitutionTest : public ::testing::TestWithParam<Shape> {};

TEST_P(SequentialSubstitutionTest, MatchesOneSubstitutionPerVariable) {
  // 2000 seeds per shape without higher-order terms.
  for (uint64_t seed = 0; seed < 2000; ++seed) run_case(seed, GetParam(), false);
}

TEST_P(SequentialSubstitutionTest, MatchesWithHigherOrderTermsUpToRounding) {
  // A separate seed range, 500 seeds, with higher-order terms.
  for (uint64_t seed = 10000; seed < 10500; ++seed) run_case(seed, GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SequentialSubstitutionTest,
                         ::testing::Values(Shape::SpinToBinary, Shape::BinaryToSpin,
                                           Shape::IntegerToBinaries, Shape::InvertedToTwin,
                                           Shape::TwinsThenBinariesToSpins));

// An integer that stands only in a higher-order term, squared: its step makes no product of two
// variables, yet the binaries it brings meet the next target in a quadratic term, whose step
// reduces it by their types.
TEST(SequentialSubstitutionTest, VariablesBroughtByHigherOrderTermsAreKnownToLaterSteps) {
  Case c;
  const auto add = [&](const char* name) {
    return Environment::add_variable(c.model.environment, name, Vtype::Integer,
                                     LazyBounds{Bound::finite(-2), Bound::finite(5)})
        .value()
        .idx();
  };
  // Both are integers in [-2, 5], so each expands to three binaries.
  const uint32_t i = add("i"), x = add("x");
  c.model.objective.higher_order.emplace();
  const uint32_t key[] = {i, i, x};
  // A single term 3·i·i·x. Replacing i squares its binaries, and the products then meet x's
  // binaries.
  c.model.objective.higher_order->entry(key) = 3.0;
  c.targets = {i, x};
  check_case(std::move(c), Shape::IntegerToBinaries, true, 0);
}

TEST(SequentialSubstitutionTest, NoStepLeavesTheModelAlone) {
  Model model = Model::with_new_environment(std::nullopt);
  const VarRef a =
      Environment::add_variable(model.environment, "a", Vtype::Binary, std::nullopt).value();
  // A stored zero coefficient and a -0.0 offset, which an engine that rewrites anything would
  // likely disturb.
  model.objective.linear.biases.entry(a.idx()) = 0.0;
  model.objective.offset = -0.0;
  const uint32_t targets[] = {a.idx()};
  SequentialSubstitution engine(model, targets);
  ASSERT_TRUE(engine.finish());
  // With no step taken, `finish` keeps the zero entry, the sign of the offset and the variable
  // itself.
  EXPECT_EQ(model.objective.linear.biases.size(), 1u);
  EXPECT_TRUE(std::signbit(model.objective.offset));
  EXPECT_TRUE(a.check_exists());
}

TEST(SequentialSubstitutionTest, UnregisteredVariablesFailAsThePlainSubstitution) {
  // A variable the environment no longer holds, paired with a target: the plain substitution's
  // error, at that step, with the earlier steps kept.
  Model model = Model::with_new_environment(std::nullopt);
  const auto add = [&](const char* name, Vtype vtype) {
    return Environment::add_variable(model.environment, name, vtype, std::nullopt).value();
  };
  const VarRef s1 = add("s1", Vtype::Spin), s2 = add("s2", Vtype::Spin),
               gone = add("gone", Vtype::Spin);
  model.objective.linear.add_term(s1.idx(), 1.0);
  model.objective.quadratic.emplace();
  model.objective.quadratic->entry(s2.idx(), gone.idx()) = 2.0;
  // `gone` leaves the environment while its quadratic term with s2 stays.
  model.environment.write()->remove_variable(gone.idx());
  const uint32_t targets[] = {s1.idx(), s2.idx()};
  SequentialSubstitution engine(model, targets);
  Expression r1(model.environment, 1.0);
  r1.linear.add_term(add("b1", Vtype::Binary).idx(), -2.0);
  // The first step touches only s1's linear term, so it succeeds.
  ASSERT_TRUE(engine.substitute(s1, r1));
  Expression r2(model.environment, 1.0);
  r2.linear.add_term(add("b2", Vtype::Binary).idx(), -2.0);
  auto failed = engine.substitute(s2, r2);
  ASSERT_FALSE(failed);
  // The message names the removed variable's index, the same as the plain substitution reports.
  EXPECT_EQ(failed.error().display(), "variable does not exist: 2");
  ASSERT_TRUE(engine.finish());
  // The s1 step stays applied: 1·(1 - 2·b1) leaves offset 1. s1 is gone, while s2 remains because
  // its step failed.
  EXPECT_EQ(model.objective.offset, 1.0);
  EXPECT_FALSE(s1.check_exists());
  EXPECT_TRUE(s2.check_exists());
}

}  // namespace
}  // namespace ov
