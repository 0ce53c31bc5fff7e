// The view and iterator classes of a solution. Each member reads the shared solution under its
// read lock for the read only, checked row by row by the core views, and builds its Python
// objects after the lock is released.
#include "python/sol/solution_views.hpp"

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/solution/sample_listing.hpp"
#include "core/solution/sample_view.hpp"
#include "python/frame/class_builder.hpp"
#include "python/frame/results.hpp"
#include "python/utilities/polled_list.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

// Converts according to the kind tag. Binary and Spin go through the `long` constructor, Integer
// through `long long`, and Real becomes a float.
PyResult<PyRef> ToPy<SampleValue>::convert(SampleValue value) {
  PyObject* object = nullptr;
  switch (value.kind) {
    case ColumnKind::Binary:
      object = PyLong_FromLong(value.binary);
      break;
    case ColumnKind::Spin:
      object = PyLong_FromLong(value.spin);
      break;
    case ColumnKind::Integer:
      object = PyLong_FromLongLong(value.integer);
      break;
    case ColumnKind::Real:
      object = PyFloat_FromDouble(value.real);
      break;
  }
  // The C API creation functions return null with a Python error set on failure (e.g. out of
  // memory); that error is taken up here.
  if (object == nullptr) return py_fail_fetched();
  // The new reference is owned by the `PyRef` from here on.
  return PyRef::steal(object);
}

// The class check comes first, so the borrow is only tried on a real `PySampleView`.
PyResult<SampleRef> PySampleView::extract(PyObject* object) {
  OV_TRY(downcast(object));
  // The guard is named so that it stays alive until the return; the payload is copied while it is
  // held.
  auto borrow = OV_TRY(PySampleView::borrow(object));
  return payload(object);
}

// The extractor of the sample-view form of `PyExpression.evaluate_sample`.

