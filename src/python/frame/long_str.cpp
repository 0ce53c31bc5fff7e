// str objects of long texts: measured, then filled a piece at a time.
#include "python/frame/long_str.hpp"

#include "core/utils/utf8_units.hpp"
#include "python/frame/convert.hpp"
#include "python/frame/results.hpp"

namespace ov::py {

namespace {

// Below this the interpreter's own decoder takes a millisecond or less.
constexpr size_t kLongText = size_t{1} << 20;

}  // namespace

PyResult<PyRef> make_long_str(std::string_view text) {
  if (text.size() < kLongText) return make_str(text);
  InterruptPoll poll;
  const std::optional<Utf8Extent> extent = OV_TRY(as_py_result(measure_utf8(text, poll)));
  // A text that is not UTF-8 fails as the interpreter's decoder fails on it.
  if (!extent) return make_str(text);
  PyRef str = PyRef::steal(
      PyUnicode_New(static_cast<Py_ssize_t>(extent->chars), static_cast<Py_UCS4>(extent->max)));
  if (!str) return py_fail_fetched();
  void* data = PyUnicode_DATA(str.get());
  switch (PyUnicode_KIND(str.get())) {
    case PyUnicode_1BYTE_KIND:
      OV_TRY(as_py_result(copy_utf8(text, static_cast<uint8_t*>(data), poll)));
      break;
    case PyUnicode_2BYTE_KIND:
      OV_TRY(as_py_result(copy_utf8(text, static_cast<uint16_t*>(data), poll)));
      break;
    default:
      OV_TRY(as_py_result(copy_utf8(text, static_cast<uint32_t*>(data), poll)));
      break;
  }
  return str;
}

}  // namespace ov::py
