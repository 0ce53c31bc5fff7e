// `PyExpression`: the class declaration, construction, term access, the number slots, text,
// comparisons into constraints, bulk copies into a new environment, and the capsule methods.
#include "python/expression/py_expression.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/expression/rebuild.hpp"
#include "core/expression/term_lists.hpp"
#include "core/ops/operand_arithmetic.hpp"
#include "core/ops/single_term.hpp"
#include "io/expression_text.hpp"
#include "python/constraint/py_constraint.hpp"
#include "python/environment/py_environment.hpp"
#include "python/expression/evaluate_solution.hpp"
#include "python/expression/expression_bodies.hpp"
#include "python/frame/capsule.hpp"
#include "python/frame/class_builder.hpp"
#include "python/frame/extract.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/frame/results.hpp"
#include "python/utilities/extract_objects.hpp"
#include "python/utilities/polled_list.hpp"

namespace ov::py {

PyResult<std::vector<PyExprContent>> extract_expression_sequence(PyObject* object) {
  return extract_sequence<PyExprContent>(object, &PyExpression::extract);
}

namespace {

PyResult<PyExprContent> expression_new(Optional<EnvHandle> env) {
  if (!env) env = OV_TRY(get_active_environment());
  return PyExprContent::make(Expression(std::move(*env)));
}

PyResult<Expression> make_const(double val, Optional<EnvHandle> env) {
  if (!env) env = OV_TRY(get_active_environment());
  // 0.0 + val turns -0.0 into 0.0.
  return Expression(std::move(*env), 0.0 + val);
}

// Sources are copied first, one lock at a time, so the sources stay as they were on a stop.
Result<PolledList<Expression>> deep_clone_many(std::vector<PyExprContent> exprs) {
  InterruptPoll poll;
  std::vector<Expression> copies;
  copies.reserve(exprs.size());
  for (const PyExprContent& content : exprs) {
    copies.push_back(OV_TRY(content.to_expression(poll)));
  }
  return PolledList<Expression>{OV_TRY(move_to_new_environment(std::move(copies), poll))};
}

Result<std::string> str(const PyExprContent& source) {
  std::string text;
  OV_TRY(source.read([&](const Expression& e) { return fmt_display(text, e); }));
  return text;
}

PyResult<PyRef> richcompare(Ref<PyExpression> self, PyObject* other, int op) {
  if (op == Py_NE) return negated_equality(self.object, other);
  const std::optional<Comparator> comparator = comparator_of(op);
  if (!comparator) return not_implemented();
  auto right = OV_TRY(OtherOrTuple::try_extract(other));
  if (!right) return not_implemented();
  ConstraintHandle constraint = OV_TRY(constraint_from_operands(
      OpsOther{self.payload}, std::move(right->operand), *comparator, std::move(right->name)));
  return PyConstraint::wrap(std::move(constraint));
}

PyResult<PyRef> to_capsule(const PyExprContent& source) {
  if (const auto* expr = source.expr_handle())
    return make_capsule(*expr, PyExpression::kCapsuleExpr);
  return make_capsule(*source.model_handle(), PyExpression::kCapsuleModel);
}

PyResult<PyExprContent> from_capsule(CapsuleArg capsule) {
  auto cell = OV_TRY(read_capsule_either<ExprHandle, ModelHandle>(
      capsule.object, PyExpression::kCapsuleExpr, PyExpression::kCapsuleModel));
  if (cell.index() == 0) return PyExprContent(std::get<0>(std::move(cell)));
  return PyExprContent(std::get<1>(std::move(cell)));
}

constexpr char kEncodeDoc[] =
    "Serialize the expression into a compact binary format.\n\n"
    "Parameters\n----------\n"
    "compress : bool, optional\n    Whether to compress the data. Default is True.\n"
    "level : int, optional\n    Compression level (0\u20139). Default is 3.\n\n"
    "Returns\n-------\n"
    "bytes\n    Encoded representation of the expression.\n\n"
    "Raises\n------\n"
    "IOError\n    If serialization fails.";

constexpr char kDecodeDoc[] =
    "Reconstruct an expression from encoded bytes.\n\n"
    "Parameters\n----------\n"
    "data : bytes\n    Binary blob returned by `encode()`.\n\n"
    "Returns\n-------\n"
    "Expression\n    Deserialized expression object.\n\n"
    "Raises\n------\n"
    "DecodeError\n    If decoding fails due to corruption or incompatibility.";

}  // namespace

// Term access: short bodies kept beside the declaration so that their entry points inline them.
// Everything is read under the source's read lock; Python objects are made after it is released.
namespace expression_body {
namespace {

EnvHandle environment(const PyExprContent& source) { return source.environment(); }

Result<size_t> num_variables(const PyExprContent& source) {
  return source.read([](const Expression& e) { return e.num_variables(); });
}

double get_offset(const PyExprContent& source) {
  return source.read([](const Expression& e) { return e.offset; });
}

Result<TermSnapshot> items(const PyExprContent& source) {
  return TermSnapshot{OV_TRY(source.read(&term_list)), 0};
}

Result<PolledList<VarRef>> variables(const PyExprContent& source) {
  return PolledList<VarRef>{OV_TRY(source.read(&variable_list))};
}

Result<size_t> degree(const PyExprContent& source) {
  return source.read([](const Expression& e) { return e.degree(); });
}

Result<PolledList<std::pair<VarRef, double>>> linear_items(const PyExprContent& source) {
  return PolledList<std::pair<VarRef, double>>{OV_TRY(source.read(&linear_term_list))};
}

Result<PolledList<QuadraticTermIter::Item>> quadratic_items(const PyExprContent& source) {
  return PolledList<QuadraticTermIter::Item>{OV_TRY(source.read(&quadratic_term_list))};
}

Result<PolledList<ExprTerm>> higher_order_items(const PyExprContent& source) {
  return PolledList<ExprTerm>{OV_TRY(source.read(&higher_order_term_list))};
}

Result<bool> is_constant(const PyExprContent& source) {
  return source.read([](const Expression& e) -> Result<bool> { return OV_TRY(e.degree()) == 0; });
}

bool has_quadratic(const PyExprContent& source) { return source.read(&has_nonzero_quadratic); }

bool has_higher_order(const PyExprContent& source) {
  return source.read(&has_nonzero_higher_order);
}

double get_linear(const PyExprContent& source, const VarRef& var) {
  return source.read([&](const Expression& e) { return e.linear.get(var.idx()); });
}

double get_quadratic(const PyExprContent& source, const VarRef& u, const VarRef& v) {
  return source.read(
      [&](const Expression& e) { return e.quadratic ? e.quadratic->get(u.idx(), v.idx()) : 0.0; });
}

double get_higher_order(const PyExprContent& source, const std::vector<VarRef>& vars) {
  std::vector<uint32_t> indices;
  indices.reserve(vars.size());
  for (const VarRef& v : vars) indices.push_back(v.idx());
  return source.read(
      [&](const Expression& e) { return e.higher_order ? e.higher_order->get(indices) : 0.0; });
}

}  // namespace
}  // namespace expression_body

// The number slots: short bodies kept beside the declaration for the same reason. A binary slot
// gets both operands, either of which may be the expression; the in-place slots edit the source
// where it lies, under its holder's write lock, and return the same object.
namespace expression_body {
namespace {

using Build = Result<Expression> (*)(const ExprSource&, const Operand&);

// The expression of a temporary (`c * x` in `e += c * x` or `c * x * y`), read where it lies:
// an object of exactly this class, not borrowed, whose core object has no other handle. With
// the GIL held no other thread can reach it, so neither its lock nor a copied handle is needed.
// Its shared borrow is held for the read, so Python code that runs meanwhile anyway meets
// "Already borrowed", as on the general route, never a value edited under the read. Empty
// otherwise, and always on the free-threaded build, where another thread may hold the object.
class TemporaryRead {
 public:
  explicit TemporaryRead([[maybe_unused]] PyObject* object) {
#ifndef Py_GIL_DISABLED
    if (!PyExpression::is_exact(object) || PyExpression::storage(object).small() != nullptr) return;
    BorrowFlag& flag = PyExpression::object(object)->borrow;
    if (flag.count() != 0) return;
    const ExprHandle* handle = PyExpression::payload(object).expr_handle();
    const Expression* sole = handle != nullptr ? handle->sole_value() : nullptr;
    if (sole == nullptr || !flag.try_shared()) return;
    flag_ = &flag;
    expr_ = sole;
#endif
  }
  TemporaryRead(const TemporaryRead&) = delete;
  TemporaryRead& operator=(const TemporaryRead&) = delete;
  ~TemporaryRead() {
    if (flag_ != nullptr) flag_->release_shared();
  }

