// `PyTransformationRecord`: entries, search, byte form and the mapping of solutions back; and the
// conversion of pass errors that attaches a failed run's record to its exception.
#include "python/transform/entry/py_record.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "python/environment/byte_form.hpp"
#include "python/error/into_py_err.hpp"
#include "python/frame/class_builder.hpp"
#include "python/transform/entry/py_pass_entry.hpp"
#include "python/transform/pass/pass_args.hpp"
#include "python/transform/payload_copy.hpp"
#include "python/utilities/byte_args.hpp"
#include "transpiler/record_copy.hpp"
#include "transpiler/record_message.hpp"

namespace ov::py {

PyResult<TransformationRecord> PyTransformationRecord::extract(PyObject* object) {
  return copy_payload<PyTransformationRecord>(object, copy_record);
}

namespace {

// A failure to make the record object or to set the attribute is dropped: the exception is
// raised without `record` rather than replaced by that failure.
void attach_record(PyObject* exception, TransformationRecord record) {
  auto wrapped = PyTransformationRecord::wrap(std::move(record));
  if (!wrapped) {
    PyRef discarded = PyRef::steal(std::move(wrapped).error().into_instance());
    return;
  }
  if (PyObject_SetAttrString(exception, "record", wrapped->get()) < 0) PyErr_Clear();
}

}  // namespace

// The record goes to the exception as it came, never through the error: a copy of millions of
// entries out of the error would be a pause no poll breaks. A stop is raised as itself, with no
// record, as `into_error_with_record` gives it.
PendingPyError error_to_pyerr_with_record(TranspileError error,
                                          std::optional<TransformationRecord> record) {
  if (error.interrupted()) record.reset();
  const Error converted = std::move(error).into_error();
  PendingPyError raised = into_py_err(converted);
  if (!record) return raised;
  PyObject* exception = std::move(raised).into_instance();
  attach_record(exception, std::move(*record));
  return PendingPyError::made(exception);
}

namespace {

// Entries may hold artifacts of gigabytes, and a record millions of entries: each is copied and
// made an object in turn, so that a stop frees no more than the objects made so far.
PyResult<PyRef> entries(const TransformationRecord& self) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(self.entries.size())));
  if (!list) return py_fail_fetched();
  InterruptPoll poll;
  for (size_t i = 0; i < self.entries.size(); ++i) {
    PyRef entry =
        OV_TRY(PyPassEntry::from_entry(OV_TRY(as_py_result(copy_entry(self.entries[i], poll)))));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), entry.release());
  }
  return list;
}

PyResult<PassEntry> find(const TransformationRecord& self, std::string_view query, bool exact) {
  const PassEntry* found = OV_TRY(pass_result(self.find(query, exact)));
  InterruptPoll poll;
  return as_py_result(copy_entry(*found, poll));
}

PyResult<Solution> backward(const TransformationRecord& self, SolutionArg solution) {
  Solution copy = OV_TRY(as_py_result(solution.copy()));
  return pass_result(self.backward(std::move(copy)));
}

PyResult<PyRef> encode(const TransformationRecord& self, Given<CompressArg> compress,
                       Optional<int32_t> level) {
  const Bytes blob =
      OV_TRY(as_py_result(encode_transformation_record(self, compress_of(compress), level)));
  return make_bytes(blob);
}

PyResult<TransformationRecord> decode(PyTypeObject*, BytesArg data) {
  auto decoded = decode_transformation_record(byte_view(data.data));
  if (!decoded) return py_fail(read_error_to_py(decoded.error()));
  return std::move(*decoded);
}

}  // namespace

void PyTransformationRecord::define(ClassBuilder<PyTransformationRecord>& c) {
  c.getter<"entries", &entries>();
  c.method<"backward(solution)", &backward>();
  c.method<"encode(compress=True, level=3)", &encode>();
  c.class_method<"decode(data)", &decode>();
  c.method<"find(query, exact)", &find>();
}

}  // namespace ov::py
