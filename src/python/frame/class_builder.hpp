// `ClassBuilder<C>`: the one declaration of a Python class. Each line names a Python signature
// and the body behind it; the parameter description, the text signature and the CPython entry
// point all come from that line.
//
//   void PyEnvironment::define(ClassBuilder<PyEnvironment>& c) {
//     c.constructor<"()", &env_new>();
//     c.getter<"num_variables", &num_variables>("Return the number of variables ...");
//     c.method<"get_variable(name)", &get_variable>("Look up a variable by name ...");
//     c.slot<Py_sq_contains, &contains, "__contains__(varname)">();
//   }
//
// Every entry point is flattened: the frame, and the bodies visible in the declaring file, are
// inlined into it, so a call costs no more than hand-written glue.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/frame/bind.hpp"
#include "python/frame/class_registry.hpp"

namespace ov::py {

enum class MethodKind { Instance, Class, Static };

namespace class_builder_detail {

/// A body's value as the raw new reference an entry point returns.
template <class V>
[[gnu::always_inline]] inline PyResult<PyObject*> into_object(PyResult<V>&& value) {
  if (!value) [[unlikely]]
    return py_fail(std::move(value).error());
  if constexpr (std::is_void_v<V>) {
    return Py_NewRef(Py_None);
  } else {
    auto object = ToPy<std::remove_cvref_t<V>>::convert(std::move(*value));
    if (!object) [[unlikely]]
      return py_fail(std::move(object).error());
    return object->release();
  }
}

template <class C, FixedString Text, auto Body, MethodKind K>
struct MethodEntry {
  using S = Signature<Text>;
  static constexpr bool kReceiver = K != MethodKind::Static;
  static_assert(matches_signature<S, Body, kReceiver>(),
                "a parameter with a default needs a body parameter that may be absent");
  static constexpr ParameterDescription kDesc = S::description(C::kName);

  [[gnu::flatten]] static PyObject* fastcall(PyObject* self, PyObject* const* args,
                                             Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return run_entry<PyObject*>(
        [&]() -> PyResult<PyObject*> {
          PyObject* values[S::kCount == 0 ? 1 : S::kCount];
          OV_TRY(parse_arguments(kDesc, args, nargs, kwnames, values));
          return into_object(invoke<C, Body, kReceiver>(self, values, kDesc));
        },
        nullptr);
  }

  [[gnu::flatten]] static PyObject* noargs(PyObject* self, PyObject*) noexcept {
    return run_entry<PyObject*>(
        [&]() -> PyResult<PyObject*> {
          return into_object(invoke<C, Body, kReceiver>(self, nullptr, kDesc));
        },
        nullptr);
  }
};

// A module function: `Text` is its signature, `Body` takes one parameter per declared one.
struct NoClass {
  static constexpr std::string_view kName = "";
};

template <FixedString Text, auto Body>
struct FunctionEntry {
  using S = Signature<Text>;
  static_assert(matches_signature<S, Body, false>(),
                "a parameter with a default needs a body parameter that may be absent");
  static constexpr ParameterDescription kDesc = S::description("");

  static PyObject* fastcall(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) noexcept {
    return run_entry<PyObject*>(
        [&]() -> PyResult<PyObject*> {
          PyObject* values[S::kCount == 0 ? 1 : S::kCount];
          OV_TRY(parse_arguments(kDesc, args, nargs, kwnames, values));
          return into_object(invoke<NoClass, Body, false>(nullptr, values, kDesc));
        },
        nullptr);
  }
};

template <class C, FixedString Text, auto Body>
struct ConstructorEntry {
  using S = Signature<Text>;
  using F = bind_detail::Function<decltype(Body)>;
  // A body may take the class that was called (to allocate a Python subclass itself) or return
  // the payload, which is then placed in an instance of that class.
  static constexpr bool kTakesType = [] {
    if constexpr (std::tuple_size_v<typename F::Params> == 0) {
      return false;
    } else {
      return std::is_same_v<std::tuple_element_t<0, typename F::Params>, PyTypeObject*>;
    }
  }();
  static_assert(matches_signature<S, Body, kTakesType>(),
                "a parameter with a default needs a body parameter that may be absent");
  static constexpr ParameterDescription kDesc = S::description(C::kName);

