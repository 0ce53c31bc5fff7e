// The seven transformation classes: construction, identity, and the direct runs.
#include "python/transform/pass/transformation_classes.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "python/frame/class_builder.hpp"
#include "python/frame/results.hpp"
#include "python/transform/artifact/artifact_classes.hpp"
#include "python/transform/entry/py_record.hpp"
#include "python/transform/pass/pass_args.hpp"
#include "python/transform/payload_copy.hpp"
#include "python/utilities/enums.hpp"

namespace ov::py {

namespace {

// ---- shared by the seven ----

template <class P>
std::string_view pass_name(const P& self) {
  return self.name();
}

template <class P>
std::vector<std::string> pass_requires(const P& self) {
  // The ids of `required()` copied into a vector in the order the returned container iterates
  // them.
  const auto ids = self.required();
  return {ids.begin(), ids.end()};
}

template <class P>
std::vector<std::string> pass_invalidates(const P& self) {
  const auto ids = self.invalidates();
  return {ids.begin(), ids.end()};
}

template <class P>
std::string pass_text(const P& self) {
  // The core pass's description serves as the Python `str`.
  return self.describe();
}

// Runs the pass on a model of its own: a copy on a copy of the caller's environment, as a pass
// manager runs it. Whatever the pass adds, removes or leaves half done stays in the copy, so
// the caller's model and environment are never touched, not even by a failed run.
template <class P, auto Apply>
PyResult<std::tuple<PyModelPayload, PyRef>> forward(const P& self, ModelDeepCopyArg model,
                                                    ContextArg ctx) {
  // The model argument is already a deep copy; `Apply` edits it in place, and if it fails `OV_TRY`
  // returns early and the edited copy is simply dropped.
  Model working = std::move(model.model);
  PyRef artifact = OV_TRY(Apply(self, working, *ctx.context));
  // Python gets a pair: the transformed model and the wrapped artifact.
  return std::tuple<PyModelPayload, PyRef>(PyModel::from_model(std::move(working)),
                                           std::move(artifact));
}

// The pass's own artifact class only (the artifact classes are final), copied under its borrow.
template <class A>
struct ArtifactArg {
  // A copy of the artifact's payload, so the Python object is not borrowed while the mapping runs.
  typename A::PayloadType value;
};

}  // namespace

template <class A>
struct FromPy<ArtifactArg<A>> {
  static PyResult<ArtifactArg<A>> extract(PyObject* object) {
    // `copy_payload<A>` rejects any object that is not an instance of `A` with the downcast error
    // naming `A`.
    return ArtifactArg<A>{OV_TRY(copy_payload<A>(object))};
  }
};

namespace {

// Maps a copy of the solution; the caller's solution is locked for the copy only.
template <class A, auto Map>
PyResult<Solution> backward(PyTypeObject*, ArtifactArg<A> artifact, SolutionArg solution) {
  // If the copy fails, nothing is mapped and the copy error is returned.
  Solution copy = OV_TRY(as_py_result(solution.copy()));
  // `Map` consumes both copies; its `PassResult` becomes a Python-facing result through
  // `pass_result`.
  return pass_result(Map(artifact.value, std::move(copy)));
}

// Backward for passes whose artifact is `NoArtifact`: the solution is returned as given.
PassResult<Solution> unchanged(const NoArtifact&, Solution solution) { return solution; }

template <class C, auto Apply, class A, auto Map>
void add_pass_members(ClassBuilder<C>& c) {
  using P = typename C::PayloadType;
  // The members every transformation class shares; `backward` is a class method that ignores its
  // type argument, so it is called on the class with an artifact and a solution rather than on an
  // instance.
  c.subclassable();
  c.template method<"name()", &pass_name<P>>();
  c.template method<"requires()", &pass_requires<P>>();
  c.template method<"invalidates()", &pass_invalidates<P>>();
  c.template method<"forward(model, ctx)", &forward<P, Apply>>();
  c.template class_method<"backward(artifact, solution)", &backward<A, Map>>();
  c.template slot<Py_tp_str, &pass_text<P>>();
}

// ---- the core operations, each with its artifact class ----

PyResult<PyRef> apply_binary_spin(const BinarySpinPass& self, Model& model, const PassContext&) {
  // Binary-spin runs through the instance's `apply`, which works from the stored vtype and prefix;
  // the other wrappers below call static `apply` functions with just the parameters they need.
  BinarySpinArtifact artifact = OV_TRY(pass_result(self.apply(model)));
  return PyBinarySpinPassArtifact::wrap(std::move(artifact));
}

PyResult<PyRef> apply_change_sense(const ChangeSensePass& self, Model& model, const PassContext&) {
  // Only the stored sense is passed; the context goes unused.
  ChangeSenseArtifact artifact = OV_TRY(pass_result(ChangeSensePass::apply(self.sense(), model)));
  return PyChangeSensePassArtifact::wrap(artifact);
}

PyResult<PyRef> apply_equality_penalty(const EqualityConstraintsToQuadraticPenaltyPass& self,
                                       Model& model, const PassContext& context) {
  // This pass needs the context as well as the scaling; no data is kept from it, so an empty
  // artifact is wrapped and its backward is `unchanged`.
  OV_TRY(pass_result(
      EqualityConstraintsToQuadraticPenaltyPass::apply(model, context, self.penalty_scaling())));
  return PyEqualityConstraintsToQuadraticPenaltyArtifact::wrap(NoArtifact{});
}

PyResult<PyRef> apply_ge_to_le(const GeToLeConstraintsPass&, Model& model, const PassContext&) {
  // Only the constraints are handed over; the rest of the model is not passed to this pass.
  OV_TRY(pass_result(GeToLeConstraintsPass::apply(model.constraints)));
  return PyGeToLeArtifact::wrap(NoArtifact{});
}

PyResult<PyRef> apply_integer_to_binary(const IntegerToBinaryPass&, Model& model,
                                        const PassContext&) {
  IntegerToBinaryArtifact artifact = OV_TRY(pass_result(IntegerToBinaryPass::apply(model)));
  return PyIntegerToBinaryArtifact::wrap(std::move(artifact));
}

PyResult<PyRef> apply_le_to_eq(const LeToEqConstraintsPass&, Model& model,
                               const PassContext& context) {
  // The slack names the pass returns are kept in the artifact for the backward mapping.
  std::vector<std::string> slacks =
      OV_TRY(pass_result(LeToEqConstraintsPass::apply(model, context)));
  return PyLeToEqArtifact::wrap(LeToEqConstraintsArtifact{std::move(slacks)});
}

PyResult<PyRef> apply_reduce_inverted(const ReduceInvertedBinaryPass&, Model& model,
                                      const PassContext&) {
  // The result is checked only for failure; an empty artifact is wrapped.
  OV_TRY(pass_result(ReduceInvertedBinaryPass::apply(model)));
  return PyReduceInvertedBinaryPassArtifact::wrap(NoArtifact{});
}

// ---- constructors and properties ----

BinarySpinPass new_binary_spin(Vtype vtype, Optional<std::string_view> prefix) {
  // `None` gives no prefix; a given prefix is copied into an owned string, so the view is not
  // kept.
  return BinarySpinPass(vtype, prefix ? std::optional<std::string>(*prefix) : std::nullopt);
}
Vtype binary_spin_vtype(const BinarySpinPass& self) { return self.vtype(); }
std::optional<std::string> binary_spin_prefix(const BinarySpinPass& self) { return self.prefix(); }

ChangeSensePass new_change_sense(Sense sense) { return ChangeSensePass(sense); }
Sense change_sense_sense(const ChangeSensePass& self) { return self.sense(); }

EqualityConstraintsToQuadraticPenaltyPass new_equality_penalty(double penalty_scaling) {
  return EqualityConstraintsToQuadraticPenaltyPass(penalty_scaling);
}
double equality_penalty_scaling(const EqualityConstraintsToQuadraticPenaltyPass& self) {
  return self.penalty_scaling();
}

template <class P>
P new_pass() {
  // Default construction for the passes that take no parameters.
  return P();
}

}  // namespace

void PyBinarySpinPass::define(ClassBuilder<PyBinarySpinPass>& c) {
  // `prefix` defaults to `None`, which `new_binary_spin` turns into no prefix.
  c.constructor<"(vtype, prefix=None)", &new_binary_spin>();
  c.getter<"vtype", &binary_spin_vtype>();
  c.getter<"prefix", &binary_spin_prefix>();
  // Binary-spin, change-sense, integer-to-binary and le-to-eq map back through their own
  // `backward`; the other three use `unchanged`.
  add_pass_members<PyBinarySpinPass, &apply_binary_spin, PyBinarySpinPassArtifact,
                   &BinarySpinPass::backward>(c);
}

void PyChangeSensePass::define(ClassBuilder<PyChangeSensePass>& c) {
  c.constructor<"(sense)", &new_change_sense>();
  c.getter<"sense", &change_sense_sense>();
  add_pass_members<PyChangeSensePass, &apply_change_sense, PyChangeSensePassArtifact,
                   &ChangeSensePass::backward>(c);
}

void PyEqualityConstraintsToQuadraticPenaltyPass::define(
    ClassBuilder<PyEqualityConstraintsToQuadraticPenaltyPass>& c) {
  c.constructor<"(penalty_scaling)", &new_equality_penalty>();
  c.getter<"penalty_scaling", &equality_penalty_scaling>();
  add_pass_members<PyEqualityConstraintsToQuadraticPenaltyPass, &apply_equality_penalty,
                   PyEqualityConstraintsToQuadraticPenaltyArtifact, &unchanged>(c);
}

void PyGeToLeConstraintsPass::define(ClassBuilder<PyGeToLeConstraintsPass>& c) {
  c.constructor<"()", &new_pass<GeToLeConstraintsPass>>();
  add_pass_members<PyGeToLeConstraintsPass, &apply_ge_to_le, PyGeToLeArtifact, &unchanged>(c);
}

void PyIntegerToBinaryPass::define(ClassBuilder<PyIntegerToBinaryPass>& c) {
  c.constructor<"()", &new_pass<IntegerToBinaryPass>>();
  add_pass_members<PyIntegerToBinaryPass, &apply_integer_to_binary, PyIntegerToBinaryArtifact,
                   &IntegerToBinaryPass::backward>(c);
}

void PyLeToEqConstraintsPass::define(ClassBuilder<PyLeToEqConstraintsPass>& c) {
  c.constructor<"()", &new_pass<LeToEqConstraintsPass>>();
  add_pass_members<PyLeToEqConstraintsPass, &apply_le_to_eq, PyLeToEqArtifact,
                   &LeToEqConstraintsPass::backward>(c);
}

void PyReduceInvertedBinaryPass::define(ClassBuilder<PyReduceInvertedBinaryPass>& c) {
  c.constructor<"()", &new_pass<ReduceInvertedBinaryPass>>();
  add_pass_members<PyReduceInvertedBinaryPass, &apply_reduce_inverted,
                   PyReduceInvertedBinaryPassArtifact, &unchanged>(c);
}

}  // namespace ov::py
