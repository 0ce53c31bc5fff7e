// `PySolution`'s texts (str, repr, `print`) and byte form (`encode`/`serialize`,
// `decode`/`deserialize`); texts and bytes are made under the read lock, Python objects after it.
#include <utility>

#include "io/print_options.hpp"
#include "io/solution_repr.hpp"
#include "io/solution_table.hpp"
#include "python/environment/byte_form.hpp"
#include "python/frame/long_str.hpp"
#include "python/sol/build_fault.hpp"
#include "python/sol/solution_members.hpp"
#include "serializer/solution_message.hpp"

namespace ov::py {

PyResult<TableLayoutArg> TableLayoutArg::extract(PyObject* object) {
  // The view borrows the Python str's text and is used straight away by the parser.
  const std::string_view text = OV_TRY(extract_str(object));
  return TableLayoutArg{OV_TRY(from_build(parse_table_layout(text)))};
}

PyResult<ShowMetadataArg> ShowMetadataArg::extract(PyObject* object) {
  const std::string_view text = OV_TRY(extract_str(object));
  return ShowMetadataArg{OV_TRY(from_build(parse_show_metadata(text)))};
}

PyResult<PrintLimitArg> PrintLimitArg::extract(PyObject* object) {
  const int64_t value = OV_TRY(extract_int64(object));
  // Read as a signed 64-bit integer first, so -1 converts and is then refused with the
  // non-negative ValueError.
  return PrintLimitArg{OV_TRY(extract_non_negative(value))};
}

namespace solution_members {

Result<std::string> text(const SolutionHandle& self) {
  std::string out;
  // The read guard lives through the whole formatting call.
  OV_TRY(fmt_text(out, *self.read(), PyFmtOpts::display()));
  return out;
}

Result<std::string> repr(const SolutionHandle& self) {
  std::string out;
  OV_TRY(fmt_repr(out, *self.read(), PyFmtOpts::display()));
  return out;
}

// A table of millions of cells runs to hundreds of megabytes: its str is made a piece at a time.
PyResult<PyRef> print(const SolutionHandle& self, TableLayoutArg layout, PrintLimitArg max_line_len,
                      PrintLimitArg max_col_len, PrintLimitArg max_lines,
                      PrintLimitArg max_var_name_len, ShowMetadataArg show_metadata) {
  const PrintOptions options{layout.value,    max_line_len.value,     max_col_len.value,
                             max_lines.value, max_var_name_len.value, show_metadata.value};
  // The limits are checked before the lock is taken, so bad options fail without reading the
  // solution.
  OV_TRY(from_build(check_print_limits(options)));
  std::string out;
  OV_TRY(as_py_result(fmt_text(out, *self.read(), PyFmtOpts::py_sol(options))));
  // The large output is handed to `make_long_str`, which builds the str a piece at a time.
  return make_long_str(out);
}

PyResult<PyRef> encode(const SolutionHandle& self, Given<CompressArg> compress,
                       Optional<int32_t> level) {
  const Bytes blob =
      OV_TRY(as_py_result(encode_solution(*self.read(), compress_of(compress), level)));
  return make_bytes(blob);
}

PyResult<Solution> decode(PyTypeObject*, BytesArg data) {
  // No lock is involved: the decoded value is a new solution. A read failure becomes a Python
  // error through `read_error_to_py`.
  auto decoded = decode_solution(byte_view(data.data));
  if (!decoded) return py_fail(read_error_to_py(decoded.error()));
  return std::move(*decoded);
}

}  // namespace solution_members

}  // namespace ov::py