  [[gnu::flatten]] static PyObject* tp_new(PyTypeObject* type, PyObject* args,
                                           PyObject* kwargs) noexcept {
    return run_entry<PyObject*>(
        [&]() -> PyResult<PyObject*> {
          PyObject* values[S::kCount == 0 ? 1 : S::kCount];
          OV_TRY(parse_tuple_arguments(kDesc, args, kwargs, values));
          auto made = invoke<C, Body, kTakesType>(reinterpret_cast<PyObject*>(type), values, kDesc);
          if (!made) return py_fail(std::move(made).error());
          using V = ValueOf<typename F::Result>;
          if constexpr (std::is_same_v<V, PyRef>) {
            return made->release();
          } else {
            PyRef object = OV_TRY(C::wrap_in(type, std::move(*made)));
            return object.release();
          }
        },
        nullptr);
  }
};

template <class C, auto Body>
struct GetterEntry {
  static_assert(kArity<Body, true> == 0, "a getter takes only the receiver");
  static constexpr ParameterDescription kDesc{"", C::kName};

  [[gnu::flatten]] static PyObject* get(PyObject* self, void*) noexcept {
    return run_entry<PyObject*>(
        [&]() -> PyResult<PyObject*> {
          return into_object(invoke<C, Body, true>(self, nullptr, kDesc));
        },
        nullptr);
  }
};

template <class C, FixedString Name, auto Body, FixedString Param>
struct SetterEntry {
  static_assert(kArity<Body, true> == 1, "a setter takes the receiver and the value");
  static constexpr const char* kNames[] = {Param.text};
  static constexpr ParameterDescription kDesc{Name.view(), C::kName, kNames, 0, 1};

  [[gnu::flatten]] static int set(PyObject* self, PyObject* value, void*) noexcept {
    return run_entry<int>(
        [&]() -> PyResult<int> {
          if (value == nullptr) [[unlikely]] {
            return py_fail_fixed(PyExc::AttributeError, "property has no deleter");
          }
          OV_TRY(invoke<C, Body, true>(self, &value, kDesc));
          return 0;
        },
        -1);
  }
};

// Type slots: one CPython shape each. `Text` names the slot's parameters for argument notes.
template <class C, int Slot, auto Body, FixedString Text>
struct SlotEntry {
  using S = Signature<Text>;
  static constexpr ParameterDescription kDesc = S::description(C::kName);
  using V = ValueOf<typename bind_detail::Function<decltype(Body)>::Result>;

