// Parameter descriptions and the fastcall argument parser, with the interpreter's messages.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "python/error/py_error.hpp"

namespace ov::py {

struct KeywordOnlyParameter {
  const char* name;
  bool required;
};

// Static description of one Python-visible function's parameters.
struct ParameterDescription {
  std::string_view function_name;
  std::string_view class_name;  // empty for a module function
  std::span<const char* const> positional = {};
  size_t positional_only = 0;
  size_t required_positional = 0;
  std::span<const KeywordOnlyParameter> keyword_only = {};

  constexpr size_t size() const noexcept { return positional.size() + keyword_only.size(); }
  constexpr const char* name(size_t i) const noexcept {
    return i < positional.size() ? positional[i] : keyword_only[i - positional.size()].name;
  }
  /// "Class.function()" or "function()".
  std::string full_name() const;
};

/// Fills `out` (`desc.size()` slots, borrowed references, null where not given) from a
/// vectorcall argument list. Positional arguments first, then each keyword by exact name,
/// then missing required parameters. On failure returns the TypeError; nothing is converted.
/// Allocation-free on success.
PyResult<void> parse_arguments(const ParameterDescription& desc, PyObject* const* args,
                               Py_ssize_t nargs, PyObject* kwnames, PyObject** out) noexcept;

/// As `parse_arguments`, for a call made with a tuple and a dict (`tp_new`).
PyResult<void> parse_tuple_arguments(const ParameterDescription& desc, PyObject* args,
                                     PyObject* kwargs, PyObject** out);

}  // namespace ov::py
