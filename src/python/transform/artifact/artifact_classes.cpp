// The seven built-in artifact classes: properties, `serialize()` and `deserialize(buf)`.
#include "python/transform/artifact/artifact_classes.hpp"

#include <string>
#include <vector>

#include "python/environment/byte_form.hpp"
#include "python/frame/class_builder.hpp"
#include "python/transform/dict_result.hpp"
#include "python/transform/entry/py_record.hpp"
#include "python/utilities/byte_args.hpp"
#include "python/utilities/enums.hpp"

namespace ov::py {

namespace {

// An artifact encoder's failure reaches Python as the pass error carrying it.
template <class T>
PyResult<T> external(Result<T>&& result) {
  // A failed encode or decode becomes an `External` pass error raised as its Python exception; no
  // record is passed, so the exception never gets a `record` attribute.
  if (!result) [[unlikely]] {
    return py_fail(error_to_pyerr_with_record(TranspileError::external(std::move(result).error())));
  }
  return std::move(*result);
}

template <class Artifact>
PyResult<PyRef> serialize(const Artifact& self) {
  // The bytes are those of the artifact's own `encode()`; if encoding fails, an exception is
  // raised and no bytes are returned.
  const Bytes data = OV_TRY(external(self.encode()));
  return make_bytes(data);
}

template <class Artifact>
PyResult<Artifact> deserialize(PyTypeObject*, BytesArg buf) {
  // The class argument is ignored: the decoded payload is converted through `ToPy` of its type, so
  // the result is always the registered class for that payload.
  return external(Artifact::decode(byte_view(buf.data)));
}

// Always empty bytes, which `deserialize_nothing` accepts on the way back.
PyResult<PyRef> serialize_nothing(const NoArtifact&) { return make_bytes({}); }

// The bytes are read and ignored: these passes leave nothing to map back with.
template <class C>
PyResult<PyRef> deserialize_nothing(PyTypeObject*, BytesArg) {
  // `NoArtifact` is shared by three classes, so no single `ToPy` can choose among them; each
  // class's own `wrap` is named instead, and any input, empty or not, gives a new empty artifact
  // of that class.
  return C::wrap(NoArtifact{});
}

// Each read builds a new dict, so changing it leaves the artifact as it was.
PyResult<PyRef> spin_map(const BinarySpinArtifact& self) { return dict_of(self.map); }
Vtype old_vtype(const BinarySpinArtifact& self) { return self.old_vtype; }
Vtype new_vtype(const BinarySpinArtifact& self) { return self.new_vtype; }

bool did_change(const ChangeSenseArtifact& self) { return self.did_change; }

PyResult<PyRef> varmap(const IntegerToBinaryArtifact& self) { return dict_of(self.varmap); }
PyResult<PyRef> offsetmap(const IntegerToBinaryArtifact& self) { return dict_of(self.offsetmap); }

// A slack per constraint of a large model: the list is made with a poll, with no copy first.
PyResult<PyRef> slackvars(const LeToEqConstraintsArtifact& self) {
  // The list is made at full length and filled slot by slot; if a step fails, `list` drops the
  // half-filled list on return.
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(self.slackvars.size())));
  if (!list) return py_fail_fetched();
  InterruptPoll poll;
  for (size_t i = 0; i < self.slackvars.size(); ++i) {
    OV_TRY(as_py_result(poll.step()));
    PyRef name = OV_TRY(ToPy<std::string_view>::convert(self.slackvars[i]));
    // `PyList_SET_ITEM` takes over the reference, so the string is released rather than shared.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), name.release());
  }
  return list;
}

// Pairs an instance `serialize` with a class `deserialize` over the same payload's
// `encode`/`decode`, so bytes from one class read back only through that class.
template <class C, class Artifact>
void add_byte_form(ClassBuilder<C>& c) {
  c.template method<"serialize()", &serialize<Artifact>>();
  c.template class_method<"deserialize(buf)", &deserialize<Artifact>>();
}

// `deserialize_nothing` is instantiated per class `C` so that each class's `deserialize` returns
// its own class.
template <class C>
void add_empty_byte_form(ClassBuilder<C>& c) {
  c.template method<"serialize()", &serialize_nothing>();
  c.template class_method<"deserialize(buf)", &deserialize_nothing<C>>();
}

}  // namespace

void PyBinarySpinPassArtifact::define(ClassBuilder<PyBinarySpinPassArtifact>& c) {
  c.getter<"map", &spin_map>();
  c.getter<"old_vtype", &old_vtype>();
  c.getter<"new_vtype", &new_vtype>();
  add_byte_form<PyBinarySpinPassArtifact, BinarySpinArtifact>(c);
}

void PyChangeSensePassArtifact::define(ClassBuilder<PyChangeSensePassArtifact>& c) {
  c.getter<"did_change", &did_change>();
  add_byte_form<PyChangeSensePassArtifact, ChangeSenseArtifact>(c);
}

// No properties: this pass keeps nothing for the mapping back.
void PyEqualityConstraintsToQuadraticPenaltyArtifact::define(
    ClassBuilder<PyEqualityConstraintsToQuadraticPenaltyArtifact>& c) {
  add_empty_byte_form(c);
}

void PyGeToLeArtifact::define(ClassBuilder<PyGeToLeArtifact>& c) { add_empty_byte_form(c); }

void PyIntegerToBinaryArtifact::define(ClassBuilder<PyIntegerToBinaryArtifact>& c) {
  c.getter<"varmap", &varmap>();
  c.getter<"offsetmap", &offsetmap>();
  add_byte_form<PyIntegerToBinaryArtifact, IntegerToBinaryArtifact>(c);
}

// `slackvars` is a list of names built afresh on each read, polled for Ctrl-C per element.
void PyLeToEqArtifact::define(ClassBuilder<PyLeToEqArtifact>& c) {
  c.getter<"slackvars", &slackvars>();
  add_byte_form<PyLeToEqArtifact, LeToEqConstraintsArtifact>(c);
}

void PyReduceInvertedBinaryPassArtifact::define(
    ClassBuilder<PyReduceInvertedBinaryPassArtifact>& c) {
  add_empty_byte_form(c);
}

}  // namespace ov::py