  // `tp_str`, `tp_repr`, `tp_iter`, `nb_negative`, `nb_invert`, `nb_int`.
  [[gnu::flatten]] static PyObject* unary(PyObject* self) noexcept {
    return run_entry<PyObject*>(
        [&]() -> PyResult<PyObject*> {
          return into_object(invoke<C, Body, true>(self, nullptr, kDesc));
        },
        nullptr);
  }
  // `tp_iternext`: a body returning no value ends the iteration.
  [[gnu::flatten]] static PyObject* iternext(PyObject* self) noexcept {
    return run_entry<PyObject*>(
        [&]() -> PyResult<PyObject*> {
          auto next = invoke<C, Body, true>(self, nullptr, kDesc);
          if (!next) return py_fail(std::move(next).error());
          if (!*next) return static_cast<PyObject*>(nullptr);
          PyRef object = OV_TRY(ToPy<typename V::value_type>::convert(std::move(**next)));
          return object.release();
        },
        nullptr);
  }
  // `tp_richcompare`.
  [[gnu::flatten]] static PyObject* richcompare(PyObject* self, PyObject* other, int op) noexcept {
    return run_entry<PyObject*>(
        [&]() -> PyResult<PyObject*> { return into_object(invoke_richcompare(self, other, op)); },
        nullptr);
  }
  static PyResult<V> invoke_richcompare(PyObject* self, PyObject* other, int op) {
    // Bodies take (receiver, PyObject* other, int op); no conversion applies to either.
    using F = bind_detail::Function<decltype(Body)>;
    using R = std::tuple_element_t<0, typename F::Params>;
    constexpr bind_detail::Access access = bind_detail::access_of<C, R>();
    bind_detail::ReceiverBorrow<access> borrow;
    if constexpr (access != bind_detail::Access::None) {
      if (auto refused = borrow.take(C::object(self)->borrow)) [[unlikely]] {
        return py_fail(std::move(*refused));
      }
    }
    return as_py_result(Body(bind_detail::receiver_value<C, R>(self), other, op));
  }
  // `nb_add`, `nb_subtract`, `nb_multiply` and the like: either operand may be the instance,
  // so the body gets both and borrows what it uses.
  [[gnu::flatten]] static PyObject* binary(PyObject* left, PyObject* right) noexcept {
    return run_entry<PyObject*>(
        [&]() -> PyResult<PyObject*> {
          PyObject* values[] = {left, right};
          return into_object(invoke<C, Body, false>(nullptr, values, kDesc));
        },
        nullptr);
  }
  // `nb_power`.
  [[gnu::flatten]] static PyObject* ternary(PyObject* a, PyObject* b, PyObject* c) noexcept {
    return run_entry<PyObject*>(
        [&]() -> PyResult<PyObject*> {
          PyObject* values[] = {a, b, c};
          return into_object(invoke<C, Body, false>(nullptr, values, kDesc));
        },
        nullptr);
  }
  // `nb_inplace_*`, `mp_subscript`: the receiver and one argument.
  [[gnu::flatten]] static PyObject* with_argument(PyObject* self, PyObject* argument) noexcept {
    return run_entry<PyObject*>(
        [&]() -> PyResult<PyObject*> {
          return into_object(invoke<C, Body, true>(self, &argument, kDesc));
        },
        nullptr);
  }
  // `nb_inplace_power`.
  [[gnu::flatten]] static PyObject* with_two_arguments(PyObject* self, PyObject* a,
                                                       PyObject* b) noexcept {
    return run_entry<PyObject*>(
        [&]() -> PyResult<PyObject*> {
          PyObject* values[] = {a, b};
          return into_object(invoke<C, Body, true>(self, values, kDesc));
        },
        nullptr);
  }
  // `sq_contains`.
  [[gnu::flatten]] static int contains(PyObject* self, PyObject* argument) noexcept {
    return run_entry<int>(
        [&]() -> PyResult<int> {
          bool found = OV_TRY(invoke<C, Body, true>(self, &argument, kDesc));
          return found ? 1 : 0;
        },
        -1);
  }
  // `mp_ass_subscript`: the value is null for deletion. A body whose value parameter is not
  // `PyObject*` defines assignment only: deletion is refused before anything else.
  [[gnu::flatten]] static int assign(PyObject* self, PyObject* key, PyObject* value) noexcept {
    return run_entry<int>(
        [&]() -> PyResult<int> {
          using F = bind_detail::Function<decltype(Body)>;
          using Value = std::tuple_element_t<2, typename F::Params>;
          if constexpr (!std::is_same_v<Value, PyObject*>) {
            if (value == nullptr) [[unlikely]] {
              PyErr_SetString(PyExc_NotImplementedError, "can't delete item");
              return py_fail_fetched();
            }
          }
          PyObject* values[] = {key, value};
          OV_TRY(invoke<C, Body, true>(self, values, kDesc));
          return 0;
        },
        -1);
  }
  // `mp_length`.
  [[gnu::flatten]] static Py_ssize_t length(PyObject* self) noexcept {
    return run_entry<Py_ssize_t>(
        [&]() -> PyResult<Py_ssize_t> {
          size_t n = OV_TRY(invoke<C, Body, true>(self, nullptr, kDesc));
          return static_cast<Py_ssize_t>(n);
        },
        -1);
  }
  // `tp_hash`: -1 is the interpreter's failure value, so it becomes -2.
  [[gnu::flatten]] static Py_hash_t hash(PyObject* self) noexcept {
    return run_entry<Py_hash_t>(
        [&]() -> PyResult<Py_hash_t> {
          auto value = static_cast<Py_hash_t>(OV_TRY(invoke<C, Body, true>(self, nullptr, kDesc)));
          return value == -1 ? -2 : value;
        },
        -1);
  }

