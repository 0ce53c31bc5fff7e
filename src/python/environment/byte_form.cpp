// Error conversion and bytes objects shared by the byte-form methods.
#include "python/environment/byte_form.hpp"

#include <algorithm>
#include <cstring>
#include <variant>

#include "base/interrupt.hpp"
#include "python/error/into_py_err.hpp"
#include "python/frame/convert.hpp"

namespace ov::py {

PendingPyError read_error_to_py(const ReadError& error) {
  if (const auto* io = std::get_if<IoError>(&error)) {
    PyErr_SetString(PyExc_OSError, io->message.c_str());
    return PendingPyError::fetch();
  }
  return into_py_err(std::get<Error>(error));
}

PyResult<PyRef> make_bytes(ByteView data) {
  const auto n = static_cast<Py_ssize_t>(data.size());
  // Copied a few megabytes at a time with a step of the poll between two: gigabytes of a large
  // solution take a second to copy.
  constexpr size_t kPiece = size_t{1} << 22;
  if (data.size() <= kPiece) {
    PyObject* bytes = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data.data()), n);
    if (bytes == nullptr) return py_fail_fetched();
    return PyRef::steal(bytes);
  }
  PyRef bytes = PyRef::steal(PyBytes_FromStringAndSize(nullptr, n));
  if (!bytes) return py_fail_fetched();
  char* out = PyBytes_AS_STRING(bytes.get());
  InterruptPoll poll;
  for (size_t at = 0; at < data.size(); at += kPiece) {
    OV_TRY(as_py_result(poll.step(1024)));
    std::memcpy(out + at, data.data() + at, std::min(kPiece, data.size() - at));
  }
  return bytes;
}

}  // namespace ov::py
