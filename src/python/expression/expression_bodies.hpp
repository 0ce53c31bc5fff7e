// The bodies of `PyExpression`'s methods and slots kept in the other files of this folder, with
// the argument and result forms they use; declared for the class's one declaration in
// py_expression.cpp.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "core/expression/iterators.hpp"
#include "python/constraint/constraint_collection_decode_env.hpp"
#include "python/expression/operand.hpp"
#include "python/expression/py_expression.hpp"
#include "python/expression/term_classes.hpp"
#include "python/frame/bind.hpp"
#include "python/sol/sample_ref.hpp"
#include "python/utilities/byte_args.hpp"
#include "python/utilities/polled_list.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

// ---- argument forms ----

/// The `sample` argument of `evaluate_sample`: one sample of a solution (the view form), or the
/// entries of a dict keyed by variable name or variable, in dict order.
struct SampleArg {
  using Key = std::variant<std::string, VarRef>;
  using Entries = std::vector<std::pair<Key, double>>;
  std::variant<SampleRef, Entries> value;

  /// The view form first, then the dict form; TypeError "failed to extract enum SampleIn
  /// ('Sample | Dict')" with both failures.
  static PyResult<SampleArg> extract(PyObject* object);
};
template <>
struct FromPy<SampleArg> : ExtractVia<&SampleArg::extract> {};

/// The `replacement` argument of `substitute`: an expression object as itself, else a variable,
/// else an expression; otherwise the TypeError "failed to extract enum Replacement ('Var |
/// Expr')" with both failures.
struct SubstitutionArg {
  std::variant<VarRef, PyExprContent> value;

  static PyResult<SubstitutionArg> extract(PyObject* object);
};
template <>
struct FromPy<SubstitutionArg> : ExtractVia<&SubstitutionArg::extract> {};

// ---- result forms ----

/// `(u, v, coefficient)`.
template <>
struct ToPy<QuadraticTermIter::Item> {
  static PyResult<PyRef> convert(QuadraticTermIter::Item item) {
    return ToPy<std::tuple<VarRef, VarRef, double>>::convert(
        {std::move(item.first), std::move(item.second), item.coefficient});
  }
};
/// `([variables], coefficient)`.
template <>
struct ToPy<ExprTerm> {
  static PyResult<PyRef> convert(ExprTerm term) {
    return ToPy<std::pair<std::vector<VarRef>, double>>::convert(
        {std::move(term.variables), term.coefficient});
  }
};

namespace expression_body {

// queries.cpp: comparisons, filtering and rewrites; none changes the source.
Result<bool> is_equal(const PyExprContent& source, PyExprContent other);
Result<bool> equal_contents(const PyExprContent& source, PyExprContent other);
PyResult<Expression> filter(const PyExprContent& source, PyObject* cond);
Result<PolledList<VarRef>> neighborhood(const PyExprContent& source, VarRef var);
Result<Expression> derivative(const PyExprContent& source, VarRef var);
Result<Expression> substitute(const PyExprContent& source, VarRef target,
                              SubstitutionArg replacement);
Result<std::pair<Expression, Expression>> separate(const PyExprContent& source,
                                                   VariableIndices variables);

// evaluate.cpp.
Result<double> evaluate_sample(const PyExprContent& source, SampleArg sample);

// encode.cpp: the byte form.
PyResult<PyRef> encode(const PyExprContent& source, Given<CompressArg> compress,
                       Optional<int32_t> level);
PyResult<Expression> decode(PyTypeObject*, BytesArg data, DecodeEnvData env);

}  // namespace expression_body

}  // namespace ov::py
