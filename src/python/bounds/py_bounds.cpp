// `PyBounds`: construction, the side getters, the four resolved constructors, equality, text
// and the capsule methods.
#include "python/bounds/py_bounds.hpp"

#include <string>
#include <utility>

#include "io/environment_text.hpp"
#include "python/frame/capsule.hpp"
#include "python/frame/entry.hpp"
#include "python/utilities/extract_objects.hpp"
#include "python/utilities/unbounded.hpp"

namespace ov::py {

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

constexpr const char* kNewParams[] = {"lower", "upper"};
constexpr ParameterDescription kNew{"__new__", "PyBounds", kNewParams, 0, 0};

PyResult<PyRef> bounds_new(PyTypeObject* type, const Arguments& args) {
  LazySide lower = OV_TRY(args.get_or(0, &BoundArg::extract, LazySide()));
  LazySide upper = OV_TRY(args.get_or(1, &BoundArg::extract, LazySide()));
  BoundsHandle content = OV_TRY(PanicHookScope::run(
      [&] { return BoundsHandle::make(PyBoundsContent(LazyBounds{lower, upper})); }));
  return PyBounds::wrap_in(type, std::move(content));
}

LazyBounds read_sides(PyObject* self) { return lazy_sides(*PyBounds::payload(self).read()); }

PyResult<PyRef> side_object(const LazySide& side) {
  if (!side) return none();
  if (side->is_unbounded()) {
    PyTypeObject* unbounded = OV_TRY(PyUnbounded::type_object());
    return PyRef::borrow(reinterpret_cast<PyObject*>(unbounded));
  }
  PyObject* value = PyFloat_FromDouble(side->value());
  if (value == nullptr) return py_fail_fetched();
  return PyRef::steal(value);
}

PyResult<PyRef> get_lower(PyObject* self) {
  auto borrow = OV_TRY(PyBounds::borrow(self));
  LazySide side = OV_TRY(PanicHookScope::run([&] { return read_sides(self).lower; }));
  return side_object(side);
}

PyResult<PyRef> get_upper(PyObject* self) {
  auto borrow = OV_TRY(PyBounds::borrow(self));
  LazySide side = OV_TRY(PanicHookScope::run([&] { return read_sides(self).upper; }));
  return side_object(side);
}

template <double kLower, bool kUpperFinite>
PyResult<PyRef> resolved(PyObject*) {
  BoundsHandle content = OV_TRY(PanicHookScope::run([] {
    Bounds bounds{Bound::finite(kLower), kUpperFinite ? Bound::finite(1.0) : Bound::unbounded()};
    return BoundsHandle::make(PyBoundsContent(bounds));
  }));
  return PyBounds::wrap(std::move(content));
}

// Absent equals absent; `Bound`'s own equality compares finite sides as floats.
bool sides_equal(const LazySide& a, const LazySide& b) noexcept {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

PyResult<PyRef> richcompare(PyObject* self, PyObject* other, int op) {
  if (op == Py_NE) return negated_equality(self, other);
  if (op != Py_EQ) return not_implemented();
  auto other_bounds = PyBounds::extract(other);
  if (!other_bounds) return not_implemented();
  auto borrow = OV_TRY(PyBounds::borrow(self));
  bool equal = OV_TRY(PanicHookScope::run([&] {
    LazyBounds mine = read_sides(self);
    LazyBounds theirs = lazy_sides(*other_bounds->read());
    return sides_equal(mine.lower, theirs.lower) && sides_equal(mine.upper, theirs.upper);
  }));
  return boolean(equal);
}

template <bool kRepr>
PyResult<PyRef> text(PyObject* self) {
  auto borrow = OV_TRY(PyBounds::borrow(self));
  std::string out = OV_TRY(PanicHookScope::run([&] {
    std::string text;
    auto content = PyBounds::payload(self).read();
    if (const auto* resolved = std::get_if<Bounds>(&*content)) {
      fmt_display(text, *resolved);
    } else if (kRepr) {
      fmt_repr(text, std::get<LazyBounds>(*content));
    } else {
      fmt_display(text, std::get<LazyBounds>(*content));
    }
    return text;
  }));
  return make_str(out);
}

const MethodDef kDefs[] = {
    getter_def("lower", &getter_entry<&get_lower>),
    getter_def("upper", &getter_entry<&get_upper>),
    method_noargs("binary", &noargs_entry<&resolved<0.0, true>>, "binary()\n--\n\n",
                  METH_STATIC),
    method_noargs("spin", &noargs_entry<&resolved<-1.0, true>>, "spin()\n--\n\n", METH_STATIC),
    method_noargs("integer", &noargs_entry<&resolved<0.0, false>>, "integer()\n--\n\n",
                  METH_STATIC),
    method_noargs("real", &noargs_entry<&resolved<0.0, false>>, "real()\n--\n\n", METH_STATIC),
};

const PyType_Slot kSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&new_entry<kNew, &bounds_new>)},
    {Py_tp_str, reinterpret_cast<void*>(&object_entry<&text<false>, PyObject*>)},
    {Py_tp_repr, reinterpret_cast<void*>(&object_entry<&text<true>, PyObject*>)},
    {Py_tp_richcompare,
     reinterpret_cast<void*>(&object_entry<&richcompare, PyObject*, PyObject*, int>)},
};

const MethodBlock kBlock{kDefs, kSlots};

}  // namespace

OV_PY_CLASS(PyBounds);
OV_PY_METHOD_BLOCK(ClassId::PyBounds, kBlock);
OV_PY_METHOD_BLOCK(ClassId::PyBounds, (PayloadCapsule<PyBounds, PyBounds::kCapsule>::block()));

}  // namespace ov::py
