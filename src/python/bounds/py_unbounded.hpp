// `PyUnbounded`: the marker class of an unbounded bound; its instances carry no data.
#pragma once

#include <string_view>

#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"

namespace ov::py {

struct UnboundedMarker {};

struct PyUnbounded : PyClass<PyUnbounded, ClassId::PyUnbounded, UnboundedMarker> {
  static constexpr std::string_view kCapsule = "builtins.capsule.unbounded";

  static void define(ClassBuilder<PyUnbounded>& c);
};

template <>
struct ToPy<UnboundedMarker> : WrapAs<PyUnbounded> {};

}  // namespace ov::py
