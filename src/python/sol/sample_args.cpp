// Sample keys, sample dicts and lists of them from Python objects.
#include "python/sol/sample_args.hpp"

#include <string>
#include <utility>

#include "python/utilities/list_args.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

// A str is checked first, so it is always taken as a name and never tried as a variable. A failure
// of the variable extractor reaches the caller only when propagate_stop passes it on; otherwise it
// is replaced by the fixed TypeError.
PyResult<SampleKey> extract_sample_key(PyObject* object) {
  if (PyUnicode_Check(object)) return SampleKey(std::string(OV_TRY(extract_str(object))));
  auto variable = PyVariable::extract(object);
  if (variable) return SampleKey(std::move(*variable));
  OV_TRY(propagate_stop(variable));
  return py_fail_fixed(PyExc::TypeError, "keys have to be 'str' or 'Variable'");
}

PyResult<SampleDict> extract_sample_dict(PyObject* object) {
  OV_TRY(check_dict_argument(object));
  SampleDict sample(static_cast<size_t>(PyDict_GET_SIZE(object)));
  // Each key is converted before its value. The first failing key, value or insert stops the walk
  // and becomes the result; as_py_result turns insert's core error (such as `VariableNotExisting`)
  // into a Python one.
  OV_TRY(for_each_dict_entry(object, [&](PyObject* key, PyObject* value) -> PyResult<void> {
    SampleKey sample_key = OV_TRY(extract_sample_key(key));
    return as_py_result(sample.insert(std::move(sample_key), OV_TRY(extract_float(value))));
  }));
  return sample;
}

PyResult<std::vector<SampleDict>> extract_sample_list(PyObject* object) {
  OV_TRY(check_list_argument(object));
  // The argument check runs before any item is read. Items are then converted one by one, in list
  // order, by `extract_sample_dict`.
  return read_list_items<SampleDict>(object, &extract_sample_dict);
}

}  // namespace ov::py
