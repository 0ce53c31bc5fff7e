// Sample keys, sample dicts and lists of them from Python objects.
#include "python/sol/sample_args.hpp"

#include <string>
#include <utility>

#include "python/utilities/list_args.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

PyResult<SampleKey> extract_sample_key(PyObject* object) {
  if (PyUnicode_Check(object)) return SampleKey(std::string(OV_TRY(extract_str(object))));
  auto variable = PyVariable::extract(object);
  if (variable) return SampleKey(std::move(*variable));
  return py_fail_fixed(PyExc::TypeError, "keys have to be 'str' or 'Variable'");
}

PyResult<SampleDict> extract_sample_dict(PyObject* object) {
  OV_TRY(check_dict_argument(object));
  const Py_ssize_t size = PyDict_GET_SIZE(object);
  SampleDict sample(static_cast<size_t>(size));
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(object, &position, &key, &value)) {
    PyRef held_key = PyRef::borrow(key);
    PyRef held_value = PyRef::borrow(value);
    SampleKey sample_key = OV_TRY(extract_sample_key(key));
    const double number = OV_TRY(extract_float(value));
    // A key's `_v` lookup or a value's float conversion may run Python code on the dict.
    if (PyDict_GET_SIZE(object) != size) return py_fail(dict_changed_error());
    OV_TRY(as_py_result(sample.insert(std::move(sample_key), number)));
  }
  return sample;
}

PyResult<std::vector<SampleDict>> extract_sample_list(PyObject* object) {
  OV_TRY(check_list_argument(object));
  return read_list_items<SampleDict>(object, &extract_sample_dict);
}

}  // namespace ov::py
