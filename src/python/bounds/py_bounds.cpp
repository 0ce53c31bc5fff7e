// `PyBounds`: construction, the side getters, the four resolved constructors, equality, text
// and the capsule methods.
#include "python/bounds/py_bounds.hpp"

#include <string>
#include <utility>

#include "io/environment_text.hpp"
#include "python/frame/capsule.hpp"
#include "python/frame/class_builder.hpp"
#include "python/frame/results.hpp"
#include "python/utilities/extract_objects.hpp"

namespace ov::py {

// Both stored forms become `LazyBounds`: the sides of a resolved `Bounds` turn into present lazy
// sides. This lets the getters and the equality check treat the two forms alike.
LazyBounds lazy_sides(const PyBoundsContent& content) noexcept {
  if (const auto* resolved = std::get_if<Bounds>(&content)) {
    return LazyBounds{resolved->lower, resolved->upper};
  }
  return std::get<LazyBounds>(content);
}

PyResult<BoundsHandle> PyBounds::extract(PyObject* object) {
  return extract_held<PyBounds>(object, "_b", "Expected (Py)Bounds");
}

namespace {

// The constructor always stores the lazy form, with each side kept present or absent just as it
// was given.
BoundsHandle bounds_new(Optional<Bound> lower, Optional<Bound> upper) {
  return BoundsHandle::make(PyBoundsContent(LazyBounds{lower, upper}));
}

// Each getter holds the read guard only while it copies one side.
LazySide lower(const BoundsHandle& bounds) { return lazy_sides(*bounds.read()).lower; }
LazySide upper(const BoundsHandle& bounds) { return lazy_sides(*bounds.read()).upper; }

// Whole-number bounds: a template argument of floating type is beyond some compilers still.
template <int kLower, bool kUpperFinite>
BoundsHandle resolved() {
  // The lower side is `kLower` and the upper side is 1.0 or unbounded. That gives `binary` [0, 1],
  // `spin` [-1, 1], and [0, unbounded) for both `integer` and `real`, which share one
  // instantiation.
  Bounds bounds{Bound::finite(kLower), kUpperFinite ? Bound::finite(1.0) : Bound::unbounded()};
  return BoundsHandle::make(PyBoundsContent(bounds));
}

// Absent equals absent; `Bound`'s own equality compares finite sides as floats.
bool sides_equal(const LazySide& a, const LazySide& b) noexcept {
  // When either side is absent, the two are equal only if both are absent.
  if (!a || !b) return !a && !b;
  return *a == *b;
}

PyResult<PyRef> richcompare(Ref<PyBounds> self, PyObject* other, int op) {
  // `!=` is derived from equality. Orderings return NotImplemented, so Python tries the other
  // operand or raises.
  if (op == Py_NE) return negated_equality(self.object, other);
  if (op != Py_EQ) return not_implemented();
  auto other_bounds = PyBounds::extract(other);
  // A stop from the extraction is passed on. Any other failure means `other` is not bounds, and
  // the result is NotImplemented rather than an error.
  OV_TRY(propagate_stop(other_bounds));
  if (!other_bounds) return not_implemented();
  // Both operands are compared in lazy form, so resolved bounds equal lazy bounds whose two sides
  // are present and equal.
  LazyBounds mine = lazy_sides(*self.payload.read());
  LazyBounds theirs = lazy_sides(*other_bounds->read());
  return boolean(sides_equal(mine.lower, theirs.lower) && sides_equal(mine.upper, theirs.upper));
}

template <bool kRepr>
std::string text(const BoundsHandle& bounds) {
  std::string text;
  auto content = bounds.read();
  // Resolved bounds print the same text for `str` and `repr`; only lazy bounds have a separate
  // `repr` text.
  if (const auto* resolved = std::get_if<Bounds>(&*content)) {
    fmt_display(text, *resolved);
  } else if (kRepr) {
    fmt_repr(text, std::get<LazyBounds>(*content));
  } else {
    fmt_display(text, std::get<LazyBounds>(*content));
  }
  return text;
}

}  // namespace

void PyBounds::define(ClassBuilder<PyBounds>& c) {
  c.doc("Python-visible bounds wrapper used across the binding layer.");
  c.constructor<"(lower=..., upper=...)", &bounds_new>();
  c.getter<"lower", &lower>();
  c.getter<"upper", &upper>();
  // `integer()` and `real()` use the same function, so they return equal bounds.
  c.static_method<"binary()", &resolved<0, true>>();
  c.static_method<"spin()", &resolved<-1, true>>();
  c.static_method<"integer()", &resolved<0, false>>();
  c.static_method<"real()", &resolved<0, false>>();
  // The `bool` template argument selects the text: `false` for `str` and `true` for `repr`.
  c.slot<Py_tp_str, &text<false>>();
  c.slot<Py_tp_repr, &text<true>>();
  c.slot<Py_tp_richcompare, &richcompare>();
  add_payload_capsule<PyBounds, PyBounds::kCapsule>(c);
}

}  // namespace ov::py
