// `PyModel` attributes (live views, values, assignable parts) and read-only queries. Defined
// here, inline, for the one file that declares the class: the entry points absorb these small
// bodies.
#pragma once

#include <utility>

#include "core/model/model_edits.hpp"
#include "core/model/specs_satisfies.hpp"
#include "hashing/content_hash.hpp"
#include "python/expression/py_expression.hpp"
#include "python/model/model_members.hpp"
#include "python/utilities/polled_list.hpp"

namespace ov::py::model_members {

inline MetadataHandle get_metadata(const Payload& self) { return self.metadata; }

// The map the object used before is released here, under the object's borrow.
inline void set_metadata(ConvertFirst<Payload&> self, MetadataHandle metadata) {
  std::swap(self.receiver.metadata, metadata);
}

inline std::string get_name(const Payload& self) { return self.model.read()->name; }

inline void set_name(ConvertFirst<Payload&> self, std::string_view name) {
  std::string text(name);
  self.receiver.model.write()->name = std::move(text);
}

inline Sense get_sense(const Payload& self) { return self.model.read()->sense; }

inline void set_sense_attribute(ConvertFirst<Payload&> self, Sense sense) {
  self.receiver.model.write()->sense = sense;
}

inline void set_sense(Payload& self, Sense sense) { self.model.write()->sense = sense; }

inline Result<size_t> num_variables(const Payload& self) {
  return self.model.read()->num_variables();
}

inline size_t num_constraints(const Payload& self) { return self.model.read()->constraints.size(); }

inline PyResult<PyRef> get_objective(const Payload& self) {
  return PyExpression::wrap(PyExprContent(self.model));
}

inline Status set_objective_attribute(ConvertFirst<Payload&> self, OperandArg objective) {
  const ModelHandle& model = self.receiver.model;
  Expression prepared = OV_TRY(prepare_objective(model, objective.operand));
  return replace_objective(model, std::move(prepared), std::nullopt);
}

inline PyConstraintCollectionContent get_constraints(const Payload& self) {
  return PyConstraintCollectionContent(self.model);
}

// The source is copied under its own lock before this model is locked, so assigning a view of
// this model to it works; every constraint must be of the model's environment.
inline Status set_constraints(ConvertFirst<Payload&> self,
                              PyConstraintCollectionContent collection) {
  return replace_constraints(self.receiver.model, collection.copy());
}

inline EnvHandle get_environment(const Payload& self) { return self.model.read()->environment; }

inline Result<PolledList<VarRef>> variables(const Payload& self) {
  return PolledList<VarRef>{OV_TRY(self.model.read()->variables())};
}

inline Result<std::vector<Vtype>> vtypes(const Payload& self) {
  return self.model.read()->vtypes();
}

inline Result<VarRef> get_variable(const Payload& self, std::string_view name) {
  auto model = self.model.read();
  return Environment::get(model->environment, name);
}

inline Result<uint64_t> hash(const Payload& self) { return content_hash(*self.model.read()); }

inline Result<ModelSpecs> get_specs(const Payload& self) { return self.model.read()->specs(); }

inline Result<bool> satisfies(const Payload& self, ModelSpecs specs) {
  ModelSpecs own = OV_TRY(self.model.read()->specs());
  return ov::satisfies(own, specs);
}

}  // namespace ov::py::model_members
