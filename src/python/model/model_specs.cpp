// `PyModelSpecs`: construction from optional fields, read-only attributes, `satisfies`, text and
// capsules.
#include "python/model/model_specs.hpp"

#include <optional>
#include <string>
#include <vector>

#include "io/specs_text.hpp"
#include "python/frame/capsule.hpp"
#include "python/frame/entry.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/extract_objects.hpp"

namespace ov::py {

PyResult<ModelSpecs> PyModelSpecs::extract(PyObject* object) {
  return extract_held<PyModelSpecs>(object, "_sp", "Expected (Py)ModelSpecs");
}

PyResult<PyRef> wrap_vtype_list(const std::vector<Vtype>& vtypes) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(vtypes.size())));
  if (!list) return py_fail_fetched();
  for (size_t i = 0; i < vtypes.size(); ++i) {
    PyRef item = OV_TRY(PyVtype::variant_object(vtypes[i]));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

namespace {

PyResult<std::optional<Sense>> extract_sense_field(PyObject* object) {
  if (object == Py_None) return std::optional<Sense>();
  return std::optional<Sense>(OV_TRY(PySense::extract(object)));
}

template <class Class, class E>
PyResult<std::optional<EnumSet<E>>> extract_set_field(PyObject* object) {
  if (object == Py_None) return std::optional<EnumSet<E>>();
  auto items = OV_TRY(extract_sequence<E>(object, [](PyObject* item) { return Class::extract(item); }));
  EnumSet<E> set;
  for (E item : items) set.insert(item);
  return std::optional<EnumSet<E>>(set);
}

PyResult<std::optional<uint64_t>> extract_limit(PyObject* object) {
  if (object == Py_None) return std::optional<uint64_t>();
  return std::optional<uint64_t>(OV_TRY(extract_uint64(object)));
}

constexpr const char* kNewNames[] = {"sense",      "vtypes",
                                     "constraints", "max_degree",
                                     "max_constraint_degree", "max_num_variables"};
constexpr ParameterDescription kNew{"__new__", "PyModelSpecs", kNewNames, 0, 6};

PyResult<PyRef> specs_new(PyTypeObject* type, const Arguments& args) {
  ModelSpecs specs;
  specs.sense = OV_TRY(args.get(0, extract_sense_field));
  specs.vtypes = OV_TRY(args.get(1, (&extract_set_field<PyVtype, Vtype>)));
  specs.constraints = OV_TRY(args.get(2, (&extract_set_field<PyCtype, Ctype>)));
  specs.max_degree = OV_TRY(args.get(3, extract_limit));
  specs.max_constraint_degree = OV_TRY(args.get(4, extract_limit));
  specs.max_num_variables = OV_TRY(args.get(5, extract_limit));
  // `Inequality` stands for both one-sided kinds as well.
  if (specs.constraints && specs.constraints->contains(Ctype::Inequality)) {
    specs.constraints->insert(Ctype::LessEqual);
    specs.constraints->insert(Ctype::GreaterEqual);
  }
  return PyModelSpecs::wrap_in(type, specs);
}

PyResult<ModelSpecs> read_specs(PyObject* self) {
  auto borrow = OV_TRY(PyModelSpecs::borrow(self));
  return PyModelSpecs::payload(self);
}

PyResult<PyRef> get_sense(PyObject* self) {
  ModelSpecs specs = OV_TRY(read_specs(self));
  if (!specs.sense) return none();
  return PySense::variant_object(*specs.sense);
}

template <class Class, class E, size_t N>
PyResult<PyRef> set_list(const std::optional<EnumSet<E>>& set) {
  if (!set) return none();
  std::vector<E> items;
  for (size_t i = 0; i < N; ++i) {
    if (set->contains(static_cast<E>(i))) items.push_back(static_cast<E>(i));
  }
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return py_fail_fetched();
  for (size_t i = 0; i < items.size(); ++i) {
    PyRef item = OV_TRY(Class::variant_object(items[i]));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

PyResult<PyRef> get_vtypes(PyObject* self) {
  ModelSpecs specs = OV_TRY(read_specs(self));
  return set_list<PyVtype, Vtype, 5>(specs.vtypes);
}

PyResult<PyRef> get_constraints(PyObject* self) {
  ModelSpecs specs = OV_TRY(read_specs(self));
  return set_list<PyCtype, Ctype, 5>(specs.constraints);
}

PyResult<PyRef> number_or_none(const std::optional<uint64_t>& value) {
  if (!value) return none();
  return PyRef::steal(PyLong_FromUnsignedLongLong(*value));
}

template <std::optional<uint64_t> ModelSpecs::*Field>
PyResult<PyRef> get_number(PyObject* self) {
  ModelSpecs specs = OV_TRY(read_specs(self));
  return number_or_none(specs.*Field);
}

constexpr const char* kOtherName[] = {"other"};
constexpr ParameterDescription kSatisfies{"satisfies", "PyModelSpecs", kOtherName, 0, 1};

PyResult<PyRef> specs_satisfies(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyModelSpecs::borrow(self));
  ModelSpecs limit = OV_TRY(args.get(0, &PyModelSpecs::extract));
  return boolean(satisfies(PyModelSpecs::payload(self), limit));
}

PyResult<PyRef> specs_text(PyObject* self) {
  ModelSpecs specs = OV_TRY(read_specs(self));
  std::string text = OV_TRY(PanicHookScope::run([&] {
    std::string out;
    fmt_display(out, specs);
    return out;
  }));
  return make_str(text);
}

const MethodDef kDefs[] = {
    getter_def("sense", &getter_entry<&get_sense>),
    getter_def("vtypes", &getter_entry<&get_vtypes>),
    getter_def("constraints", &getter_entry<&get_constraints>),
    getter_def("max_degree", &getter_entry<&get_number<&ModelSpecs::max_degree>>),
    getter_def("max_constraint_degree",
               &getter_entry<&get_number<&ModelSpecs::max_constraint_degree>>),
    getter_def("max_num_variables", &getter_entry<&get_number<&ModelSpecs::max_num_variables>>),
    method_fastcall("satisfies", &fastcall_entry<kSatisfies, &specs_satisfies>,
                    "satisfies($self, other)\n--\n\n"),
};
const PyType_Slot kSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&new_entry<kNew, &specs_new>)},
    {Py_tp_str, reinterpret_cast<void*>(&object_entry<&specs_text, PyObject*>)},
    {Py_tp_repr, reinterpret_cast<void*>(&object_entry<&specs_text, PyObject*>)},
};
const MethodBlock kBlock{kDefs, kSlots};

}  // namespace

OV_PY_CLASS(PyModelSpecs);
OV_PY_METHOD_BLOCK(ClassId::PyModelSpecs, kBlock);
OV_PY_METHOD_BLOCK(ClassId::PyModelSpecs,
                   (PayloadCapsule<PyModelSpecs, PyModelSpecs::kCapsule>::block()));

}  // namespace ov::py
