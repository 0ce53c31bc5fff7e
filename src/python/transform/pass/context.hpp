// `PyPassContext`: the Python handle of a pass context, the analysis results of a run by id.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <memory>

#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"
#include "python/transform/py_object_holder.hpp"
#include "transpiler/pass_context.hpp"

namespace ov::py {

// No lock: Python code only reads a context, and a run writes only its own context, which no
// Python object refers to while the run lasts (Python code called during a run gets a copy).
using ContextHandle = std::shared_ptr<const PassContext>;

struct PyPassContext : PyClass<PyPassContext, ClassId::PyPassContext, ContextHandle> {
  static constexpr char kCapsule[] = "builtins.capsule.PyPassContext";

  /// A new handle holding a copy of `context` (keys copied, results shared).
  static ContextHandle copy_of(const PassContext& context) {
    return std::make_shared<const PassContext>(context.snapshot());
  }

  static void define(ClassBuilder<PyPassContext>& c);
};

template <>
struct ToPy<ContextHandle> : WrapAs<PyPassContext> {};

// A Python-defined pass's result as the context holds it.
using PyResultHolder = PyObjectHolder;

/// Stores a Python object's holder under `id`, replacing an older result; needs no attachment.
inline void insert_py_result(PassContext& context, std::string id,
                             std::shared_ptr<const PyResultHolder> object) {
  context.insert<PyResultHolder>(std::move(id), std::move(object));
}

}  // namespace ov::py
