// The bodies of `PySolution`'s members that live beside its declaration (py_solution.cpp): the
// constructors (creation.cpp), statistics (statistics.cpp), column edits (editing.cpp), text and
// bytes (text_bytes.cpp), attributes and setters (access.cpp) and filters (filter.cpp).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/solution/sample_key.hpp"
#include "core/solution/solution.hpp"
#include "io/fmt_opts.hpp"
#include "python/environment/py_environment.hpp"
#include "python/frame/bind.hpp"
#include "python/model/py_model.hpp"
#include "python/sol/py_solution.hpp"
#include "python/sol/sample_args.hpp"
#include "python/sol/solution_views.hpp"
#include "python/timer/py_timing.hpp"
#include "python/utilities/byte_args.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/list_args.hpp"
#include "python/utilities/numpy_arrays.hpp"
#include "python/utilities/polled_list.hpp"

namespace ov::py {

/// The `data` of `from_arrays`: a two-dimensional float64 NumPy array, borrowed for the call.
struct SampleArrayArg {
  // The view refers into the caller's array, so neither it nor anything made from it may be kept
  // once `from_arrays` returns.
  ArrayView array;
  static PyResult<SampleArrayArg> extract(PyObject* object);
};
template <>
struct FromPy<SampleArrayArg> : ExtractVia<&SampleArrayArg::extract> {};

/// `print`'s layout and metadata texts; any other text is refused with its ValueError.
struct TableLayoutArg {
  // Set by `parse_table_layout` on the text (text_bytes.cpp); a parse failure becomes the Python
  // error through `from_build`.
  TableLayout value;
  static PyResult<TableLayoutArg> extract(PyObject* object);
};
template <>
struct FromPy<TableLayoutArg> : ExtractVia<&TableLayoutArg::extract> {};
struct ShowMetadataArg {
  ShowMetadata value;
  // Set by `parse_show_metadata` in the same way as the layout argument, with the same error path.
  static PyResult<ShowMetadataArg> extract(PyObject* object);
};
template <>
struct FromPy<ShowMetadataArg> : ExtractVia<&ShowMetadataArg::extract> {};
/// A signed 64-bit integer that must not be negative (ValueError "Expected a non-negative
/// number, received: {}").
struct PrintLimitArg {
  // Stored unsigned only after `extract_non_negative` passes. So -3 is refused with the ValueError
  // rather than wrapping around to a huge limit.
  uint64_t value;
  static PyResult<PrintLimitArg> extract(PyObject* object);
};
template <>
struct FromPy<PrintLimitArg> : ExtractVia<&PrintLimitArg::extract> {};

/// The one-dimensional float64 array of the list setters, or None; the type check only (the
/// contiguity check comes once the solution is borrowed).
struct ResultListArg {
  // Empty for None. A present view has passed only the type check; the setter checks contiguity
  // after it has borrowed the solution.
  std::optional<ArrayView> array;
  static PyResult<ResultListArg> extract(PyObject* object);
};
template <>
struct FromPy<ResultListArg> : ExtractVia<&ResultListArg::extract> {};

namespace solution_members {

using Model = Optional<PyModelPayload>;

// creation.cpp
PyResult<SolutionHandle> solution_new(
    std::vector<SampleDict> samples, Optional<ListOf<uint64_t>> counts,
    Optional<ListOf<double>> raw_energies, Optional<ListOf<double>> obj_values,
    Optional<ListOf<bool>> feasible, Optional<ListOf<DictOf<bool>>> constraints,
    Optional<DictOf<ListOf<bool>>> variables_bounds, Optional<Timing> timing, Optional<Sense> sense,
    Optional<EnvHandle> env, Optional<ListOf<Vtype>> vtypes, Optional<double> tol);
// Returns a plain `Solution`; `ToPy<Solution>` (py_solution.hpp) puts it behind a new handle in a
// new `PySolution`, as it does for the other `Solution`-returning constructors.
PyResult<Solution> from_dict(SampleDict data, Optional<EnvHandle> env, Model model,
                             Optional<Timing> timing, Optional<uint64_t> counts,
                             Optional<Sense> sense, Optional<double> energy, Optional<double> tol);
// Takes one `SampleDict` per sample, in list order. Counts and energies come as lists here, where
// `from_dict` takes single values.
PyResult<Solution> from_dicts(std::vector<SampleDict> data, Optional<EnvHandle> env, Model model,
                              Optional<Timing> timing, Optional<ListOf<uint64_t>> counts,
                              Optional<Sense> sense, Optional<ListOf<double>> energies,
                              Optional<double> tol);
// Column names come as `SampleKey`s, so each may be a str or a variable object, as in the sample
// dicts.
PyResult<Solution> from_arrays(SampleArrayArg data, Optional<ListOf<SampleKey>> variables,
                               Optional<EnvHandle> env, Model model, Optional<Timing> timing,
                               Optional<ListOf<uint64_t>> counts, Optional<Sense> sense,
                               Optional<ListOf<double>> energies, Optional<double> tol);
// The variable order is given as `OwnedName`s, not `SampleKey`s as elsewhere, so only names are
// accepted there. `bit_order` is a plain text argument.
PyResult<Solution> from_counts(DictOf<uint64_t> data, Optional<EnvHandle> env, Model model,
                               Optional<Timing> timing, Optional<Sense> sense,
                               std::string_view bit_order, Optional<ListOf<double>> energies,
                               Optional<ListOf<OwnedName>> var_order, Optional<double> tol);
// Both the sample count and the optional seed are unsigned 64-bit. Unlike the other constructors,
// it takes no timing argument.
PyResult<Solution> from_random(uint64_t n_samples, Optional<uint64_t> seed, Optional<EnvHandle> env,
                               Model model, Optional<Sense> sense, Optional<double> tol);
// Returns a core `Result` rather than a `PyResult`, so it sets no Python error itself. It works on
// handles of existing solutions.
Result<Solution> from_many(ListOf<SolutionHandle> solutions, Model model, Optional<double> tol);

// statistics.cpp
Result<double> expectation_value(const SolutionHandle& self, ValueSource value_toggle);
Result<double> temperature_weighted(const SolutionHandle& self, double beta,
                                    ValueSource value_toggle);
Result<double> cvar(const SolutionHandle& self, double alpha, ValueSource value_toggle);
Result<double> feasibility_ratio(const SolutionHandle& self);
Result<std::string> highest_constraint_violation(const SolutionHandle& self);
// An empty optional passes through when the core reports no best rows. Otherwise it holds views on
// the same handle, one per row.
Result<std::optional<std::vector<ResultRef>>> best(const SolutionHandle& self);

// editing.cpp
Result<Solution> aggregate(const SolutionHandle& self);
// The handle is taken non-const and the edit lands in the shared solution. Every view and iterator
// holding this handle reads it live, so each sees the new column.
PyResult<void> add_var(SolutionHandle& self, SampleKey var, ListOf<double> data,
                       Optional<Vtype> vtype);
// Each entry of `vtypes` is itself optional, so types can be given for some of the new columns and
// not others.
PyResult<void> add_vars(SolutionHandle& self, ListOf<SampleKey> vars, ListOf<ListOf<double>> data,
                        Optional<ListOf<Optional<Vtype>>> vtypes);
// Removal affects every view and iterator on the handle, since they read the solution live and
// check rows against what they read.
Result<void> remove_var(SolutionHandle& self, SampleKey var);
Result<void> remove_vars(SolutionHandle& self, ListOf<SampleKey> vars);

// text_bytes.cpp
Result<std::string> text(const SolutionHandle& self);
Result<std::string> repr(const SolutionHandle& self);
// Every limit has passed `PrintLimitArg`'s non-negative check before the body runs; the body then
// checks the combined options once more.
PyResult<PyRef> print(const SolutionHandle& self, TableLayoutArg layout, PrintLimitArg max_line_len,
                      PrintLimitArg max_col_len, PrintLimitArg max_lines,
                      PrintLimitArg max_var_name_len, ShowMetadataArg show_metadata);
PyResult<PyRef> encode(const SolutionHandle& self, Given<CompressArg> compress,
                       Optional<int32_t> level);
// The type argument is unnamed and never read. The result is a plain `Solution`, wrapped by
// `ToPy<Solution>`.
PyResult<Solution> decode(PyTypeObject*, BytesArg data);

// access.cpp
PyResult<PyRef> get_obj_values(const SolutionHandle& self);
PyResult<PyRef> get_raw_energies(const SolutionHandle& self);
PyResult<PyRef> get_counts(const SolutionHandle& self);
std::optional<Timing> get_runtime(const SolutionHandle& self);
Sense get_sense(const SolutionHandle& self);
ResultCursor get_results(const SolutionHandle& self);
SamplesCursor get_samples(const SolutionHandle& self);
// Names come back as a `PolledList`, converted to Python with the interrupt hook asked as it goes.
Result<PolledList<std::string>> get_variable_names(const SolutionHandle& self);
PyResult<PyRef> get_best_sample_idx(const SolutionHandle& self);
// `values` has passed only the type check. The contiguity check is made inside, once the solution
// is borrowed.
PyResult<void> set_obj_values(ConvertFirst<SolutionHandle&> self, ResultListArg values);
PyResult<void> set_raw_energies(ConvertFirst<SolutionHandle&> self, ResultListArg values);
void set_runtime(ConvertFirst<SolutionHandle&> self, Timing timing);
void set_sense(ConvertFirst<SolutionHandle&> self, Sense sense);

// filter.cpp
PyResult<Solution> filter(Ref<PySolution> self, PyObject* f);
// Returns a new `Solution`, not an edit of `self`; `filter` instead takes the `PySolution` object
// itself together with the raw Python callable.
Result<Solution> filter_feasible(const SolutionHandle& self);

}  // namespace solution_members

}  // namespace ov::py