namespace {

// Returns a new reference to the object itself, as an iterator's `__iter__` must.
PyRef self_iterator(PyObject* self) { return PyRef::borrow(self); }

// Positions only move forward; an exhausted walk stays exhausted.
void advance(uint64_t& position) {
  // The position stops at the maximum instead of wrapping to 0. For example, a position at the
  // maximum stays there, so it keeps comparing as past the end.
  if (position != std::numeric_limits<uint64_t>::max()) ++position;
}

// A dict of each name's flag at one row.
PyResult<PyRef> flags_dict(std::optional<FlagsAtRow> flags) {
  // A row with no flags gives None, not an empty dict.
  if (!flags) return none();
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return py_fail_fetched();
  // The hook is asked once per entry, so building a large dict can be interrupted.
  InterruptPoll poll;
  for (const auto& [name, flag] : *flags) {
    OV_TRY(as_py_result(poll.step()));
    PyRef key = OV_TRY(ToPy<std::string_view>::convert(name));
    // `PyDict_SetItem` adds its own references, so the borrowed `Py_True`/`Py_False` and the owned
    // key both stay valid.
    if (PyDict_SetItem(dict.get(), key.get(), flag ? Py_True : Py_False) < 0) {
      return py_fail_fetched();
    }
  }
  return dict;
}

// ---- PyResultView ----

template <auto Read>
auto result_field(const ResultRef& self) {
  // The view holds a raw pointer into the locked solution, so it must not outlive the guard. The
  // lock is held only for this one read.
  const auto solution = self.solution.read();
  // Calls the given member on a temporary view of the row; `&ResultView::count`, for example,
  // yields the `counts` getter.
  return (ResultView{&*solution, self.row}.*Read)();
}

// The flags are copied out under the lock; the dict is built after `result_field`'s guard has
// gone.
PyResult<PyRef> result_constraints(const ResultRef& self) {
  std::optional<FlagsAtRow> flags =
      OV_TRY(as_py_result(result_field<&ResultView::constraints>(self)));
  return flags_dict(std::move(flags));
}

PyResult<PyRef> result_bounds(const ResultRef& self) {
  std::optional<FlagsAtRow> flags =
      OV_TRY(as_py_result(result_field<&ResultView::variable_bounds>(self)));
  return flags_dict(std::move(flags));
}

// Shares the handle without locking. The row is not checked here but when the sample view reads
// it.
SampleRef result_sample(const ResultRef& self) { return SampleRef{self.solution, self.row}; }

template <class View>
Result<std::string> row_text(const View& self) {
  const auto solution = self.solution.read();
  return SampleView{&*solution, self.row}.text();
}

// Returns the position as it was before `advance`. With 3 samples, successive calls give rows 0, 1
// and 2, then none. The sample count is read afresh on each call.
std::optional<ResultRef> next_result(ResultCursor& cursor) {
  const uint64_t position = cursor.position;
  const size_t n = cursor.solution.read()->num_samples();
  advance(cursor.position);
  if (position >= n) return std::nullopt;
  return ResultRef{cursor.solution, position};
}

// ---- PySampleView ----

size_t sample_length(const SampleRef& self) { return self.solution.read()->samples.size(); }

// The name of a variable object, read under its own borrow.
PyResult<std::string> variable_name(PyObject* variable) {
  // The variable's handle is copied out under the object's borrow. The inner scope ends that
  // borrow before `name()` runs.
  std::optional<VarRef> var;
  {
    auto borrow = OV_TRY(PyVariable::borrow(variable));
    var.emplace(PyVariable::payload(variable));
  }
  return as_py_result(var->name());
}

// A position, a column name, a variable, or an object whose `_v` holds a variable.
PyResult<SampleValue> sample_item(const SampleRef& self, PyObject* index) {
  // Anything accepted by the index protocol that converts to an `unsigned long long` is taken as a
  // position.
  if (PyRef number = PyRef::steal(PyNumber_Index(index))) {
    const unsigned long long position = PyLong_AsUnsignedLongLong(number.get());
    // `(unsigned long long)-1` together with a set error is how `PyLong_AsUnsignedLongLong`
    // signals failure.
    if (!(position == static_cast<unsigned long long>(-1) && PyErr_Occurred())) {
      const auto solution = self.solution.read();
      // The cast position is checked against the row by `sample_value`.
      return as_py_result(solution->sample_value(self.row, static_cast<size_t>(position)));
    }
  }
  // Clears the error left by the failed number path, so the name forms start clean. OV_TRY passes
  // on any error it does not discard.
  OV_TRY(discard_ordinary_error());
  std::string name;
  if (PyUnicode_Check(index)) {
    name = std::string(OV_TRY(extract_str(index)));
  } else if (PyVariable::is_instance(index)) {
    name = OV_TRY(variable_name(index));
  } else {
    // `_v` must hold a `PyVariable`; otherwise the attribute error or the downcast error is the
    // result.
    PyRef held = PyRef::steal(PyObject_GetAttrString(index, "_v"));
    if (!held) return py_fail_fetched();
    OV_TRY(PyVariable::downcast(held.get()));
    name = OV_TRY(variable_name(held.get()));
  }
  // The name is fully read before the lock is taken, so no variable borrow is held during the
  // lookup.
  const auto solution = self.solution.read();
  return as_py_result(solution->sample_value(self.row, std::string_view(name)));
}

// Starts a new value iterator at position 0 on the same handle and row; each step reads the
// solution again.
ValueCursor sample_values(const SampleRef& self) { return ValueCursor{self.solution, self.row}; }

PyResult<PyRef> to_dict(const SampleRef& self) {
  // The lambda runs at once, so the read guard ends before the Python dict is built.
  std::vector<std::pair<std::string, SampleValue>> entries = OV_TRY(as_py_result([&] {
    const auto solution = self.solution.read();
    return SampleView{&*solution, self.row}.entries();
  }()));
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return py_fail_fetched();
  InterruptPoll poll;
  for (auto& [name, value] : entries) {
    OV_TRY(as_py_result(poll.step()));
    PyRef key = OV_TRY(ToPy<std::string_view>::convert(name));
    PyRef item = OV_TRY(ToPy<SampleValue>::convert(value));
    if (PyDict_SetItem(dict.get(), key.get(), item.get()) < 0) return py_fail_fetched();
  }
  return dict;
}

// ---- PySamplesIterator ----

std::optional<SampleRef> next_sample(SamplesCursor& cursor) {
  // Works like `next_result`: the position is read, then advanced, then compared with a fresh
  // sample count.
  const uint64_t position = cursor.position;
  const size_t n = cursor.solution.read()->num_samples();
  advance(cursor.position);
  if (position >= n) return std::nullopt;
  return SampleRef{cursor.solution, position};
}

size_t samples_length(const SamplesCursor& self) { return self.solution.read()->num_samples(); }

using Index = __int128;

// Builds the text by hand for 128-bit values. The magnitude is negated in unsigned arithmetic, so
// the most negative value does not overflow. For -205, digits are prepended as 5, 05, 205, then
// the sign gives -205.
std::string decimal(Index value) {
  if (value == 0) return "0";
  const bool negative = value < 0;
  unsigned __int128 magnitude =
      negative ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
  std::string digits;
  while (magnitude != 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  }
  if (negative) digits.insert(digits.begin(), '-');
  return digits;
}

// An integer through the index protocol, within 128 signed bits.
PyResult<Index> index_value(PyObject* object) {
  // `PyLong_AsNativeBytes` reports how many bytes the signed value needs. For example, 2**127
  // needs 17, which is more than the 16 available, so it gives the range error.
  PyRef number = PyRef::steal(PyNumber_Index(object));
  if (!number) return py_fail_fetched();
  Index value = 0;
  const Py_ssize_t needed =
      PyLong_AsNativeBytes(number.get(), &value, sizeof value, Py_ASNATIVEBYTES_NATIVE_ENDIAN);
  // A negative count means the conversion failed with a Python error set.
  if (needed < 0) return py_fail_fetched();
  if (static_cast<size_t>(needed) > sizeof value) return py_fail(integer_range_error());
  return value;
}

PyResult<void> check_non_negative(Index value) {
  if (value < 0) {
    return py_fail(PyExc::ValueError,
                   "Expected a non-negative number, received: " + decimal(value));
  }
  return {};
}

// A non-negative index as a row or position; one beyond every size stays beyond them (the
// out-of-range messages show the integer itself).
uint64_t saturated(Index value) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // A value above the `uint64_t` maximum becomes the maximum, which no size reaches, so the bounds
  // check still fails. For example, 2**70 becomes the maximum, while the message shows 2**70
  // itself.
  return value > static_cast<Index>(kMax) ? kMax : static_cast<uint64_t>(value);
}

}  // namespace

