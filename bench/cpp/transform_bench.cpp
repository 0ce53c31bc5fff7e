// Transformation passes: the TSP road to an unconstrained binary model, and each built-in pass
// rewriting a model of about 10^6 terms.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "bench.hpp"
#include "core/model/model.hpp"
#include "transform/analysis/min_value/min_value_analysis.hpp"
#include "transform/transformation/binary_spin/binary_spin_pass.hpp"
#include "transform/transformation/change_sense/change_sense_pass.hpp"
#include "transform/transformation/equality_penalty/equality_penalty_pass.hpp"
#include "transform/transformation/ge_to_le/ge_to_le_pass.hpp"
#include "transform/transformation/integer_to_binary/integer_to_binary_pass.hpp"
#include "transform/transformation/le_to_eq/le_to_eq_pass.hpp"
#include "transform/transformation/reduce_inverted_binary/reduce_inverted_binary_pass.hpp"
#include "transpiler/manager.hpp"
#include "unconstrained_steps.hpp"

namespace {

using namespace ov;

// Unwraps the result with value(), so it assumes the add succeeds. The builders below make every
// name unique by numbering it.
VarRef add(const EnvHandle& env, const std::string& name, Vtype vtype,
           std::optional<LazyBounds> bounds = std::nullopt) {
  return Environment::add_variable(env, name, vtype, bounds).value();
}

// Sums linear biases, the neighborhood entries of each quadratic row and any higher-order entries.
// It does this for the objective and for each constraint's left side.
size_t term_count(const Model& m) {
  const auto count = [](const Expression& e) {
    size_t n = e.linear.biases.size();
    if (e.quadratic) {
      for (const auto& row : e.quadratic->adj) n += row.neighborhood.size();
    }
    if (e.higher_order) n += e.higher_order->entries.size();
    return n;
  };
  size_t n = count(m.objective);
  for (const auto& [name, c] : m.constraints.data) n += count(c.lhs);
  return n;
}

// Any failed step ends the process with exit code 1 after printing the error's display text, so a
// failed pass is never reported as a timing.
void check(const PassStatus& status, const char* what) {
  if (!status) {
    std::fprintf(stderr, "%s failed: %s\n", what, status.error().display().c_str());
    std::exit(1);
  }
}

// Best of `repeats` runs of `run` on a fresh deep copy of `base` each (copying is not timed).
double time_on_copies(const Model& base, int repeats, const std::function<void(Model&)>& run) {
  // Starts far above any real timing, so the first run always becomes the best.
  double best = 1e300;
  for (int i = 0; i < repeats; ++i) {
    // Passes rewrite the model in place, so each repeat starts from an untouched clone of base.
    Model copy = base.deep_clone();
    // Only the pass runs inside the timed call. The clone above stays outside it.
    best = std::min(best, bench::time_best(1, [&] { run(copy); }));
  }
  return best;
}

// TSP over n cities: x_{c,t} says city c is visited at step t. Objective: the tour length; every
// city once and every step one city, as equality constraints.
Model tsp(int n) {
  // The fixed seed gives the same city positions on every run.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> coordinate(0.0, 100.0);
  std::vector<std::pair<double, double>> cities(n);
  for (auto& c : cities) c = {coordinate(rng), coordinate(rng)};
  Model m = Model::with_new_environment("tsp");
  // Flattened so that x_{c,t} sits at c * n + t. For n = 50 this gives 2500 binaries.
  std::vector<uint32_t> x(static_cast<size_t>(n) * n);
  for (int c = 0; c < n; ++c) {
    for (int t = 0; t < n; ++t) {
      x[c * n + t] =
          add(m.environment, "x_" + std::to_string(c) + "_" + std::to_string(t), Vtype::Binary)
              .idx();
    }
  }
  m.objective.quadratic.emplace();
  // For each ordered pair a ≠ b and each step t, the distance d is added to the product
  // x_{a,t}·x_{b,t+1}. The % n wraps step n-1 back to step 0, which closes the tour. For n = 50
  // this makes 50·49·50 = 122,500 additions.
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      if (a == b) continue;
      const double d =
          std::hypot(cities[a].first - cities[b].first, cities[a].second - cities[b].second);
      for (int t = 0; t < n; ++t)
        m.objective.quadratic->entry(x[a * n + t], x[b * n + (t + 1) % n]) += d;
    }
  }
  // Constraint city_k sums row k, so city k takes exactly one step. Constraint step_k sums column
  // k, so step k holds exactly one city. This gives 2n constraints, 100 for n = 50.
  for (int k = 0; k < n; ++k) {
    Expression city(m.environment), step(m.environment);
    for (int j = 0; j < n; ++j) {
      city.linear.add_term(x[k * n + j], 1.0);
      step.linear.add_term(x[j * n + k], 1.0);
    }
    (void)m.constraints
        .add(Constraint::create(std::move(city), Comparator::Eq, 1.0, "city_" + std::to_string(k))
                 .value())
        .value();
    (void)m.constraints
        .add(Constraint::create(std::move(step), Comparator::Eq, 1.0, "step_" + std::to_string(k))
                 .value())
        .value();
  }
  return m;
}

