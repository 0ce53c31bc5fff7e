// Tests of the BQM import: the builder against adding each entry as a small expression, the
// reductions by type, and the refused positions.
#include "translate/model/qubo/bqm_translate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "../model_dump.hpp"

namespace ov {
namespace {

using translate_testing::dump;

// The five parallel arrays of a BQM: linears[k] is the coefficient of variable linear_indices[k],
// and quads[k] is the coefficient of the pair rows[k], cols[k]; an Arrays{} adds no terms.
struct Arrays {
  std::vector<double> linears;
  std::vector<uint64_t> linear_indices;
  std::vector<double> quads;
  std::vector<uint64_t> rows;
  std::vector<uint64_t> cols;
};

// Runs create, then the linear entries, then the quadratic ones; OV_TRY returns the first failing
// step's error, so a test sees only the earliest refusal.
Result<Model> built(std::span<const std::string> names, Vtype vtype, double offset,
                    const Arrays& a) {
  BqmBuilder builder = OV_TRY(BqmBuilder::create(names, vtype, offset, std::nullopt));
  OV_TRY(builder.add_linear(a.linears, a.linear_indices));
  OV_TRY(builder.add_quadratic(a.quads, a.rows, a.cols));
  return std::move(builder).finish();
}

// Success and refusal both come out as one string, so each case compares with a single EXPECT_EQ.
std::string imported(std::span<const std::string> names, Vtype vtype, double offset,
                     const Arrays& a) {
  const auto model = built(names, vtype, offset, a);
  return model ? dump(*model) : "error: " + model.error().display();
}

// Each entry added as its own small expression, the way the import is defined.
Model reference(std::span<const std::string> names, Vtype vtype, double offset, const Arrays& a) {
  // Indexes vars without checks, so callers must keep every position below names.size(); the round
  // test draws positions 0 to 4 for its five names.
  Model m = Model::with_new_environment(std::nullopt);
  std::vector<VarRef> vars;
  for (const auto& name : names) {
    vars.push_back(Environment::add_variable(m.environment, name, vtype, std::nullopt).value());
  }
  (void)m.objective.add_assign(Expression(m.environment, offset)).value();
  // Terms are added in the builder's order: constant first, then linears, then products, so the
  // sums round the same way.
  for (size_t k = 0; k < a.linears.size(); ++k) {
    (void)m.objective.add_assign(vars[a.linear_indices[k]].mul_scalar(a.linears[k]).value())
        .value();
  }
  for (size_t k = 0; k < a.quads.size(); ++k) {
    // A product of a variable with itself goes through mul_var, so its reduction by type is that
    // of the core's own product.
    Expression product = vars[a.rows[k]].mul_var(vars[a.cols[k]]).value();
    product.scale(a.quads[k]);
    (void)m.objective.add_assign(product).value();
  }
  return m;
}

const std::vector<std::string> kNames{"a", "b", "c", "d", "e"};

TEST(BqmImportTest, MatchesSmallExpressionsBitForBit) {
  // Zeros of both signs, infinities and NaN steer the constant and the stores' presence.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double palette[] = {0.0,
                            -0.0,
                            1.5,
                            -2.25,
                            3.0,
                            1e-300,
                            -1e300,
                            0.1,
                            kInf,
                            -kInf,
                            std::numeric_limits<double>::quiet_NaN()};
  // A fixed seed makes every round the same on each run.
  std::mt19937 random(5);
  std::uniform_int_distribution<size_t> value(0, std::size(palette) - 1), position(0, 4);
  std::uniform_int_distribution<int> tame(0, 7);
  for (int round = 0; round < 300; ++round) {
    // Cycles through every Vtype, including InvertedBinary, which is handled on its own below.
    const auto vtype = static_cast<Vtype>(round % kVtypeCount);
    // Mostly finite rounds, so that the sums are not all NaN.
    const auto coefficient = [&] {
      // The first eight palette entries are finite; on tame draws 0 to 6 (seven in eight) the
      // index is taken mod 8, so only a draw of 7 can reach an infinity or NaN.
      return palette[tame(random) < 7 ? value(random) % 8 : value(random)];
    };
    Arrays a;
    // Linear counts run 0 to 6 and quadratic counts 0 to 12, so empty arrays are covered too.
    const size_t linear = round % 7, quadratic = round % 13;
    for (size_t k = 0; k < linear; ++k) {
      a.linears.push_back(coefficient());
      a.linear_indices.push_back(position(random));
    }
    for (size_t k = 0; k < quadratic; ++k) {
      a.quads.push_back(coefficient());
      a.rows.push_back(position(random));
      // Every third round pairs each row with itself, giving squares that reduce by type.
      a.cols.push_back(round % 3 == 0 ? a.rows.back() : position(random));
    }
    // Every fourth round uses a negative zero constant, which checks how the sign of a zero offset
    // is kept.
    const double offset = round % 4 == 0 ? -0.0 : coefficient();
    if (vtype == Vtype::InvertedBinary) {
      // Such a variable exists only as a twin: the import refuses it as every adding route does.
      EXPECT_EQ(imported(kNames, vtype, offset, a),
                "error: unsupported operation: cannot create an inverted binary variable directly. "
                "Use the '.inv` method or the '~' operator.");
      continue;
    }
    EXPECT_EQ(imported(kNames, vtype, offset, a), dump(reference(kNames, vtype, offset, a)))
        << "round " << round;
  }
}

TEST(BqmImportTest, ProductsReduceByType) {
  const std::vector<std::string> xy{"x", "y"};
  // Both linears fall on x (1.5 + 2.5 = 4); 5.0 is y*y, and 1.0 and 2.0 are x*y and y*x (sum 3);
  // Binary turns y*y into y:5, Spin turns it into the constant 1 + 5 = 6, and Integer keeps it.
  const Arrays a{{1.5, 2.5}, {0, 0}, {5.0, 1.0, 2.0}, {1, 0, 1}, {1, 1, 0}};
  EXPECT_EQ(imported(xy, Vtype::Binary, 1.0, a),
            "model unnamed Min\nvar 0 x Binary [0, 1]\nvar 1 y Binary [0, 1]\n"
            "objective 1; x:4 y:5; x*y:3\n");
  EXPECT_EQ(imported(xy, Vtype::Spin, 1.0, a),
            "model unnamed Min\nvar 0 x Spin [-1, 1]\nvar 1 y Spin [-1, 1]\n"
            "objective 6; x:4; x*y:3\n");
  EXPECT_EQ(imported(xy, Vtype::Integer, 1.0, a),
            "model unnamed Min\nvar 0 x Integer [0, U]\nvar 1 y Integer [0, U]\n"
            "objective 1; x:4; x*y:3 y*y:5\n");
  // A zero product still leaves the objective a quadratic store.
  EXPECT_EQ(imported(xy, Vtype::Binary, 0.0, Arrays{{}, {}, {0.0}, {0}, {1}}),
            "model unnamed Min\nvar 0 x Binary [0, 1]\nvar 1 y Binary [0, 1]\nobjective 0;;\n");
  // With no quadratic entries there is no quadratic store, which the dump marks with a trailing
  // "-" instead of the empty one above.
  EXPECT_EQ(imported({}, Vtype::Real, -2.0, Arrays{}), "model unnamed Min\nobjective -2;; -\n");
}

TEST(BqmImportTest, PositionsMustNameAVariable) {
  const std::vector<std::string> xy{"x", "y"};
  EXPECT_EQ(imported(xy, Vtype::Binary, 0.0, Arrays{{1.0, 1.0}, {1, 2}, {}, {}, {}}),
            "error: index out of bounds: linear_indices[1] is 2, but there are only 2 variables");
  // The row is checked first; an earlier entry wins over a later one.
  EXPECT_EQ(imported(xy, Vtype::Binary, 0.0, Arrays{{}, {}, {1.0, 1.0}, {0, 7}, {9, 0}}),
            "error: index out of bounds: quads_cols[0] is 9, but there are only 2 variables");
  // With one variable the wording is singular; the row 5 is refused before the column 9 is looked
  // at.
  EXPECT_EQ(imported(std::span(xy).first(1), Vtype::Binary, 0.0, Arrays{{}, {}, {1.0}, {5}, {9}}),
            "error: index out of bounds: quads_rows[0] is 5, but there is only 1 variable");
  // A zero coefficient still has its position checked.
  EXPECT_EQ(imported({}, Vtype::Binary, 0.0, Arrays{{0.0}, {0}, {}, {}, {}}),
            "error: index out of bounds: linear_indices[0] is 0, but there are only 0 variables");
}

TEST(BqmImportTest, NamesFollowTheNameRules) {
  const std::vector<std::string> repeated{"x", "x"};
  EXPECT_EQ(imported(repeated, Vtype::Binary, 0.0, Arrays{}), "error: variable exists: x");
  // The model name given to create is the finished model's name.
  BqmBuilder named = BqmBuilder::create(kNames, Vtype::Binary, 0.0, "m").value();
  EXPECT_EQ(std::move(named).finish().value().name, "m");
}

}  // namespace
}  // namespace ov