  /// The expression, or null when the object is no temporary.
  const Expression* get() const noexcept { return expr_; }

 private:
  BorrowFlag* flag_ = nullptr;
  const Expression* expr_ = nullptr;
};

// `small op other` for the steps that follow `c * x` or `x * y` in a building loop: a product
// that is still of one term stays held by value; the others are built from the form without
// storing it. nullopt for other operations and operands (the object's payload then stores it).
template <Build kBuild>
std::optional<PyResult<PyRef>> small_step(const SmallExpr& small, PyObject* other) {
  if constexpr (kBuild == &source_mul) {
    if (PyFloat_CheckExact(other)) {
      const double c = PyFloat_AS_DOUBLE(other);
      if (small.is_linear()) return std::nullopt;
      if (auto form = small.entry_form().scaled(c)) {
        return PyExpression::wrap_small(SmallExpr::entry(PyRef::borrow(small.first.get()),
                                                         PyRef::borrow(small.second.get()), *form));
      }
      Expression product = small.build();
      product.scale(c);
      return wrap_expression(std::move(product));
    }
  }
  const VarRef* v = PyVariable::in_place(other);
  if (v == nullptr) return std::nullopt;
  if constexpr (kBuild == &source_mul) {
    if (small.is_linear()) {
      if (auto form = entry_product(small.linear_form(), small.first_var(), *v)) {
        return PyExpression::wrap_small(
            SmallExpr::entry(PyRef::borrow(small.first.get()), PyRef::borrow(other), *form));
      }
    }
    return wrap_expression(small.build().times_var(*v));
  }
  if constexpr (kBuild == &source_add)
    return wrap_expression(Expression::plus_var(small.build(), *v, 1.0));
  if constexpr (kBuild == &source_sub)
    return wrap_expression(Expression::plus_var(small.build(), *v, -1.0));
  return std::nullopt;
}

// One half of a binary slot: `self` is the expression, `other` the operand; nullopt when this
// half declines (not an expression, held exclusively, or an operand it does not take).
template <Build kBuild>
std::optional<PyResult<PyRef>> half(PyObject* self, PyObject* other) {
  // A float operand (`c * e`) is refused without a subtype walk.
  if (PyFloat_CheckExact(self)) return std::nullopt;
  const SmallExpr* small = PyExpression::small_of(self);
  if (small != nullptr && PyExpression::object(self)->borrow.count() >= 0) {
    if (auto done = small_step<kBuild>(*small, other)) return done;
  }
  if (!PyExpression::is_instance(self)) return std::nullopt;
  if constexpr (kBuild == &source_mul || kBuild == &source_add || kBuild == &source_sub) {
    // `c * x * y`, `c * x + y`: the step with a variable reads the temporary where it lies.
    if (PyVariable::is_exact(other)) {
      const TemporaryRead sole(self);
      if (sole.get() != nullptr) {
        auto operand = OpsOther::try_extract(other);
        if (!operand) return py_fail(std::move(operand).error());
        if (*operand && (*operand)->var()) {
          const VarRef& v = *(*operand)->var();
          if constexpr (kBuild == &source_mul) return wrap_expression(sole.get()->times_var(v));
          if constexpr (kBuild == &source_add) return wrap_expression(sole.get()->add_var(v));
          if constexpr (kBuild == &source_sub) return wrap_expression(sole.get()->sub_var(v));
        }
      }
    }
  }
  auto borrow = PyExpression::borrow(self);
  if (!borrow) return std::nullopt;
  auto operand = OpsOther::try_extract(other);
  if (!operand) return py_fail(std::move(operand).error());
  if (!*operand) return std::nullopt;
  return wrap_expression(kBuild(PyExpression::payload(self), **operand));
}

// `left op right` with the expression on the left (`kForward`) or, failing that, on the right
// (`kReflected`); NotImplemented when neither half takes the other operand.
template <Build kForward, Build kReflected>
PyResult<PyRef> binary(PyObject* left, PyObject* right) {
  if (auto forward = half<kForward>(left, right)) return std::move(*forward);
  if (auto reflected = half<kReflected>(right, left)) return std::move(*reflected);
  return not_implemented();
}

// An integer exponent or modulo; nullopt (the ordinary error dropped) for anything else.
PyResult<std::optional<int64_t>> quiet_int64(PyObject* object) {
  auto value = extract_int64(object);
  if (value) return *value;
  OV_TRY(propagate_stop(value));
  return std::nullopt;
}

PyResult<PyRef> add(PyObject* left, PyObject* right) {
  return binary<&source_add, &source_add>(left, right);
}

PyResult<PyRef> subtract(PyObject* left, PyObject* right) {
  return binary<&source_sub, &source_rsub>(left, right);
}

PyResult<PyRef> multiply(PyObject* left, PyObject* right) {
  return binary<&source_mul, &source_mul>(left, right);
}

Result<Expression> negative(const PyExprContent& source) { return source_neg(source); }

PyResult<PyRef> power(PyObject* self, PyObject* exponent, PyObject* modulo) {
  if (!PyExpression::is_instance(self)) return not_implemented();
  auto borrow = PyExpression::borrow_mut(self);
  if (!borrow) return not_implemented();
  auto n = OV_TRY(quiet_int64(exponent));
  if (!n) return not_implemented();
  if (modulo != Py_None) {
    if (!OV_TRY(quiet_int64(modulo))) return not_implemented();
    return py_fail_fixed(PyExc::OrvelaError, "the 'modulo' parameter is not supported.");
  }
  uint64_t count = OV_TRY(extract_non_negative(*n));
  return wrap_expression(source_pow(PyExpression::payload(self), count));
}

using Assign = Status (*)(const ExprSource&, const Operand&);

// `kSign` is the sign of a variable operand's term (0: no shortcut for variables); whole, as a
// template argument of floating type is beyond some compilers still.
template <Assign kAssign, int kSign>
PyResult<PyRef> inplace(Mut<PyExpression> self, PyObject* other) {
  if constexpr (kSign != 0) {
    // A variable's handle never changes: read in place, without a copy.
    if (PyVariable::is_exact(other)) {
      OV_TRY(as_py_result(source_add_variable(self.payload, PyVariable::payload(other), kSign)));
      return PyRef::borrow(self.object);
    }
    if (const SmallExpr* small = PyExpression::small_of(other)) {
      const VarRef& x = small->first_var();
      OV_TRY(as_py_result(
          small->is_linear()
              ? source_add_linear_form(self.payload, x, small->linear_form(), kSign)
              : source_add_entry_form(self.payload, x.env(), small->entry_form(), kSign)));
      return PyRef::borrow(self.object);
    }
    if (const TemporaryRead operand(other); operand.get() != nullptr) {
      OV_TRY(as_py_result(source_add_expression(self.payload, *operand.get(), kSign)));
      return PyRef::borrow(self.object);
    }
  }
  // The same object on the right is held here already: it does not extract, and the
  // interpreter falls back to the operator building a new expression.
  auto operand = OV_TRY(OpsOther::try_extract(other));
  if (!operand) return not_implemented();
  OV_TRY(as_py_result(kAssign(self.payload, *operand)));
  return PyRef::borrow(self.object);
}

PyResult<PyRef> inplace_add(Mut<PyExpression> self, PyObject* other) {
  return inplace<&source_add_assign, 1>(self, other);
}

PyResult<PyRef> inplace_subtract(Mut<PyExpression> self, PyObject* other) {
  return inplace<&source_sub_assign, -1>(self, other);
}

PyResult<PyRef> inplace_multiply(Mut<PyExpression> self, PyObject* other) {
  return inplace<&source_mul_assign, 0>(self, other);
}

PyResult<PyRef> inplace_power(Mut<PyExpression> self, PyObject* exponent, PyObject* modulo) {
  auto n = OV_TRY(quiet_int64(exponent));
  if (!n) return not_implemented();
  bool has_modulo = modulo != nullptr && modulo != Py_None;
  if (has_modulo && !OV_TRY(quiet_int64(modulo))) return not_implemented();
  if (has_modulo)
    return py_fail_fixed(PyExc::OrvelaError, "the 'modulo' parameter is not supported.");
  uint64_t count = OV_TRY(extract_non_negative(*n));
  OV_TRY(as_py_result(source_pow_assign(self.payload, count)));
  return PyRef::borrow(self.object);
}

}  // namespace
}  // namespace expression_body

void PyExpression::define(ClassBuilder<PyExpression>& c) {
  namespace body = expression_body;
  c.doc("Python-visible expression wrapper.");
  c.subclassable();
  c.constructor<"(env=None)", &expression_new>();
  c.static_method<"const(val, env=None)", &make_const>();
  c.static_method<"deep_clone_many(exprs)", &deep_clone_many>();

  // Term access.
  c.getter<"environment", &body::environment>();
  c.getter<"num_variables", &body::num_variables>();
  c.method<"get_offset()", &body::get_offset>();
  c.method<"items()", &body::items>();
  c.method<"variables()", &body::variables>();
  c.method<"degree()", &body::degree>();
  c.method<"linear_items()", &body::linear_items>();
  c.method<"quadratic_items()", &body::quadratic_items>();
  c.method<"higher_order_items()", &body::higher_order_items>();
  c.method<"is_constant()", &body::is_constant>();
  c.method<"has_quadratic()", &body::has_quadratic>();
  c.method<"has_higher_order()", &body::has_higher_order>();
  c.method<"get_linear(var)", &body::get_linear>();
  c.method<"get_quadratic(u, v)", &body::get_quadratic>();
  c.method<"get_higher_order(vars)", &body::get_higher_order>();

  // Queries and rewrites.
  c.method<"is_equal(other)", &body::is_equal>();
  c.method<"equal_contents(other)", &body::equal_contents>();
  c.method<"filter(cond)", &body::filter>();
  c.method<"neighborhood(var)", &body::neighborhood>();
  c.method<"derivative(var)", &body::derivative>();
  c.method<"substitute(target, replacement)", &body::substitute>();
  c.method<"separate(variables)", &body::separate>();
  c.method<"evaluate(sol)", &body::evaluate>();
  c.method<"evaluate_sample(sample)", &body::evaluate_sample>();

  // Byte form.
  c.method<"encode(compress=True, level=3)", &body::encode>(kEncodeDoc);
  c.method<"serialize(compress=True, level=3)", &body::encode>(
      "Alias for `encode()`.\n\nSee `encode()` for full documentation.");
  c.class_method<"decode(data, env)", &body::decode>(kDecodeDoc);
  c.class_method<"deserialize(data, env)", &body::decode>(
      "Alias for `decode()`.\n\nSee `decode()` for full documentation.");

  // Operators, text and comparisons.
  c.slot<Py_nb_add, &body::add>();
  c.slot<Py_nb_subtract, &body::subtract>();
  c.slot<Py_nb_multiply, &body::multiply>();
  c.slot<Py_nb_power, &body::power>();
  c.slot<Py_nb_negative, &body::negative>();
  c.slot<Py_nb_inplace_add, &body::inplace_add>();
  c.slot<Py_nb_inplace_subtract, &body::inplace_subtract>();
  c.slot<Py_nb_inplace_multiply, &body::inplace_multiply>();
  c.slot<Py_nb_inplace_power, &body::inplace_power>();
  c.slot<Py_tp_str, &str>();
  c.slot<Py_tp_richcompare, &richcompare>();

  c.method<"_to_capsule()", &to_capsule>();
  c.static_method<"_from_capsule(capsule)", &from_capsule>();
}

}  // namespace ov::py
