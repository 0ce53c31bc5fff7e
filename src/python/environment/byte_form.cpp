// Error conversion and bytes objects shared by the byte-form methods.
#include "python/environment/byte_form.hpp"

#include <variant>

#include "python/error/into_py_err.hpp"

namespace ov::py {

PendingPyError read_error_to_py(const ReadError& error) {
  if (const auto* io = std::get_if<IoError>(&error)) {
    PyErr_SetString(PyExc_OSError, io->message.c_str());
    return PendingPyError::fetch();
  }
  return into_py_err(std::get<Error>(error));
}

PyResult<PyRef> make_bytes(const Bytes& data) {
  PyObject* bytes = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data.data()),
                                              static_cast<Py_ssize_t>(data.size()));
  if (bytes == nullptr) return py_fail_fetched();
  return PyRef::steal(bytes);
}

}  // namespace ov::py
