// `PyTimer` and `PySubTimer`: a wall-clock timer of a run and one named step inside it.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "core/solution/timer.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"

namespace ov::py {

struct PyTimer : PyClass<PyTimer, ClassId::PyTimer, Timer> {
  static void define(ClassBuilder<PyTimer>& c);
};

// Made only by `PyTimer.record`; empty once stopped.
struct PySubTimer : PyClass<PySubTimer, ClassId::PySubTimer, SubTimer> {
  static void define(ClassBuilder<PySubTimer>& c);
};

template <>
struct ToPy<Timer> : WrapAs<PyTimer> {};
template <>
struct ToPy<SubTimer> : WrapAs<PySubTimer> {};

}  // namespace ov::py
