// The model: name, objective, named constraints, environment and sense.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "core/environment/environment.hpp"
#include "core/environment/var_ref.hpp"
#include "core/expression/expression.hpp"
#include "core/model/constraint_collection.hpp"
#include "core/model/model_specs.hpp"
#include "core/model/sense.hpp"
#include "core/solution/solution.hpp"

namespace ov {

// A plain value; the Python layer keeps it behind a shared handle. The objective and every
// constraint's left side are expressions of `environment`, which the model shares with every
// other holder of the handle.
struct Model {
  std::string name;
  Expression objective;
  ConstraintCollection constraints;
  EnvHandle environment;
  Sense sense;

  /// An empty objective on `env`, no constraints; the name "unnamed" when none is given.
  static Model create(std::optional<std::string> name, Sense sense, EnvHandle env);
  /// `create` with a fresh environment and the sense Min.
  static Model with_new_environment(std::optional<std::string> name);

  /// A copy sharing the environment.
  Model clone() const { return *this; }
  /// `clone`, stepping `poll` as the expressions are copied; `Interrupted` when it asks to stop.
  [[nodiscard]] Result<Model> clone(InterruptPoll& poll) const;
  /// A copy on a deep copy of the environment (new identifier, same variables and indices);
  /// nothing of the result shares state with this model.
  Model deep_clone() const;
  /// `deep_clone`, stepping `poll` per variable and term copied (a model of millions of them
  /// takes a second); `Interrupted` when it asks to stop.
  [[nodiscard]] Result<Model> deep_clone(InterruptPoll& poll) const;

  /// The variables used with a nonzero coefficient, InvertedBinary ones skipped, each once in
  /// order of first occurrence: objective, then the constraints in order. `VariableNotExisting`
  /// (the index) for a variable the environment no longer holds.
  [[nodiscard]] Result<std::vector<VarRef>> variables() const;
  /// How many `variables` yields.
  [[nodiscard]] Result<size_t> num_variables() const;
  /// The types of `variables`, each once, in order of first occurrence.
  [[nodiscard]] Result<std::vector<Vtype>> vtypes() const;
  /// Whether `specs` lists InvertedBinary among the types: a requirement on the types (check-specs)
  /// counts the twins the expressions use, the model's own specification leaves them out as
  /// `variables` does. The other fields are the same either way.
  enum class InvertedTypes : bool { Skipped, Counted };
  /// Every field present.
  [[nodiscard]] Result<ModelSpecs> specs(InvertedTypes inverted = InvertedTypes::Skipped) const;

  /// Replaces `target` by `replacement` in the objective and every left side; all new sides are
  /// built before any is stored, so on failure nothing changes. Then removes the target from
  /// the environment (its index is never handed out again) unless the replacement uses it, or,
  /// for a binary target, unless the model or the replacement still uses its inverted twin
  /// (read through it); the twin of a removed binary target leaves with it. Other holders of a
  /// removed variable then meet `VariableNotExisting`. The removal comes before any side is
  /// stored, between polls: `Interrupted` leaves the model and the environment as they were.
  [[nodiscard]] Status substitute(const VarRef& target, const Expression& replacement);

  /// Evaluates every sample of `solution`: bounds per column, objective values, constraint flags
  /// and feasibility, under the tolerance rule (`tol` absent: 1e-6). The result keeps the
  /// samples, counts, raw energies, timing and sense of `solution` (moved in, so pass an rvalue
  /// to avoid copying the columns); its other results are replaced. See model_evaluate.cpp for
  /// the order of the errors.
  [[nodiscard]] Result<Solution> evaluate(Solution solution,
                                          std::optional<double> tol = std::nullopt) const;

  struct DenseEvaluation {
    double objective;
    bool constraints_hold;  // every constraint holds under the tolerance
  };
  /// One sample given by variable index (see `evaluate_dense` of an expression: at least
  /// `next_idx` values, InvertedBinary slots holding one minus their twin's value): the
  /// objective value as `evaluate` computes it, each constraint's result in collection order
  /// into `constraint_flags` (resized), and whether all hold. Variable bounds are not checked.
  /// No walk over the variables and no allocation beyond `constraint_flags`.
  [[nodiscard]] Result<DenseEvaluation> evaluate_dense(std::span<const double> values,
                                                       std::optional<double> tol,
                                                       FlagList& constraint_flags) const;
};

// How the Python layer and the solution constructors hold a model.
using ModelHandle = Shared<Model>;

}  // namespace ov
