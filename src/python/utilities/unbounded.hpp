// `PyUnbounded`: the marker class of an unbounded bound; its instances carry no data.
#pragma once

#include "python/frame/py_class.hpp"

namespace ov::py {

struct UnboundedMarker {};

struct PyUnbounded : PyClass<PyUnbounded, ClassId::PyUnbounded, UnboundedMarker> {
  static constexpr std::string_view kCapsule = "builtins.capsule.unbounded";
};

}  // namespace ov::py