const bench::Register kTsp("transform/tsp_50_unconstrained_binary", [](std::string_view name) {
  const Model base = tsp(50);
  const std::vector<PassStep> steps = bench::unconstrained_steps(2.0);
  size_t after = 0;
  const double secs = time_on_copies(base, 3, [&](Model& m) {
    // The validation runs inside the timed region, against an empty set of available keys.
    KeySet available;
    check(PassManager::validate(steps, available), "validation");
    PassContext context;
    auto record = PassManager::run_steps(m, steps, context);
    // A failed run has its inner error wrapped as unexpected, so that check prints it and exits.
    if (!record) check(std::unexpected(std::move(record.error().error)), "run");
    // Each repeat overwrites after. All repeats start from the same base.
    after = term_count(m);
  });
  bench::report(name, std::to_string(term_count(base)) + "->" + std::to_string(after), secs, 1);
});

// Dense quadratic over n variables of `vtype`: about n²/2 + n terms.
Model dense(int n, Vtype vtype, double sparsity_seed = 1) {
  // The seed defaults to 1, so coefficients repeat across runs.
  std::mt19937_64 rng(static_cast<uint64_t>(sparsity_seed));
  std::uniform_real_distribution<double> coef(-1.0, 1.0);
  Model m = Model::with_new_environment("dense");
  std::vector<uint32_t> v(n);
  // For n = 1414 there are 1414 linear terms and 1414·1413/2 = 998,991 pairs, about 10^6 terms in
  // all.
  for (int i = 0; i < n; ++i) v[i] = add(m.environment, "v" + std::to_string(i), vtype).idx();
  m.objective.quadratic.emplace();
  for (int i = 0; i < n; ++i) {
    m.objective.linear.add_term(v[i], coef(rng));
    // Only j > i is visited, so each unordered pair is set once, by assignment.
    for (int j = i + 1; j < n; ++j) m.objective.quadratic->entry(v[i], v[j]) = coef(rng);
  }
  return m;
}

void time_pass(std::string_view name, const Model& base, const TransformationPassInterface& pass,
               const PassContext& context = {}) {
  size_t after = 0;
  const double secs = time_on_copies(base, 3, [&](Model& m) {
    auto ran = pass.run(m, context);
    // A failure is reported under the pass's own name.
    if (!ran) check(std::unexpected(std::move(ran).error()), std::string(pass.name()).c_str());
    after = term_count(m);
  });
  bench::report(name, std::to_string(term_count(base)) + "->" + std::to_string(after), secs, 1);
}

const bench::Register kBinarySpin("transform/binary_spin_dense_1e6", [](std::string_view name) {
  time_pass(name, dense(1414, Vtype::Spin), BinarySpinPass(Vtype::Binary, std::nullopt));
});

const bench::Register kChangeSense("transform/change_sense_dense_1e6", [](std::string_view name) {
  Model m = dense(1414, Vtype::Binary);
  // The model is made a maximisation, so the change to Min has work to do.
  m.sense = Sense::Max;
  time_pass(name, m, ChangeSensePass(Sense::Min));
});

// n constraints of k terms over `variables` binaries. With `gap`, a variable added first is
// removed again, as binary-spin and integer-to-binary remove the ones they replace: the
// environment then no longer keeps each variable at the position of its index.
Model constrained(int n, int k, int variables, Comparator comparator, double rhs,
                  bool gap = false) {
  std::mt19937_64 rng(3);
  Model m = Model::with_new_environment("constrained");
  // Adds and then removes a variable before the others. All later variables are therefore created
  // after the removed slot.
  if (gap) {
    const uint32_t gone = add(m.environment, "gone", Vtype::Binary).idx();
    m.environment.write()->remove_variable(gone);
  }
  std::vector<uint32_t> v(variables);
  for (int i = 0; i < variables; ++i)
    v[i] = add(m.environment, "v" + std::to_string(i), Vtype::Binary).idx();
  for (int c = 0; c < n; ++c) {
    Expression lhs(m.environment);
    for (int t = 0; t < k; ++t)
      lhs.linear.add_term(v[rng() % variables], 1.0 + static_cast<double>(rng() % 3));
    (void)m.constraints
        .add(Constraint::create(std::move(lhs), comparator, rhs, "c" + std::to_string(c)).value())
        .value();
  }
  return m;
}