// `samples[i]` or `samples[i, j]`.
struct SamplesIndexArg {
  Index sample;
  std::optional<Index> position;

  static PyResult<SamplesIndexArg> extract(PyObject* object) {
    // A discardable failure of the single form is dropped for the pair form's; any other (a
    // stop, a RecursionError, a MemoryError) is the failure.
    auto single = index_value(object);
    if (single) {
      OV_TRY(check_non_negative(*single));
      return SamplesIndexArg{*single, std::nullopt};
    }
    OV_TRY(propagate_stop(single));
    // Accepts only a 2-tuple of indices.
    PyObject* pair = OV_TRY(extract_tuple(object, 2));
    const Index sample = OV_TRY(index_value(PyTuple_GET_ITEM(pair, 0)));
    const Index position = OV_TRY(index_value(PyTuple_GET_ITEM(pair, 1)));
    // Both items are converted before either is checked, so a non-integer second item is reported
    // ahead of a negative first one. `samples[1, -2]` gives the message "Expected a non-negative
    // number, received: -2".
    OV_TRY(check_non_negative(sample));
    OV_TRY(check_non_negative(position));
    return SamplesIndexArg{sample, position};
  }
};

template <>
struct FromPy<SamplesIndexArg> : ExtractVia<&SamplesIndexArg::extract> {};

