// `PyEnvironment`'s class definition and its extractor.
#include "python/environment/py_environment.hpp"

#include "python/utilities/extract_objects.hpp"

namespace ov::py {

PyResult<EnvHandle> PyEnvironment::extract(PyObject* object) {
  return extract_held<PyEnvironment>(object, "_env", "Expected (Py)Environment");
}

OV_PY_CLASS(PyEnvironment);

}  // namespace ov::py
