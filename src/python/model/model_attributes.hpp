// `PyModel` attributes (live views, values, assignable parts) and read-only queries.
#include <utility>

#include "core/model/model_edits.hpp"
#include "core/model/specs_satisfies.hpp"
#include "hashing/content_hash.hpp"
#include "python/expression/py_expression.hpp"
#include "python/model/model_members.hpp"

namespace ov::py::model_members {

MetadataHandle get_metadata(const Payload& self) { return self.metadata; }

// The map the object used before is released here, under the object's borrow.
void set_metadata(ConvertFirst<Payload&> self, MetadataHandle metadata) {
  std::swap(self.receiver.metadata, metadata);
}

std::string get_name(const Payload& self) { return self.model.read()->name; }

void set_name(ConvertFirst<Payload&> self, std::string_view name) {
  std::string text(name);
  self.receiver.model.write()->name = std::move(text);
}

Sense get_sense(const Payload& self) { return self.model.read()->sense; }

void set_sense_attribute(ConvertFirst<Payload&> self, Sense sense) {
  self.receiver.model.write()->sense = sense;
}

void set_sense(Payload& self, Sense sense) { self.model.write()->sense = sense; }

Result<size_t> num_variables(const Payload& self) { return self.model.read()->num_variables(); }

size_t num_constraints(const Payload& self) { return self.model.read()->constraints.size(); }

PyResult<PyRef> get_objective(const Payload& self) {
  return PyExpression::wrap(PyExprContent(self.model));
}

Status set_objective_attribute(ConvertFirst<Payload&> self, OperandArg objective) {
  const ModelHandle& model = self.receiver.model;
  Expression prepared = OV_TRY(prepare_objective(model, objective.operand));
  return replace_objective(model, std::move(prepared), std::nullopt);
}

PyConstraintCollectionContent get_constraints(const Payload& self) {
  return PyConstraintCollectionContent(self.model);
}

// The source is copied under its own lock before this model is locked, so assigning a view of
// this model to it works; every constraint must be of the model's environment.
Status set_constraints(ConvertFirst<Payload&> self, PyConstraintCollectionContent collection) {
  return replace_constraints(self.receiver.model, collection.copy());
}

EnvHandle get_environment(const Payload& self) { return self.model.read()->environment; }

Result<std::vector<VarRef>> variables(const Payload& self) {
  return self.model.read()->variables();
}

Result<std::vector<Vtype>> vtypes(const Payload& self) { return self.model.read()->vtypes(); }

Result<VarRef> get_variable(const Payload& self, std::string_view name) {
  auto model = self.model.read();
  return Environment::get(model->environment, name);
}

uint64_t hash(const Payload& self) { return content_hash(*self.model.read()); }

Result<ModelSpecs> get_specs(const Payload& self) { return self.model.read()->specs(); }

Result<bool> satisfies(const Payload& self, ModelSpecs specs) {
  ModelSpecs own = OV_TRY(self.model.read()->specs());
  return ov::satisfies(own, specs);
}

}  // namespace ov::py::model_members