namespace {

PyResult<PyRef> samples_item(const SamplesCursor& self, SamplesIndexArg index) {
  // With 3 samples, `samples[5]` fails with "index '5' out of bounds for '3' num samples".
  const uint64_t sample = saturated(index.sample);
  if (!index.position) {
    const size_t n = self.solution.read()->num_samples();
    if (sample >= n) {
      return py_fail(PyExc::IndexError, "index '" + decimal(index.sample) +
                                            "' out of bounds for '" + std::to_string(n) +
                                            "' num samples");
    }
    return ToPy<SampleRef>::convert(SampleRef{self.solution, sample});
  }
  const uint64_t position = saturated(*index.position);
  // The value and both sizes come from one lookup under one lock, so the message matches the
  // check. The pair form gives a float for every column kind.
  const PairLookup found = lookup_pair(*self.solution.read(), sample, position);
  if (!found.value) {
    return py_fail(PyExc::IndexError,
                   "index '(" + decimal(index.sample) + ", " + decimal(*index.position) +
                       ")' out of bounds for '(" + std::to_string(found.num_samples) + ", " +
                       std::to_string(found.sample_len) + ")' (num samples, sample len)");
  }
  return ToPy<double>::convert(*found.value);
}

Result<std::string> samples_text(const SamplesCursor& self) {
  return ov::samples_text(*self.solution.read());
}

// Rows made into lists with no lock held, asking the interrupt hook as they go.
Result<PolledList<std::vector<SampleValue>>> tolist(const SamplesCursor& self) {
  // `sample_rows` runs under the read lock; the `PolledList` is turned into Python lists after the
  // lock is released.
  return PolledList<std::vector<SampleValue>>{OV_TRY(sample_rows(*self.solution.read()))};
}

// ---- PySampleIterator ----

std::optional<SampleValue> next_value(ValueCursor& cursor) {
  // The position is advanced before the read. Any failure of `sample_value` ends the iteration
  // without raising.
  const uint64_t position = cursor.position;
  advance(cursor.position);
  auto value = cursor.solution.read()->sample_value(cursor.row, static_cast<size_t>(position));
  if (!value) return std::nullopt;
  return *value;
}

size_t value_count(const ValueCursor& self) { return self.solution.read()->samples.size(); }

}  // namespace

void PyResultView::define(ClassBuilder<PyResultView>& c) {
  // The Python name is `counts`, read through `ResultView::count`.
  c.getter<"counts", &result_field<&ResultView::count>>();
  c.getter<"obj_value", &result_field<&ResultView::obj_value>>();
  c.getter<"raw_energy", &result_field<&ResultView::raw_energy>>();
  c.getter<"feasible", &result_field<&ResultView::feasible>>();
  c.getter<"constraints", &result_constraints>();
  c.getter<"variable_bounds", &result_bounds>();
  c.getter<"sample", &result_sample>();
  // A result view prints the same row text as its sample view.
  c.slot<Py_tp_str, &row_text<ResultRef>>();
}

void PyResultIterator::define(ClassBuilder<PyResultIterator>& c) {
  c.slot<Py_tp_iter, &self_iterator>();
  c.slot<Py_tp_iternext, &next_result>();
}

void PySampleView::define(ClassBuilder<PySampleView>& c) {
  c.slot<Py_mp_length, &sample_length>();
  c.slot<Py_mp_subscript, &sample_item, "__getitem__(index)">();
  // Iterating a sample view gives a new value iterator, not the view itself.
  c.slot<Py_tp_iter, &sample_values>();
  c.slot<Py_tp_str, &row_text<SampleRef>>();
  c.method<"to_dict()", &to_dict>();
}

void PySamplesIterator::define(ClassBuilder<PySamplesIterator>& c) {
  c.slot<Py_tp_iter, &self_iterator>();
  c.slot<Py_tp_iternext, &next_sample>();
  // Length and subscripting read the solution directly; they do not move the iteration position.
  c.slot<Py_mp_length, &samples_length>();
  c.slot<Py_mp_subscript, &samples_item, "__getitem__(index)">();
  c.slot<Py_tp_str, &samples_text>();
  c.method<"tolist()", &tolist>();
}

void PySampleIterator::define(ClassBuilder<PySampleIterator>& c) {
  c.slot<Py_tp_iter, &self_iterator>();
  c.slot<Py_tp_iternext, &next_value>();
  c.slot<Py_mp_length, &value_count>();
}

}  // namespace ov::py