  static void* entry() {
    constexpr int k = Slot;
    if constexpr (k == Py_tp_str || k == Py_tp_repr || k == Py_tp_iter || k == Py_nb_negative ||
                  k == Py_nb_invert || k == Py_nb_int) {
      return reinterpret_cast<void*>(&unary);
    } else if constexpr (k == Py_tp_iternext) {
      return reinterpret_cast<void*>(&iternext);
    } else if constexpr (k == Py_tp_richcompare) {
      return reinterpret_cast<void*>(&richcompare);
    } else if constexpr (k == Py_nb_add || k == Py_nb_subtract || k == Py_nb_multiply) {
      return reinterpret_cast<void*>(&binary);
    } else if constexpr (k == Py_nb_power) {
      return reinterpret_cast<void*>(&ternary);
    } else if constexpr (k == Py_nb_inplace_add || k == Py_nb_inplace_subtract ||
                         k == Py_nb_inplace_multiply || k == Py_mp_subscript) {
      return reinterpret_cast<void*>(&with_argument);
    } else if constexpr (k == Py_nb_inplace_power) {
      return reinterpret_cast<void*>(&with_two_arguments);
    } else if constexpr (k == Py_sq_contains) {
      return reinterpret_cast<void*>(&contains);
    } else if constexpr (k == Py_mp_ass_subscript) {
      return reinterpret_cast<void*>(&assign);
    } else if constexpr (k == Py_mp_length) {
      return reinterpret_cast<void*>(&length);
    } else if constexpr (k == Py_tp_hash) {
      return reinterpret_cast<void*>(&hash);
    } else {
      static_assert(k < 0, "unsupported slot");
    }
  }
};

/// "name($self, a, b)\n--\n\n" followed by `text`.
std::string method_doc(std::string_view name, std::string_view receiver,
                       std::string_view parameters, std::string_view text);

}  // namespace class_builder_detail

template <class C>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassDefinition& definition) : def_(definition) {
    def_.layout = *C::layout();
  }

  /// The class's documentation: its constructor's signature (when it has one), then `text`.
  ClassBuilder& doc(std::string_view text) {
    doc_text_ = text;
    return *this;
  }
  /// Python classes may derive from this one.
  ClassBuilder& subclassable() {
    def_.subclassable = true;
    return *this;
  }

  /// `tp_new`: `Text` is the parameter list, "(name, sense, env)". The body returns the new
  /// object, or the payload of an instance of the class that was called.
  template <FixedString Text, auto Body>
  ClassBuilder& constructor() {
    using E = class_builder_detail::ConstructorEntry<C, Text, Body>;
    def_.slots.push_back({Py_tp_new, reinterpret_cast<void*>(&E::tp_new)});
    static_assert(Signature<Text>::kFunction.empty(), "a constructor's signature is \"(...)\"");
    signature_ = std::string(C::kName) + std::string(Text.view());
    return *this;
  }
  /// A constructor whose text signature differs from what it parses ("(*args, **kwargs)").
  ClassBuilder& raw_constructor(newfunc entry, std::string_view shown) {
    def_.slots.push_back({Py_tp_new, reinterpret_cast<void*>(entry)});
    signature_ = std::string(C::kName) + std::string(shown);
    return *this;
  }

  template <FixedString Text, auto Body>
  ClassBuilder& method(std::string_view doc = {}) {
    return add_method<Text, Body, MethodKind::Instance>(doc, "$self");
  }
  template <FixedString Text, auto Body>
  ClassBuilder& class_method(std::string_view doc = {}) {
    return add_method<Text, Body, MethodKind::Class>(doc, "$cls");
  }
  template <FixedString Text, auto Body>
  ClassBuilder& static_method(std::string_view doc = {}) {
    return add_method<Text, Body, MethodKind::Static>(doc, "");
  }

  template <FixedString Name, auto Body>
  ClassBuilder& getter(const char* doc = nullptr) {
    def_.defs.push_back(
        getter_def(Name.text, &class_builder_detail::GetterEntry<C, Body>::get, doc));
    return *this;
  }
  /// A getter and a setter of one name; `Param` names the value in conversion notes where it
  /// differs from the attribute ("while processing 'obj'" for `objective`).
  template <FixedString Name, auto Get, auto Set, FixedString Param = Name>
  ClassBuilder& property(const char* doc = nullptr) {
    getter<Name, Get>(doc);
    def_.defs.push_back(
        setter_def(Name.text, &class_builder_detail::SetterEntry<C, Name, Set, Param>::set));
    return *this;
  }

  /// A type slot; `Text` names its parameters for argument notes ("__contains__(varname)").
  template <int Slot, auto Body, FixedString Text = "slot()">
  ClassBuilder& slot() {
    def_.slots.push_back({Slot, class_builder_detail::SlotEntry<C, Slot, Body, Text>::entry()});
    return *this;
  }

  /// A class attribute made once, when the class is first built.
  ClassBuilder& attribute(const char* name, ClassAttributeFactory factory) {
    def_.defs.push_back(class_attribute(name, factory));
    return *this;
  }

  /// Ends the declaration.
  void finish() {
    if (!signature_.empty()) {
      def_.doc += signature_;
      def_.doc += "\n--\n\n";
    }
    def_.doc += doc_text_;
  }

 private:
  template <FixedString Text, auto Body, MethodKind K>
  ClassBuilder& add_method(std::string_view doc, std::string_view receiver) {
    using S = Signature<Text>;
    using E = class_builder_detail::MethodEntry<C, Text, Body, K>;
    const std::string& text = def_.texts.emplace_back(
        class_builder_detail::method_doc(S::kFunction, receiver, S::kParameters, doc));
    int extra = K == MethodKind::Class ? METH_CLASS : K == MethodKind::Static ? METH_STATIC : 0;
    const std::string& owned_name = def_.texts.emplace_back(S::kFunction);
    if constexpr (S::kCount == 0) {
      def_.defs.push_back(method_noargs(owned_name.c_str(), &E::noargs, text.c_str(), extra));
    } else {
      def_.defs.push_back(method_fastcall(owned_name.c_str(), &E::fastcall, text.c_str(), extra));
    }
    return *this;
  }

  ClassDefinition& def_;
  std::string signature_;
  std::string doc_text_;
};

/// The method definition of a module function (`METH_FASTCALL | METH_KEYWORDS` and `extra`);
/// its docstring is the text signature "name(params)\n--\n\n" followed by `doc`. The
/// definition and its texts live as long as the process.
template <FixedString Text, auto Body>
PyMethodDef module_function(const char* doc_text = "", int extra = 0) {
  using S = Signature<Text>;
  static const std::string name(S::kFunction);
  static const std::string doc =
      class_builder_detail::method_doc(S::kFunction, "", S::kParameters, doc_text);
  return PyMethodDef{name.c_str(),
                     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(
                         &class_builder_detail::FunctionEntry<Text, Body>::fastcall)),
                     METH_FASTCALL | METH_KEYWORDS | extra, doc.c_str()};
}

/// Builds the class `C` from `C::define` and registers it; once, at module initialisation.
template <class C>
void define_class() {
  auto* definition = new ClassDefinition();  // lives as long as the process
  ClassBuilder<C> builder(*definition);
  C::define(builder);
  builder.finish();
  register_class_definition(C::kId, definition);
}

}  // namespace ov::py
