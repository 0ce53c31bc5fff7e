// The specs and check-specs analyses: stored results and every line of the failure text.
#include "transform/analysis/check_specs/check_specs_analysis.hpp"

#include <gtest/gtest.h>

#include "../../model_fixture.hpp"
#include "transform/analysis/specs/specs_analysis.hpp"

namespace ov {
namespace {

using testing::ModelFixture;

// The fixture's model has vtypes Binary | Integer, max degree 3 from the a·b·i term, sense
// Maximize, one LessEqual constraint of degree 1, and three variables. These are the values the
// failure lines below report.
struct CheckSpecsTest : ::testing::Test, ModelFixture {
  CheckSpecsTest() {
    const VarRef a = var("a", Vtype::Binary);
    const VarRef b = var("b", Vtype::Binary);
    const VarRef i = integer("i", 0, 3);
    model.objective = expr().lin(a, 1).higher({a, b, i}, 2);
    model.sense = Sense::Max;
    constrain("c", expr().lin(a, 1).lin(i, 1), Comparator::Le, 2);
  }
  // Returns "ok" or the full error text, so each test compares whole messages.
  std::string check(const ModelSpecs& required) {
    auto checked = check_specs(required, model);
    return checked ? "ok" : checked.error().display();
  }
};

TEST_F(CheckSpecsTest, SpecsAnalysisStoresTheModelsSpecs) {
  PassContext context;
  ASSERT_TRUE(SpecsAnalysis().run(model, context.snapshot(), context));
  const auto stored = context.find<ModelSpecs>("orvela::specs");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(*stored, model.specs().value());
}

TEST_F(CheckSpecsTest, ItemsPassOrFail) {
  // A requirement with no items set places no limit, and the model passes.
  EXPECT_EQ(check({}), "ok");
  const std::string header =
      "external: analysis 'check-specs' failed: model specs do not match the requirements:\n";

  ModelSpecs vtypes;
  vtypes.vtypes.emplace();
  vtypes.vtypes->insert(Vtype::Binary);
  vtypes.vtypes->insert(Vtype::Spin);
  // The model's Integer lies outside the required set. The line names the model's set first, then
  // the required one.
  EXPECT_EQ(check(vtypes), header + "  vtypes is 'Binary | Integer', expected 'Binary | Spin'\n");

  ModelSpecs degree;
  degree.max_degree = 2;
  EXPECT_EQ(check(degree), header + "  max degree is '3', expected '2'\n");
  // A maximum degree equal to the model's own degree of 3 passes.
  degree.max_degree = 3;
  EXPECT_EQ(check(degree), "ok");

  ModelSpecs sense;
  sense.sense = Sense::Min;
  EXPECT_EQ(check(sense), header + "  sense is 'Maximize', expected 'Minimize'\n");

  // Every failing item, in order, in one message.
  ModelSpecs all;
  all.sense = Sense::Min;
  // An empty required type set prints as '' and fails this model.
  all.vtypes = VtypeSet{};
  all.constraints = CtypeSet{};
  all.constraints->insert(Ctype::Equality);
  all.max_degree = 1;
  all.max_constraint_degree = 0;
  all.max_num_variables = 2;
  // One indented line appears per failing item after a shared header. The items run in the order
  // sense, vtypes, constraint types, max degree, max constraint degree, max num variables.
  EXPECT_EQ(check(all), header +
                            "  sense is 'Maximize', expected 'Minimize'\n"
                            "  vtypes is 'Binary | Integer', expected ''\n"
                            "  constraint types is 'LessEqual', expected 'Equality'\n"
                            "  max degree is '3', expected '1'\n"
                            "  max constraint degree is '1', expected '0'\n"
                            "  max num variables is '3', expected '2'\n");
}

// An inverted twin is a variable of its own for a type requirement, while the model's own specs
// leave it out; nothing else it is checked against changes.
TEST_F(CheckSpecsTest, InvertedTwinsCountAsTheirOwnType) {
  const VarRef c = var("c", Vtype::Binary);
  const VarRef nc = c.invert().value();
  ModelFixture twin_only;
  const VarRef d = twin_only.var("d", Vtype::Binary);
  twin_only.model.objective = twin_only.expr().lin(d.invert().value(), 2);
  ModelSpecs binaries;
  binaries.vtypes.emplace();
  binaries.vtypes->insert(Vtype::Binary);
  binaries.vtypes->insert(Vtype::Integer);
  binaries.max_num_variables = 3;
  const std::string header =
      "external: analysis 'check-specs' failed: model specs do not match the requirements:\n";

  // c is declared but not yet used by the model, and both the type check and the three-variable
  // limit pass.
  EXPECT_EQ(check(binaries), "ok");
  model.objective = expr().lin(nc, 1).lin(c, 0);  // c itself only with a zero
  // Only the twin's type makes the check fail; the three-variable limit still passes.
  EXPECT_EQ(
      check(binaries),
      header + "  vtypes is 'Binary | InvertedBinary | Integer', expected 'Binary | Integer'\n");
  // The model's own specs omit the twin type that check_specs reports.
  EXPECT_FALSE(model.specs()->vtypes->contains(Vtype::InvertedBinary));
  // In a model that uses only d's twin, the report lists InvertedBinary alone, without Binary for
  // d itself.
  EXPECT_EQ(check_specs(binaries, twin_only.model).error().display(),
            header + "  vtypes is 'InvertedBinary', expected 'Binary | Integer'\n");
  binaries.vtypes->insert(Vtype::InvertedBinary);
  EXPECT_EQ(check(binaries), "ok");
}

TEST_F(CheckSpecsTest, AnalysisStoresAMarkerOnlyOnSuccess) {
  PassContext context;
  ModelSpecs strict;
  strict.max_degree = 1;
  // Max degree 1 against the degree-3 objective fails, and the failed run leaves no marker.
  EXPECT_FALSE(CheckModelSpecsAnalysis(strict).run(model, context.snapshot(), context));
  EXPECT_FALSE(context.contains("orvela::check-specs"));
  ASSERT_TRUE(CheckModelSpecsAnalysis(ModelSpecs{}).run(model, context.snapshot(), context));
  EXPECT_NE(context.find<AnalysisMarker>("orvela::check-specs"), nullptr);
  EXPECT_EQ(CheckModelSpecsAnalysis(ModelSpecs{}).describe(), "🔎 check-specs");
}

}  // namespace
}  // namespace ov
