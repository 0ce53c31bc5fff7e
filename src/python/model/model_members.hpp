// The bodies of `PyModel` that live beside its declaration (py_model.cpp): building
// (model_build.cpp), the byte form and hash (model_bytes.cpp) and the model as a whole
// (model_whole.cpp); with the argument forms they take. The attributes and queries are inline in
// model_attributes.hpp.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/environment/bound.hpp"
#include "core/model/model_specs.hpp"
#include "python/constraint/constraint_batch.hpp"
#include "python/constraint/constraint_collection.hpp"
#include "python/constraint/py_constraint.hpp"
#include "python/environment/py_environment.hpp"
#include "python/expression/expr_content.hpp"
#include "python/frame/bind.hpp"
#include "python/model/model_specs.hpp"
#include "python/model/py_model.hpp"
#include "python/utilities/byte_args.hpp"
#include "python/utilities/enums.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

/// One side of a variable's bounds (`lower`, `upper`): a number, None or `Unbounded`.
struct BoundSideArg {
  LazySide side;
  static PyResult<BoundSideArg> extract(PyObject* object);
};
template <>
struct FromPy<BoundSideArg> : ExtractVia<&BoundSideArg::extract> {};

/// The shape of a variable array: a sequence of axis lengths, or one length; otherwise the
/// TypeError "failed to extract enum Shape ('Tuple | Single')".
struct ShapeArg {
  std::vector<uint64_t> axes;
  static PyResult<ShapeArg> extract(PyObject* object);
};
template <>
struct FromPy<ShapeArg> : ExtractVia<&ShapeArg::extract> {};

/// An expression object itself (class or subclass, read under its shared borrow): its content.
struct ExpressionObjectArg {
  PyExprContent content;
  static PyResult<ExpressionObjectArg> extract(PyObject* object);
};
template <>
struct FromPy<ExpressionObjectArg> : ExtractVia<&ExpressionObjectArg::extract> {};

/// What `substitute` puts in place of a variable: an expression (or `_expr` holder), else a
/// variable (or `_v` holder); otherwise the TypeError "failed to extract enum Replacement
/// ('Expr | Var')".
struct ReplacementArg {
  std::variant<PyExprContent, VarRef> value;
  static PyResult<ReplacementArg> extract(PyObject* object);
};
template <>
struct FromPy<ReplacementArg> : ExtractVia<&ReplacementArg::extract> {};

namespace model_members {

using Payload = PyModelPayload;

/// The objective an operand stands for: a copy of an expression (under its holder's read lock,
/// so a view of this model's own objective works), 1.0 times a variable (`VariableNotExisting`
/// when it is gone), or a constant on the model's environment. Takes no lock of `model` but the
/// read lock for a constant.
Result<Expression> prepare_objective(const ModelHandle& model, const OpsOther& operand);

// The attributes and queries: model_attributes.hpp.

// --- building (model_build.cpp) ---
Result<VarRef> add_variable(Payload& self, std::string_view name, Optional<Vtype> vtype,
                            Given<BoundSideArg> lower, Given<BoundSideArg> upper);
Result<VarRef> add_variable_with_fallback(Payload& self, std::string_view name,
                                          Optional<Vtype> vtype, Given<BoundSideArg> lower,
                                          Given<BoundSideArg> upper);
PyResult<PyRef> add_variables(Payload& self, std::string_view name, ShapeArg shape,
                              Optional<Vtype> vtype, Given<BoundSideArg> lower,
                              Given<BoundSideArg> upper, Given<bool> with_fallback,
                              Optional<std::string_view> delimiter);
Status add_constraint(Payload& self, ConstraintHandle constraint, Optional<std::string_view> name);
PyResult<PyRef> add_constraints(Payload& self, ConstraintsIn constraints, Optional<NameIn> names);
Status set_objective(Payload& self, OperandArg expression, Optional<Sense> sense);
Status add_objective(Payload& self, ExpressionObjectArg expression);

// --- byte form and hash (model_bytes.cpp) ---
PyResult<PyRef> encode(const Payload& self, Given<CompressArg> compress, Optional<int32_t> level);
PyResult<Payload> decode(PyTypeObject* cls, BytesArg data);
Result<Py_hash_t> model_hash(const Payload& self);

// --- the model as a whole (model_whole.cpp) ---
Status substitute(Payload& self, VarRef target, ReplacementArg replacement);
Result<bool> equal_contents(const Payload& self, Payload other);
Result<Payload> deep_clone(const Payload& self);

}  // namespace model_members

}  // namespace ov::py