// 1000 constraints of 1000 terms each give 10^6 terms over 10^5 binaries.
const bench::Register kGeToLe("transform/ge_to_le_1000x1000", [](std::string_view name) {
  time_pass(name, constrained(1000, 1000, 100'000, Comparator::Ge, 1), GeToLeConstraintsPass());
});

const bench::Register kLeToEq("transform/le_to_eq_1000x1000", [](std::string_view name) {
  const Model m = constrained(1000, 1000, 100'000, Comparator::Le, 500);
  PassContext context;
  // The min-value analysis fills the context before time_pass, so it stays out of the timing. The
  // same context is then handed to the pass.
  check(MinValueForConstraintAnalysis().run(m, context.snapshot(), context), "min-value");
  time_pass(name, m, LeToEqConstraintsPass(), context);
});

// The same after a pass removed a variable: every lookup takes the environment's general path.
const bench::Register kLeToEqGap("transform/le_to_eq_1000x1000_gap", [](std::string_view name) {
  const Model m = constrained(1000, 1000, 100'000, Comparator::Le, 500, true);
  PassContext context;
  check(MinValueForConstraintAnalysis().run(m, context.snapshot(), context), "min-value");
  time_pass(name, m, LeToEqConstraintsPass(), context);
});

const bench::Register kPenaltySmall("transform/equality_penalty_2e4x10", [](std::string_view name) {
  const Model m = constrained(20'000, 10, 100'000, Comparator::Eq, 1);
  PassContext context;
  // A fixed max-bias of 1.0 goes into the context by hand, so no analysis runs before the timed
  // pass.
  context.insert_value<double>("orvela::max-bias", 1.0);
  time_pass(name, m, EqualityConstraintsToQuadraticPenaltyPass(2.0), context);
});

// 10^5 constraints of 10 terms each give 10^6 constraint terms.
const bench::Register kPenalty("transform/equality_penalty_1e5x10", [](std::string_view name) {
  const Model m = constrained(100'000, 10, 100'000, Comparator::Eq, 1);
  PassContext context;
  context.insert_value<double>("orvela::max-bias", 1.0);
  time_pass(name, m, EqualityConstraintsToQuadraticPenaltyPass(2.0), context);
});

const bench::Register kPenaltyDense("transform/equality_penalty_1x1414", [](std::string_view name) {
  // A single equality of 1414 randomly drawn terms over 1414 binaries.
  const Model m = constrained(1, 1414, 1414, Comparator::Eq, 1);
  PassContext context;
  context.insert_value<double>("orvela::max-bias", 1.0);
  time_pass(name, m, EqualityConstraintsToQuadraticPenaltyPass(2.0), context);
});

// 10^5 integers in [0, upper], one linear term each and 9·10^5 random pairs.
Model integers(double upper) {
  std::mt19937_64 rng(5);
  Model m = Model::with_new_environment("integers");
  const int n = 100'000;
  std::vector<uint32_t> v(n);
  for (int i = 0; i < n; ++i) {
    // Each integer gets finite bounds 0..upper, and integer_to_binary chooses its number of
    // binaries from these bounds.
    v[i] = add(m.environment, "i" + std::to_string(i), Vtype::Integer,
               LazyBounds{Bound::finite(0), Bound::finite(upper)})
               .idx();
  }
  m.objective.quadratic.emplace();
  for (int i = 0; i < n; ++i) m.objective.linear.add_term(v[i], 1.0);
  // Uses += so a pair drawn twice accumulates its bias rather than being overwritten.
  for (int k = 0; k < 900'000; ++k) m.objective.quadratic->entry(v[rng() % n], v[rng() % n]) += 1.0;
  return m;
}

// One binary per integer: the model keeps its size.
const bench::Register kIntegerToBinary("transform/integer_to_binary_1e6",
                                       [](std::string_view name) {
                                         time_pass(name, integers(1), IntegerToBinaryPass());
                                       });

// Two binaries per integer: the model grows about fourfold.
const bench::Register kIntegerToTwoBinaries("transform/integer_to_binary_1e6_grows",
                                            [](std::string_view name) {
                                              time_pass(name, integers(3), IntegerToBinaryPass());
                                            });

const bench::Register kReduceInverted(
    "transform/reduce_inverted_binary_dense_1e6", [](std::string_view name) {
      // Every pair of a variable with the twin of another.
      std::mt19937_64 rng(9);
      std::uniform_real_distribution<double> coef(-1.0, 1.0);
      Model m = Model::with_new_environment("inverted");
      const int n = 1000;
      std::vector<uint32_t> x(n), nx(n);
      for (int i = 0; i < n; ++i)
        x[i] = add(m.environment, "x" + std::to_string(i), Vtype::Binary).idx();
      // Each x gets its inverted twin, and nx keeps the twins' indexes in the same order as x.
      for (int i = 0; i < n; ++i) nx[i] = VarRef(m.environment, x[i]).invert().value().idx();
      m.objective.quadratic.emplace();
      // For n = 1000 this sets 999,000 pairs x_i·nx_j with i ≠ j. No variable is paired with its
      // own twin.
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
          if (i != j) m.objective.quadratic->entry(x[i], nx[j]) = coef(rng);
        }
      }
      time_pass(name, m, ReduceInvertedBinaryPass());
    });

}  // namespace

BENCH_MAIN()
