// Model creation, deep copy, variable walks, specification and substitution.
#include "core/model/model.hpp"

#include <algorithm>
#include <initializer_list>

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

// Whether any of the expressions uses `idx`.
Result<bool> any_uses(std::initializer_list<const Expression*> some,
                      const std::vector<Expression>& more, uint32_t idx, InterruptPoll& poll) {
  for (const Expression* e : some) {
    if (OV_TRY(uses(*e, idx, poll))) return true;
  }
  for (const Expression& e : more) {
    if (OV_TRY(uses(e, idx, poll))) return true;
  }
  return false;
}

}  // namespace

Status Model::substitute(const VarRef& target, const Expression& replacement) {
  // Every new side is built before any is stored: a failure part-way changes nothing.
  Expression new_objective = OV_TRY(objective.substitute(target, replacement));
  std::vector<Expression> new_sides;
  new_sides.reserve(constraints.size());
  // Each side's substitution asks the interrupt hook itself; millions of small sides are asked
  // about here.
  InterruptPoll poll;
  for (const auto& [key, c] : constraints.data) {
    OV_TRY(poll.step(1 + c.lhs.stored_terms()));
    new_sides.push_back(OV_TRY(c.lhs.substitute(target, replacement)));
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
  const bool keeps_twin = !keeps_target && twin &&
                          OV_TRY(any_uses({&replacement, &new_objective}, new_sides, *twin, poll));

  objective = std::move(new_objective);
  size_t i = 0;
  for (auto it = constraints.data.begin(); it != constraints.data.end(); ++it, ++i) {
    it.value().lhs = std::move(new_sides[i]);
  }

  if (keeps_target || keeps_twin) return {};
  if (!twin) {
    environment.write()->remove_variable(target.idx());
    return {};
  }
  const uint32_t both[] = {*twin, target.idx()};
  environment.write()->remove_variables(both);
  return {};
}

}  // namespace ov
