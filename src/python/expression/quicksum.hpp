// The module function `quicksum`.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace ov::py {

/// The definition of `quicksum` that module initialisation adds (static; METH_FASTCALL,
/// METH_KEYWORDS and METH_STATIC, docstring "quicksum(iterable, start=None)\n--\n\n").
PyMethodDef* quicksum_definition();

}  // namespace ov::py
