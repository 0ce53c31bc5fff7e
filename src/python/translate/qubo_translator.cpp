// `PyQuboTranslator` and `PyQubo`: a model as a dense QUBO matrix and a matrix as a model.
#include <optional>
#include <string>
#include <utility>

#include "python/frame/class_builder.hpp"
#include "python/model/py_model.hpp"
#include "python/translate/array_args.hpp"
#include "python/translate/model_arg.hpp"
#include "python/translate/py_translators.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/polled_list.hpp"
#include "translate/model/qubo/translate.hpp"

namespace ov::py {

namespace {

// Read where it is: a copy of a large model would take longer than the refusal or the matrix.
Result<DenseQubo> from_ov(ModelInPlace model) { return model_to_qubo(*model.model.read()); }

// Builds `QuboImport` from whichever optional arguments were given, sizes the matrix by its side,
// and passes a flat typed view of its n·n entries to `qubo_to_model`.
PyResult<PyModelPayload> to_ov(QuboMatrixArg qubo, Optional<double> offset,
                               Optional<NameList> variable_names, Optional<std::string_view> name,
                               Optional<Vtype> vtype) {
  // The entries are read as one flat run of elements, which only contiguous storage provides.
  if (!qubo.array.is_contiguous()) return py_fail(not_contiguous_error());
  QuboImport options;
  options.offset = offset;
  // The names are copied into the options; when they are left out, the options keep their
  // defaults.
  if (variable_names) options.names = variable_names->names;
  if (name) options.name.emplace(*name);
  options.vtype = vtype;
  // `QuboMatrixArg::extract` has already refused non-square shapes, so the first dimension is the
  // side: a (3, 3) array gives n = 3 and 9 entries.
  const size_t n = static_cast<size_t>(qubo.array.dim(0));
  // `integer` selects the int64 view; otherwise the float64 view is used, matching the dtype
  // accepted during extraction.
  const QuboEntries entries = qubo.integer ? QuboEntries(qubo.array.elements<int64_t>())
                                           : QuboEntries(qubo.array.elements<double>());
  Model model = OV_TRY(as_py_result(qubo_to_model(entries, n, options)));
  return PyModel::from_model(std::move(model));
}

// Allocates a size × size float64 array and has `DenseQubo::fill` write into it, passing the poll
// so that a long fill can check for interrupts.
PyResult<PyRef> get_matrix(const DenseQubo& self) {
  InterruptPoll poll;
  return new_float64_matrix(self.size(), self.size(),
                            [&](std::span<double> matrix) { return self.fill(matrix, poll); });
}
PolledList<std::string> get_variable_names(const DenseQubo& self) { return {self.variable_names}; }
std::string get_name(const DenseQubo& self) { return self.name; }
double get_offset(const DenseQubo& self) { return self.offset; }
Vtype get_vtype(const DenseQubo& self) { return self.vtype; }

}  // namespace

// Both methods are static and the class holds no state.
void PyQuboTranslator::define(ClassBuilder<PyQuboTranslator>& c) {
  c.static_method<"to_ov(qubo, offset, variable_names, name, vtype)", &to_ov>(
      "Translate a dense QUBO matrix into a Orvela model.");
  c.static_method<"from_ov(model)", &from_ov>(
      "Extract a dense QUBO representation from a compatible Orvela model.");
}

// These getters only read the stored `DenseQubo`, and `matrix` builds a new array on each access.
void PyQubo::define(ClassBuilder<PyQubo>& c) {
  c.getter<"matrix", &get_matrix>("Return the QUBO matrix as a dense NumPy array.");
  c.getter<"variable_names", &get_variable_names>("Return the variable names in matrix order.");
  c.getter<"name", &get_name>("Return the QUBO name.");
  c.getter<"offset", &get_offset>("Return the constant offset term.");
  c.getter<"vtype", &get_vtype>("Return the shared variable type for the QUBO.");
}

}  // namespace ov::py
