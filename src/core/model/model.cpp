// Model creation, deep copy, variable walks, specification and substitution.
#include "core/model/model.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/model/variable_walk.hpp"

namespace ov {

Model Model::create(std::optional<std::string> name, Sense sense, EnvHandle env) {
  return Model{name ? std::move(*name) : std::string("unnamed"), Expression(env), {}, env, sense};
}

Model Model::with_new_environment(std::optional<std::string> name) {
  return create(std::move(name), Sense::Min, Environment::create());
}

namespace {

// The model's parts copied onto `env`, stepping `poll` as the expressions are copied.
Result<Model> copy_onto(const Model& m, EnvHandle env, InterruptPoll& poll) {
  Expression objective_copy = OV_TRY(m.objective.clone(poll));
  objective_copy.environment = env;
  ConstraintCollection copies;
  copies.data.reserve(m.constraints.size());
  for (const auto& [key, c] : m.constraints.data) {
    Expression lhs = OV_TRY(c.lhs.clone(poll));
    lhs.environment = env;
    copies.data.insert({key, Constraint{std::move(lhs), c.rhs, c.comparator, c.name, c.auto_name}});
  }
  return Model{m.name, std::move(objective_copy), std::move(copies), std::move(env), m.sense};
}

}  // namespace

Result<Model> Model::clone(InterruptPoll& poll) const {
  return copy_onto(*this, environment, poll);
}

Model Model::deep_clone() const {
  InterruptPoll never = InterruptPoll::never();
  return copy_onto(*this, Environment::deep_copy(environment), never).value();
}

Result<Model> Model::deep_clone(InterruptPoll& poll) const {
  return copy_onto(*this, OV_TRY(Environment::deep_copy(environment, poll)), poll);
}

Result<std::vector<VarRef>> Model::variables() const {
  std::vector<VarRef> out;
  OV_TRY(walk_variables(*this, [&](uint32_t idx, const Variable& var, const Environment&) {
    if (var.vtype != Vtype::InvertedBinary) out.emplace_back(environment, idx);
  }));
  return out;
}

Result<size_t> Model::num_variables() const {
  size_t count = 0;
  OV_TRY(walk_variables(*this, [&](uint32_t, const Variable& var, const Environment&) {
    if (var.vtype != Vtype::InvertedBinary) ++count;
  }));
  return count;
}

Result<std::vector<Vtype>> Model::vtypes() const {
  std::vector<Vtype> out;
  VtypeSet seen;
  OV_TRY(walk_variables(*this, [&](uint32_t, const Variable& var, const Environment&) {
    if (var.vtype == Vtype::InvertedBinary || seen.contains(var.vtype)) return;
    seen.insert(var.vtype);
    out.push_back(var.vtype);
  }));
  return out;
}

Result<ModelSpecs> Model::specs(InvertedTypes inverted) const {
  VtypeSet vtype_set;
  size_t count = 0;
  InterruptPoll poll;
  {
    const auto env = environment.read();
    OV_TRY(
        walk_variables(*this, *env, poll, [&](uint32_t, const Variable& var, const Environment&) {
          if (var.vtype == Vtype::InvertedBinary) {
            if (inverted == InvertedTypes::Counted) vtype_set.insert(var.vtype);
            return;
          }
          vtype_set.insert(var.vtype);
          ++count;
        }));
  }
  CtypeSet ctype_set;
  uint64_t max_constraint_degree = 0;
  for (const auto& [key, c] : constraints.data) {
    OV_TRY(poll.step());
    ctype_set.insert(ctype_of(c.comparator));
    max_constraint_degree = std::max<uint64_t>(max_constraint_degree, OV_TRY(c.lhs.degree()));
  }
  ModelSpecs specs;
  specs.sense = sense;
  specs.vtypes = vtype_set;
  specs.constraints = ctype_set;
  specs.max_degree = OV_TRY(objective.degree());
  specs.max_constraint_degree = max_constraint_degree;
  specs.max_num_variables = count;
  return specs;
}

namespace {

// Whether a term of `e` with a nonzero coefficient holds the variable `idx`, stepping `poll`
// per row and term read.
Result<bool> uses(const Expression& e, uint32_t idx, InterruptPoll& poll) {
  if (e.linear.get(idx) != 0.0) return true;
  if (e.quadratic) {
    // A row holds its entries at indices not below its own.
    for (const TwoVarTerm& row : e.quadratic->adj) {
      OV_TRY(poll.step());
      if (row.idx > idx) continue;
      if (row.idx < idx) {
        if (row.neighborhood.get(idx) != 0.0) return true;
        continue;
      }
      for (const OneVarTerm& t : row.neighborhood) {
        OV_TRY(poll.step());
        if (t.bias != 0.0) return true;
      }
    }
  }
  if (e.higher_order) {
    std::vector<uint32_t> indices;
    for (const auto& [key, c] : e.higher_order->entries) {
      OV_TRY(poll.step());
      if (c == 0.0) continue;
      HigherOrderKey::parse_into(key, indices);
      if (std::find(indices.begin(), indices.end(), idx) != indices.end()) return true;
    }
  }
  return false;
}

// Whether substituting `idx` gives `e` back as it stands, so its side need not be replaced: a
// linear expression with no term of `idx`, no zero coefficient (a substitution drops those) and
// an offset that adding to 0.0 keeps (not -0.0 nor NaN). Steps `poll` per term read.
// `DifferentEnvironments` as the substitution gives it.
Result<bool> substitution_keeps(const Expression& e, const VarRef& target, InterruptPoll& poll) {
  OV_TRY(check_same_environment(e.environment, target.env()));
  if (e.quadratic || e.higher_order || std::isnan(e.offset) ||
      (e.offset == 0.0 && std::signbit(e.offset))) {
    return false;
  }
  for (const OneVarTerm& t : e.linear.biases) {
    OV_TRY(poll.step());
    if (t.idx == target.idx() || t.bias == 0.0) return false;
  }
  return true;
}

}  // namespace

Status Model::substitute(const VarRef& target, const Expression& replacement) {
  // Every new side is built before anything is stored: a failure part-way changes nothing.
  Expression new_objective = OV_TRY(objective.substitute(target, replacement));
  // Only the sides that change: replacing millions of small sides by equal copies would take
  // as long again, and freeing the old ones would be a pause after the last poll.
  std::vector<std::pair<Constraint*, Expression>> changed;
  // Each side's substitution asks the interrupt hook itself; millions of small sides are asked
  // about here.
  InterruptPoll poll;
  for (auto it = constraints.data.begin(); it != constraints.data.end(); ++it) {
    const Expression& side = it->second.lhs;
    OV_TRY(poll.step());
    if (OV_TRY(substitution_keeps(side, target, poll))) continue;
    OV_TRY(poll.step(side.stored_terms()));
    changed.emplace_back(&it.value(), OV_TRY(side.substitute(target, replacement)));
  }
  // A binary target's inverted twin, which is read through it.
  std::optional<uint32_t> twin;
  {
    const auto env = target.env().read();
    const Variable* v = OV_TRY(env->variable(target.idx()));
    if (v->vtype == Vtype::Binary && v->counterpart && env->find(*v->counterpart)) {
      twin = v->counterpart;
    }
  }

  // The variables that leave, decided before anything is stored (the walks over the new sides
  // take as long as the substitution): the target, unless the replacement uses it, and its
  // twin with it unless the new model or the replacement still uses the twin, as it could no
  // longer be read.
  const bool keeps_target = OV_TRY(uses(replacement, target.idx(), poll));
  bool keeps_twin = false;
  if (!keeps_target && twin) {
    keeps_twin = OV_TRY(uses(replacement, *twin, poll)) || OV_TRY(uses(new_objective, *twin, poll));
    size_t k = 0;
    for (auto it = constraints.data.begin(); !keeps_twin && it != constraints.data.end(); ++it) {
      OV_TRY(poll.step());
      const bool changes = k < changed.size() && changed[k].first == &it.value();
      keeps_twin = OV_TRY(uses(changes ? changed[k++].second : it->second.lhs, *twin, poll));
    }
  }
  // The removal goes first, between polls: a stop leaves the environment as it was, and the
  // model is changed only once nothing can fail.
  if (!keeps_target && !keeps_twin) {
    std::vector<uint32_t> leaving{target.idx()};
    if (twin) leaving.insert(leaving.begin(), *twin);
    OV_TRY(environment.write()->remove_variables(leaving, poll));
  }

  objective = std::move(new_objective);
  for (auto& [c, side] : changed) c->lhs = std::move(side);
  return {};
}

}  // namespace ov
