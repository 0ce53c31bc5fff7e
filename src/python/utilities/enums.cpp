// Registration of the six enumeration classes and their capsule blocks.
#include "python/utilities/enums.hpp"

namespace ov::py {

// The six entries each name one enumeration wrapper class and then attach, under that class's own
// ClassId, the block its capsule_block() returns. Every id used for a block belongs to the class
// named just above it.
OV_PY_CLASS(PyComparator);
OV_PY_METHOD_BLOCK(ClassId::PyComparator, PyComparator::capsule_block());
OV_PY_CLASS(PyValueSource);
OV_PY_METHOD_BLOCK(ClassId::PyValueSource, PyValueSource::capsule_block());
OV_PY_CLASS(PyCtype);
OV_PY_METHOD_BLOCK(ClassId::PyCtype, PyCtype::capsule_block());
OV_PY_CLASS(PySense);
OV_PY_METHOD_BLOCK(ClassId::PySense, PySense::capsule_block());
OV_PY_CLASS(PyVtype);
OV_PY_METHOD_BLOCK(ClassId::PyVtype, PyVtype::capsule_block());
OV_PY_CLASS(PyTranslationTarget);
OV_PY_METHOD_BLOCK(ClassId::PyTranslationTarget, PyTranslationTarget::capsule_block());

}  // namespace ov::py
