// `PyPassEntry` and its variant classes: constructors, getters, the entry's text, and the object
// of the right variant for an entry.
#include "python/transform/entry/py_pass_entry.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "base/panic.hpp"
#include "python/frame/class_builder.hpp"
#include "python/frame/results.hpp"
#include "python/transform/entry/py_erased_artifact.hpp"
#include "python/transform/entry/py_record.hpp"
#include "transpiler/record_copy.hpp"

namespace ov::py {

// Each entry becomes an object of its kind's variant class, so Python code can tell kinds apart by
// class; the entry is moved in, not copied.
PyResult<PyRef> PyPassEntry::from_entry(PassEntry entry) {
  switch (entry.kind) {
    case PassEntryKind::Transform:
      return PyTransformEntry::wrap(std::move(entry));
    case PassEntryKind::Analysis:
      return PyAnalysisEntry::wrap(std::move(entry));
    case PassEntryKind::MetaAnalysis:
      return PyMetaAnalysisEntry::wrap(std::move(entry));
    case PassEntryKind::Pipeline:
      return PyPipelineEntry::wrap(std::move(entry));
    case PassEntryKind::ControlFlow:
      return PyControlFlowEntry::wrap(std::move(entry));
    case PassEntryKind::Composite:
      return PyCompositeEntry::wrap(std::move(entry));
  }
  // Reached only for a kind value outside the six enumerators; it panics rather than raising.
  panic("pass entry of unknown kind");
}

namespace {

// ---- PyPassEntry ----

std::string entry_text(const PassEntry& self) {
  // Gives "Kind(field)": `pass_name` for most kinds, `name` for a pipeline. A transform entry
  // named "ge-to-le" reads "TransformEntry(ge-to-le)"; a pipeline named "prep" reads
  // "PipelineEntry(prep)". A control-flow entry has both fields but shows `pass_name`.
  std::string_view kind;
  const std::string* field = &self.pass_name;
  switch (self.kind) {
    case PassEntryKind::Transform:
      kind = "TransformEntry(";
      break;
    case PassEntryKind::Analysis:
      kind = "AnalysisEntry(";
      break;
    case PassEntryKind::MetaAnalysis:
      kind = "MetaAnalysisEntry(";
      break;
    case PassEntryKind::Pipeline:
      kind = "PipelineEntry(";
      field = &self.name;
      break;
    case PassEntryKind::ControlFlow:
      kind = "ControlFlowEntry(";
      break;
    case PassEntryKind::Composite:
      kind = "CompositeEntry(";
      break;
  }
  std::string text(kind);
  text += *field;
  text += ')';
  return text;
}

// Returns the registered type object for `Id` as a new strong reference; if the lookup fails, that
// error becomes the attribute's exception.
template <ClassId Id>
PyResult<PyRef> variant_class() {
  PyTypeObject* type = OV_TRY(class_type_object(Id));
  return PyRef::borrow(reinterpret_cast<PyObject*>(type));
}

// ---- the variants ----

std::string get_pass_id(const PassEntry& self) { return self.pass_id; }
// Strings are returned by value, so each read yields a new `str`.
std::string get_pass_name(const PassEntry& self) { return self.pass_name; }
std::string get_name(const PassEntry& self) { return self.name; }
// The artifact is copied with a poll, so Ctrl-C can stop a copy of a large artifact; each read
// yields a new `PyErasedArtifact`.
Result<ErasedArtifact> get_artifact(const PassEntry& self) {
  InterruptPoll poll;
  return copy_artifact(self.artifact, poll);
}
// A nested record is copied the same way on each read, into a new `PyTransformationRecord`.
Result<TransformationRecord> get_record(const PassEntry& self) {
  InterruptPoll poll;
  return copy_record(self.record, poll);
}

// The views are copied into owned strings; the artifact or record arrives already copied out of
// its Python object by `FromPy`.
PassEntry new_transform(std::string_view pass_id, std::string_view pass_name,
                        ErasedArtifact artifact) {
  return PassEntry::transform(std::string(pass_id), std::string(pass_name), std::move(artifact));
}
PassEntry new_analysis(std::string_view pass_name) {
  return PassEntry::analysis(std::string(pass_name));
}
PassEntry new_meta_analysis(std::string_view pass_name) {
  return PassEntry::meta_analysis(std::string(pass_name));
}
PassEntry new_pipeline(std::string_view name, TransformationRecord record) {
  return PassEntry::pipeline(std::string(name), std::move(record));
}
PassEntry new_control_flow(std::string_view pass_name, std::string_view name,
                           TransformationRecord record) {
  return PassEntry::control_flow(std::string(pass_name), std::string(name), std::move(record));
}
PassEntry new_composite(std::string_view pass_id, std::string_view pass_name,
                        ErasedArtifact artifact) {
  return PassEntry::composite(std::string(pass_id), std::string(pass_name), std::move(artifact));
}

// A class attribute of a fixed text, or of a tuple of fixed texts.
template <FixedString Text>
PyResult<PyRef> text_attribute() {
  // A new `str` of the compile-time text each time the attribute is made.
  return ToPy<std::string_view>::convert(Text.view());
}

template <FixedString... Names>
PyResult<PyRef> names_attribute() {
  // The tuple size comes from the pack. A failure part-way drops the tuple with some slots still
  // empty, which tuple deallocation tolerates.
  PyRef tuple = PyRef::steal(PyTuple_New(sizeof...(Names)));
  if (!tuple) return py_fail_fetched();
  Py_ssize_t i = 0;
  for (std::string_view name : {Names.view()...}) {
    PyRef item = OV_TRY(ToPy<std::string_view>::convert(name));
    // `PyTuple_SET_ITEM` takes over the reference, hence `release()`.
    PyTuple_SET_ITEM(tuple.get(), i++, item.release());
  }
  return tuple;
}

}  // namespace

void PyPassEntry::define(ClassBuilder<PyPassEntry>& c) {
  // Lets the variant classes derive from this one, so they inherit the text slot below.
  c.subclassable();
  // Exposes each variant as an attribute, so Python code writes `PyPassEntry.Transform` and so on.
  c.attribute("Transform", &variant_class<ClassId::Transform>);
  c.attribute("Analysis", &variant_class<ClassId::Analysis>);
  c.attribute("MetaAnalysis", &variant_class<ClassId::MetaAnalysis>);
  c.attribute("Pipeline", &variant_class<ClassId::Pipeline>);
  c.attribute("ControlFlow", &variant_class<ClassId::ControlFlow>);
  c.attribute("Composite", &variant_class<ClassId::Composite>);
  // No variant sets a text slot of its own; `str()` of any entry comes here and switches on
  // `kind`.
  c.slot<Py_tp_str, &entry_text>();
}

void PyTransformEntry::define(ClassBuilder<PyTransformEntry>& c) {
  c.doc("A transformation pass entry");
  c.constructor<"(pass_id, pass_name, artifact)", &new_transform>();
  c.getter<"pass_id", &get_pass_id>();
  c.getter<"pass_name", &get_pass_name>();
  c.getter<"artifact", &get_artifact>();
  // Matches the attribute path set in `PyPassEntry::define`, not the C++ struct name.
  c.attribute("__qualname__", &text_attribute<"PyPassEntry.Transform">);
  // Follows the constructor's parameter order, so a positional class pattern binds `pass_id`,
  // `pass_name`, `artifact` in that order.
  c.attribute("__match_args__", &names_attribute<"pass_id", "pass_name", "artifact">);
}

void PyAnalysisEntry::define(ClassBuilder<PyAnalysisEntry>& c) {
  // Holds only a pass name: it has no artifact getter.
  c.doc("An analysis pass (no artifact, not reversed)");
  c.constructor<"(pass_name)", &new_analysis>();
  c.getter<"pass_name", &get_pass_name>();
  c.attribute("__qualname__", &text_attribute<"PyPassEntry.Analysis">);
  c.attribute("__match_args__", &names_attribute<"pass_name">);
}

void PyMetaAnalysisEntry::define(ClassBuilder<PyMetaAnalysisEntry>& c) {
  c.doc("A meta-analysis pass (no artifact, not reversed)");
  c.constructor<"(pass_name)", &new_meta_analysis>();
  c.getter<"pass_name", &get_pass_name>();
  c.attribute("__qualname__", &text_attribute<"PyPassEntry.MetaAnalysis">);
  c.attribute("__match_args__", &names_attribute<"pass_name">);
}

void PyPipelineEntry::define(ClassBuilder<PyPipelineEntry>& c) {
  c.doc("A nested sub-pipeline");
  // The record getter copies the nested record on each read.
  c.constructor<"(name, record)", &new_pipeline>();
  c.getter<"name", &get_name>();
  c.getter<"record", &get_record>();
  c.attribute("__qualname__", &text_attribute<"PyPassEntry.Pipeline">);
  c.attribute("__match_args__", &names_attribute<"name", "record">);
}

void PyControlFlowEntry::define(ClassBuilder<PyControlFlowEntry>& c) {
  c.doc("A nested sub-pipeline originating from a ControlFlow");
  // Carries both the pass's name and the sub-pipeline's name, in constructor order.
  c.constructor<"(pass_name, name, record)", &new_control_flow>();
  c.getter<"pass_name", &get_pass_name>();
  c.getter<"name", &get_name>();
  c.getter<"record", &get_record>();
  c.attribute("__qualname__", &text_attribute<"PyPassEntry.ControlFlow">);
  c.attribute("__match_args__", &names_attribute<"pass_name", "name", "record">);
}

// Shaped like the transform variant, with the same three fields, but given no docstring.
void PyCompositeEntry::define(ClassBuilder<PyCompositeEntry>& c) {
  c.constructor<"(pass_id, pass_name, artifact)", &new_composite>();
  c.getter<"pass_id", &get_pass_id>();
  c.getter<"pass_name", &get_pass_name>();
  c.getter<"artifact", &get_artifact>();
  c.attribute("__qualname__", &text_attribute<"PyPassEntry.Composite">);
  c.attribute("__match_args__", &names_attribute<"pass_id", "pass_name", "artifact">);
}

}  // namespace ov::py
