// Registration points through which later parts of the module plug into module initialisation
// at library load: the `quicksum` entry and the registration of backward mappings.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace ov::py {

/// Sets the fastcall entry of the module function `quicksum` (static constructor).
void set_quicksum_entry(PyCFunctionFastWithKeywords entry) noexcept;

/// Sets the function that module initialisation runs after adding the classes and before the
/// exception types (the built-in backward mappings); static constructor.
void set_backward_registration(void (*register_backward_passes)()) noexcept;

// Runs a setter above at load time, e.g.
// `static const ModuleHook kHook{[] { set_quicksum_entry(&quicksum_entry); }};`
struct ModuleHook {
  explicit ModuleHook(void (*install)()) noexcept { install(); }
};

}  // namespace ov::py
