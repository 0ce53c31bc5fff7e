// `PyPassEntry` and its six variant classes (`PyPassEntry.Transform`, ...): read-only views of
// one entry of a transformation record.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/frame/convert.hpp"
#include "python/frame/py_class.hpp"
#include "transpiler/record.hpp"

namespace ov::py {

// Every class of the family lays its instances out alike (the entry, then the borrow flag), so
// the base class's text slot reads an instance of any variant.
struct PyPassEntry : PyClass<PyPassEntry, ClassId::PyPassEntry, PassEntry> {
  /// A new object of the variant class of the entry's kind, owning the entry.
  static PyResult<PyRef> from_entry(PassEntry entry);

  static void define(ClassBuilder<PyPassEntry>& c);
};

struct PyTransformEntry : PyClass<PyTransformEntry, ClassId::Transform, PassEntry> {
  static void define(ClassBuilder<PyTransformEntry>& c);
};
struct PyAnalysisEntry : PyClass<PyAnalysisEntry, ClassId::Analysis, PassEntry> {
  static void define(ClassBuilder<PyAnalysisEntry>& c);
};
struct PyMetaAnalysisEntry : PyClass<PyMetaAnalysisEntry, ClassId::MetaAnalysis, PassEntry> {
  static void define(ClassBuilder<PyMetaAnalysisEntry>& c);
};
struct PyPipelineEntry : PyClass<PyPipelineEntry, ClassId::Pipeline, PassEntry> {
  static void define(ClassBuilder<PyPipelineEntry>& c);
};
struct PyControlFlowEntry : PyClass<PyControlFlowEntry, ClassId::ControlFlow, PassEntry> {
  static void define(ClassBuilder<PyControlFlowEntry>& c);
};
struct PyCompositeEntry : PyClass<PyCompositeEntry, ClassId::Composite, PassEntry> {
  static void define(ClassBuilder<PyCompositeEntry>& c);
};

template <>
struct ToPy<PassEntry> {
  static PyResult<PyRef> convert(PassEntry entry) {
    return PyPassEntry::from_entry(std::move(entry));
  }
};

}  // namespace ov::py
