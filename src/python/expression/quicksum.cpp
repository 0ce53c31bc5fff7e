// The module function `quicksum`: sums expressions, variables and numbers into one accumulating
// expression in place.
#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/ops/sum_accumulator.hpp"
#include "python/expression/operand.hpp"
#include "python/expression/py_expression.hpp"
#include "python/expression/quicksum.hpp"
#include "python/frame/class_builder.hpp"
#include "python/frame/results.hpp"
#include "python/utilities/extract_objects.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

namespace {

// Items are read and added a block at a time: Python code (attribute reads of wrappers) runs
// only while reading, and no core lock is held then.
constexpr size_t kBlock = 4096;
// An iterator is drawn this many items at a time, each batch added before the next is drawn,
// so the items held at once (the terms of temporaries such as `c * x * y`) stay bounded. An
// item is read when its batch is added, after the items drawn with it.
constexpr size_t kDrawBatch = 4096;

// The record of an expression held by value in an item, its term or entry appended to `terms`
// or `pairs`.
Taken taken_of(const SmallExpr& small, uint32_t env_slot, std::vector<OneVarTerm>& terms,
               std::vector<PairTerm>& pairs) {
  Taken entry{env_slot, 0, 0, false, small.offset, nullptr};
  if (small.is_linear()) {
    terms.push_back({small.bias, small.first_var().idx()});
    entry.term_count = 1;
  } else {
    const EntryForm form = small.entry_form();
    pairs.push_back({form.row, form.column, form.bias});
    entry.pair_count = 1;
    entry.has_quadratic = true;
  }
  return entry;
}

// The items of one batch, then the exception that ended the drawing (if any) in the next place.
// The items of a numeric array are drawn as their values.
struct DrawnItems {
  std::vector<PyRef> items;  // a null entry stands for the next of `taken`
  std::vector<Taken> taken;
  std::vector<OneVarTerm> taken_terms;
  std::vector<PairTerm> taken_pairs;
  std::vector<EnvHandle> environments;  // of the taken expressions, each once
  std::vector<double> numbers;
  std::optional<PendingPyError> failure;
  // While every item is an exact variable, expression or number (no attribute to read), the
  // position of the last that names an environment spares the inference its pass.
  bool plain = true;
  std::optional<size_t> last_named;

  void note(PyObject* item, PyTypeObject* variable_type, PyTypeObject* expression_type) {
    PyTypeObject* type = Py_TYPE(item);
    if (type == variable_type || type == expression_type) {
      last_named = items.size();
    } else if (type != &PyFloat_Type && type != &PyLong_Type && type != &PyBool_Type) {
      plain = false;
    }
  }

  /// Drops the items of a batch once they are added.
  void clear() {
    items.clear();
    taken.clear();
    taken_terms.clear();
    taken_pairs.clear();
    environments.clear();
    numbers.clear();
  }

  // The entries of a quadratic store into the arena; false (nothing kept) for an empty store or
  // one holding a zero or an empty row, which is taken whole to be added as it stands.
  bool take_pairs(const Quadratic& store, Taken& entry) {
    const size_t before = taken_pairs.size();
    for (const TwoVarTerm& row : store.adj) {
      if (row.neighborhood.empty()) break;
      for (const OneVarTerm& t : row.neighborhood) {
        if (t.bias == 0.0) break;
        taken_pairs.push_back({row.idx, t.idx, t.bias});
      }
    }
    const size_t kept = taken_pairs.size() - before;
    size_t stored = 0;
    for (const TwoVarTerm& row : store.adj)
      stored += row.neighborhood.empty() ? 1 : row.neighborhood.size();
    if (kept == 0 || kept != stored) {
      taken_pairs.resize(before);
      return false;
    }
    entry.pair_count = static_cast<uint32_t>(kept);
    entry.has_quadratic = true;
    return true;
  }

  uint32_t environment_slot(const EnvHandle& env) {
    for (size_t i = 0; i < environments.size(); ++i) {
      if (environments[i].same(env)) return static_cast<uint32_t>(i);
    }
    environments.push_back(env);
    return static_cast<uint32_t>(environments.size() - 1);
  }

  // Takes the terms of an item holding its expression by value (`c * x`, `c * x * y`); the
  // object is not changed, so it may be held elsewhere too.
  bool take_small(PyObject* item) {
    const SmallExpr* small = PyExpression::small_of(item);
    if (small == nullptr) return false;
    const uint32_t slot = environment_slot(small->first_var().env());
    taken.push_back(taken_of(*small, slot, taken_terms, taken_pairs));
    return true;
  }

  // Takes over the expression of an item that nothing else can reach (a temporary such as
  // `c * x`: the list holds its only reference and no other object shares its core object), so
  // the object is released at once; reading it now or when adding gives the same value. The
  // object is held exclusively meanwhile, as an edit would hold it.
  bool take_unshared(PyObject* item, PyTypeObject* expression_type) {
#ifdef Py_GIL_DISABLED
    return false;  // reference counts are not exact here
#else
    if (Py_TYPE(item) != expression_type || Py_REFCNT(item) != 1) return false;
    BorrowFlag& flag = PyExpression::object(item)->borrow;
    if (!flag.try_exclusive()) return false;
    struct Release {
      BorrowFlag& flag;
      ~Release() { flag.release_exclusive(); }
    } release{flag};
    const ExprHandle* handle = PyExpression::payload(item).expr_handle();
    // The only handle, in the only reference to the object: its lock is free and stays so.
    Expression* sole = handle != nullptr ? handle->sole_value() : nullptr;
    if (sole == nullptr) return false;
    Expression& e = *sole;
    Taken entry{environment_slot(e.environment), 0, 0, false, e.offset, nullptr};
    if (e.higher_order || (e.quadratic && !take_pairs(*e.quadratic, entry))) {
      entry.whole = std::make_unique<Expression>(std::move(e));
    } else {
      for (const OneVarTerm& t : e.linear.biases) taken_terms.push_back(t);
      entry.term_count = static_cast<uint32_t>(e.linear.biases.size());
    }
    taken.push_back(std::move(entry));
    return true;
#endif
  }
};

// An ordinary failure of the read is discarded (null result); a stop is the failure.
PyResult<PyRef> optional_attribute(PyObject* object, const char* name) {
  PyObject* value = nullptr;
  if (PyObject_GetOptionalAttrString(object, name, &value) < 0) [[unlikely]]
    OV_TRY(discard_ordinary_error());
  return PyRef::steal(value);
}

// The values of a one-dimensional buffer of a plain numeric format in native byte order, read as
// the interpreter's float conversion of its items would read them; nullopt for anything else
// (objects, half floats, other layouts), which is then iterated. A class's `__buffer__` is
// Python code: a stop it raises is the failure.
PyResult<std::optional<std::vector<double>>> numeric_values(PyObject* source) {
  if (!PyObject_CheckBuffer(source)) return std::nullopt;
  Py_buffer view;
  if (PyObject_GetBuffer(source, &view, PyBUF_FORMAT | PyBUF_C_CONTIGUOUS) < 0) {
    OV_TRY(discard_ordinary_error());
    return std::nullopt;
  }
  struct Release {
    Py_buffer* view;
    ~Release() { PyBuffer_Release(view); }
  } release{&view};
  std::string_view format = view.format != nullptr ? view.format : "B";
  if (!format.empty() && (format[0] == '@' || format[0] == '=' ||
                          (format[0] == '<' && std::endian::native == std::endian::little))) {
    format.remove_prefix(1);
  }
  if (format.size() != 1 || view.itemsize <= 0 || view.ndim > 1) return std::nullopt;
  const size_t count = static_cast<size_t>(view.len / view.itemsize);
  const auto* bytes = static_cast<const unsigned char*>(view.buf);
  auto read = [&]<class T>(T) {
    std::vector<double> out(count);
    for (size_t i = 0; i < count; ++i) {
      T value;
      std::memcpy(&value, bytes + i * sizeof(T), sizeof(T));
      out[i] = static_cast<double>(value);
    }
    return out;
  };
  const char code = format[0];
  const bool is_signed = std::string_view("bhilqn").find(code) != std::string_view::npos;
  const bool is_unsigned = std::string_view("BHILQN").find(code) != std::string_view::npos;
  switch (view.itemsize) {
    case 1:
      if (code == '?') return read(uint8_t{});
      if (is_signed) return read(int8_t{});
      if (is_unsigned) return read(uint8_t{});
      break;
    case 2:
      if (is_signed) return read(int16_t{});
      if (is_unsigned) return read(uint16_t{});
      break;
    case 4:
      if (code == 'f') return read(float{});
      if (is_signed) return read(int32_t{});
      if (is_unsigned) return read(uint32_t{});
      break;
    case 8:
      if (code == 'd') return read(double{});
      if (is_signed) return read(int64_t{});
      if (is_unsigned) return read(uint64_t{});
      break;
  }
  return std::nullopt;
}

struct Source {
  PyRef object;
  bool array_like;
};

// Array-likes (a type name holding "ARRAY" in any case) are summed over their `flatten()`.
PyResult<Source> source_of(PyObject* iterable) {
  PyRef name = PyRef::steal(PyType_GetName(Py_TYPE(iterable)));
  if (!name) return py_fail_fetched();
  PyRef upper = PyRef::steal(PyObject_CallMethod(name.get(), "upper", nullptr));
  if (!upper) return py_fail_fetched();
  PyRef marker = PyRef::steal(PyUnicode_FromString("ARRAY"));
  if (!marker) return py_fail_fetched();
  int found = PyUnicode_Contains(upper.get(), marker.get());
  if (found < 0) return py_fail_fetched();
  if (found == 0) return Source{PyRef::borrow(iterable), false};
  PyRef flat = PyRef::steal(PyObject_CallMethod(iterable, "flatten", nullptr));
  if (!flat) return py_fail_fetched();
  return Source{std::move(flat), true};
}

// Draws up to `limit` more items of `iterator` into `drawn`; true when the iteration ended (an
// exception that ended it is kept in `drawn.failure`).
bool draw_batch(PyObject* iterator, DrawnItems& drawn, size_t limit) {
  PyTypeObject* variable_type = PyVariable::type_object_or_panic();
  PyTypeObject* expression_type = PyExpression::type_object_or_panic();
  drawn.items.reserve(drawn.items.size() + limit);
  for (size_t n = 0; n < limit; ++n) {
    PyObject* raw = PyIter_Next(iterator);
    if (raw == nullptr) {
      if (PyErr_Occurred()) drawn.failure.emplace(PendingPyError::fetch());
      return true;
    }
    PyRef item = PyRef::steal(raw);
    drawn.note(item.get(), variable_type, expression_type);
    if (drawn.take_small(item.get()) || drawn.take_unshared(item.get(), expression_type)) {
      drawn.items.emplace_back();
    } else {
      drawn.items.push_back(std::move(item));
    }
  }
  return false;
}

// The whole of a numeric array, list or tuple (whose items are held already) as one batch; an
// iterator's first batch, with `iterator` set to continue it.
PyResult<DrawnItems> draw_first(PyObject* source, bool array_like, PyRef& iterator,
                                bool& finished) {
  DrawnItems drawn;
  finished = true;
  if (array_like) {
    if (auto numbers = OV_TRY(numeric_values(source))) {
      drawn.numbers = std::move(*numbers);
      return drawn;
    }
  }
  if (PyList_CheckExact(source) || PyTuple_CheckExact(source)) {
    PyRef fast = PyRef::steal(PySequence_Fast(source, ""));
    if (!fast) return py_fail_fetched();
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.get());
    PyObject** items = PySequence_Fast_ITEMS(fast.get());
    drawn.items.reserve(static_cast<size_t>(n));
    PyTypeObject* variable_type = PyVariable::type_object_or_panic();
    PyTypeObject* expression_type = PyExpression::type_object_or_panic();
    for (Py_ssize_t i = 0; i < n; ++i) {
      drawn.note(items[i], variable_type, expression_type);
      drawn.items.push_back(PyRef::borrow(items[i]));
    }
    return drawn;
  }
  iterator = PyRef::steal(PyObject_GetIter(source));
  if (!iterator) return py_fail_fetched();
  Py_ssize_t hint = PyObject_LengthHint(source, 0);
  if (hint < 0) {
    OV_TRY(discard_ordinary_error());
    hint = 0;
  }
  drawn.items.reserve(std::min<size_t>(static_cast<size_t>(hint) + 1, kDrawBatch));
  finished = draw_batch(iterator.get(), drawn, kDrawBatch);
  return drawn;
}

// The environment of an expression object, read without storing an expression it holds by
// value.
EnvHandle expression_environment(PyObject* object) {
  if (const SmallExpr* small = PyExpression::storage(object).small())
    return small->first_var().env();
  return PyExpression::payload(object).environment();
}

// A stop that ended the drawing, taken out of `drawn`: it ends the sum before anything of the
// batch is read or added.
PyResult<void> drawing_stop(DrawnItems& drawn) {
  if (!drawn.failure || drawn.failure->is_ordinary()) [[likely]]
    return {};
  PendingPyError stop = std::move(*drawn.failure);
  drawn.failure.reset();
  return py_fail(std::move(stop));
}

// The environment of the last item that names one; nullopt when none does.
PyResult<std::optional<EnvHandle>> infer_environment(DrawnItems& drawn) {
  OV_TRY(drawing_stop(drawn));
  if (drawn.plain && !drawn.failure) {
    if (!drawn.last_named) return std::optional<EnvHandle>();
    PyObject* item = drawn.items[*drawn.last_named].get();
    if (item == nullptr)
      return std::optional<EnvHandle>(drawn.environments[drawn.taken.back().env_slot]);
    if (PyVariable::is_exact(item))
      return std::optional<EnvHandle>(PyVariable::payload(item).env());
    return std::optional<EnvHandle>(expression_environment(item));
  }
  std::optional<EnvHandle> found;
  const EnvHandle* last = nullptr;  // copied once, at the end or when overtaken
  PyTypeObject* variable_type = PyVariable::type_object_or_panic();
  size_t taken = 0;
  for (const PyRef& ref : drawn.items) {
    PyObject* item = ref.get();
    if (item == nullptr) {
      last = &drawn.environments[drawn.taken[taken++].env_slot];
      continue;
    }
    if (Py_TYPE(item) == variable_type || PyVariable::is_instance(item)) {
      last = &PyVariable::payload(item).env();
      continue;
    }
    std::optional<EnvHandle> named;
    if (PyExpression::is_instance(item)) {
      named = expression_environment(item);
    } else if (PyRef held = OV_TRY(optional_attribute(item, "_expr"))) {
      OV_TRY(PyExpression::downcast(held.get()));
      named = expression_environment(held.get());
    } else if (PyRef held = OV_TRY(optional_attribute(item, "_v"))) {
      OV_TRY(PyVariable::downcast(held.get()));
      named = PyVariable::payload(held.get()).env();
    }
    if (named) {
      found = std::move(named);
      last = nullptr;
    }
  }
  if (last != nullptr) found = *last;
  // The exception that ended the drawing stands after every item.
  if (drawn.failure) return py_fail(std::move(*drawn.failure));
  return found;
}

// Reads items; the classes are looked up once per call. A variable is read in place: its object
// (kept alive by the drawn list) or `owned_` holds the handle, and a variable's handle never
// changes after creation.
class ItemReader {
 public:
  ItemReader()
      : variable_type_(PyVariable::type_object_or_panic()),
        expression_type_(PyExpression::type_object_or_panic()) {}

  /// An expression or a variable (of a subclass too) as itself, as the operators read it; any
  /// other item by its `_expr`, else its `_v`, else itself as an operand. A null item is the
  /// next taken expression.
  PyResult<SumItem> read(PyObject* item, DrawnItems& drawn) {
    if (item == nullptr) {
      const Taken& taken = drawn.taken[taken_++];
      const OneVarTerm* terms = drawn.taken_terms.data() + terms_;
      const PairTerm* pairs = drawn.taken_pairs.data() + pairs_;
      terms_ += taken.term_count;
      pairs_ += taken.pair_count;
      return SumItem(TakenItem{&taken, terms, pairs, &drawn.environments[taken.env_slot]});
    }
    // Exact variables, expressions and numbers carry neither attribute.
    PyTypeObject* type = Py_TYPE(item);
    if (type == variable_type_) return SumItem(&PyVariable::payload(item));
    if (type == &PyFloat_Type) return SumItem(PyFloat_AS_DOUBLE(item));
    if (type == expression_type_) {
      if (const SmallExpr* small = PyExpression::storage(item).small()) return read_small(*small);
    }
    if (type == expression_type_ || type == &PyLong_Type || PyExpression::is_instance(item) ||
        PyVariable::is_instance(item)) {
      return from_operand(OV_TRY(OpsOther::extract(item)));
    }
    if (PyRef held = OV_TRY(optional_attribute(item, "_expr"))) {
      return SumItem(OV_TRY(PyExpression::extract(held.get())));
    }
    if (PyRef held = OV_TRY(optional_attribute(item, "_v"))) {
      return SumItem(&owned_.emplace_back(OV_TRY(PyVariable::extract(held.get()))));
    }
    // Neither attribute: a number.
    double number = PyFloat_AsDouble(item);
    if (number != -1.0 || !PyErr_Occurred()) return SumItem(number);
    OV_TRY(discard_ordinary_error());
    return from_operand(OV_TRY(OpsOther::extract(item)));
  }

  /// Drops the handles of read wrappers and the records of expressions read by value (after
  /// their items were added).
  void clear() {
    owned_.clear();
    small_.clear();
    small_terms_.clear();
    small_pairs_.clear();
    small_environments_.clear();
  }

 private:
  // An expression held by value in an item the list holds: its record and environment live
  // here until the block is added (reading a later item may run code that drops the object's
  // form). Room for a block is made first, so no record moves meanwhile.
  SumItem read_small(const SmallExpr& small) {
    if (small_.capacity() == 0) {
      small_.reserve(kBlock);
      small_terms_.reserve(kBlock);
      small_pairs_.reserve(kBlock);
      small_environments_.reserve(kBlock);
    }
    const EnvHandle& env = small.first_var().env();
    if (small_environments_.empty() || !small_environments_.back().same(env))
      small_environments_.push_back(env);
    const OneVarTerm* terms = small_terms_.data() + small_terms_.size();
    const PairTerm* pairs = small_pairs_.data() + small_pairs_.size();
    small_.push_back(taken_of(small, 0, small_terms_, small_pairs_));
    return SumItem(TakenItem{&small_.back(), terms, pairs, &small_environments_.back()});
  }

  SumItem from_operand(OpsOther operand) {
    if (auto* content = std::get_if<PyExprContent>(&operand.value))
      return SumItem(std::move(*content));
    if (auto* var = std::get_if<VarRef>(&operand.value))
      return SumItem(&owned_.emplace_back(std::move(*var)));
    return SumItem(std::get<double>(operand.value));
  }

  PyTypeObject* variable_type_;
  PyTypeObject* expression_type_;
  std::deque<VarRef> owned_;
  std::vector<Taken> small_;
  std::vector<OneVarTerm> small_terms_;
  std::vector<PairTerm> small_pairs_;
  std::vector<EnvHandle> small_environments_;  // of the records in order, each run once
  size_t taken_ = 0;
  size_t terms_ = 0;
  size_t pairs_ = 0;
};

// Reads and adds one batch of drawn items, a block at a time; the accumulator flushes what it
// gathered once that grows large. The first failure is returned after the items before it are
// added; a stop (a failure that is not ordinary) after the blocks before its own, so a sum of
// one block is left unchanged by it.
PyResult<void> add_batch(SumAccumulator& sum, DrawnItems& drawn) {
  sum.add_numbers(drawn.numbers);
  // A batch of temporaries only (`c * x` for ...): no item to read.
  if (drawn.taken.size() == drawn.items.size() &&
      std::none_of(drawn.taken.begin(), drawn.taken.end(),
                   [](const Taken& t) { return t.whole != nullptr; })) {
    OV_TRY(as_py_result(
        sum.add_taken(drawn.taken, drawn.taken_terms, drawn.taken_pairs, drawn.environments)));
    sum.flush_if_large();
    return {};
  }
  ItemReader reader;
  std::vector<SumItem> operands;
  operands.reserve(std::min(kBlock, drawn.items.size()));
  for (size_t begin = 0; begin < drawn.items.size(); begin += kBlock) {
    const size_t end = std::min(begin + kBlock, drawn.items.size());
    operands.clear();
    reader.clear();
    std::optional<PendingPyError> unreadable;
    for (size_t i = begin; i < end; ++i) {
      auto operand = reader.read(drawn.items[i].get(), drawn);
      if (!operand) {
        unreadable.emplace(std::move(operand).error());
        break;
      }
      operands.push_back(std::move(*operand));
    }
    if (unreadable && !unreadable->is_ordinary()) [[unlikely]] {
      sum.flush();
      return py_fail(std::move(*unreadable));
    }
    OV_TRY(as_py_result(sum.add(operands)));
    if (unreadable) {
      sum.flush();
      return py_fail(std::move(*unreadable));
    }
    sum.flush_if_large();
  }
  return {};
}

// The frame has parsed both arguments and taken `start`; nothing is locked while items are
// read, and only the accumulator's calls lock the target. An iterator is summed as it is drawn,
// a batch at a time; its first batches also serve to infer the environment.
PyResult<PyExprContent> quicksum(PyObject* iterable, Optional<PyExprContent> start) {
  Source source = OV_TRY(source_of(iterable));
  PyRef iterator;
  bool finished = true;
  DrawnItems drawn = OV_TRY(draw_first(source.object.get(), source.array_like, iterator, finished));
  source.object = nullptr;

  std::optional<PyExprContent> content = std::move(start);
  if (!content) {
    std::optional<EnvHandle> env = peek_active_environment();
    if (!env) {
      env = OV_TRY(infer_environment(drawn));
      // Until an item names the environment, drawing goes on.
      while (!env && !finished && !drawn.failure) {
        finished = draw_batch(iterator.get(), drawn, kDrawBatch);
        env = OV_TRY(infer_environment(drawn));
      }
    }
    if (!env) {
      return py_fail_fixed(PyExc::StartCannotBeInferredError,
                           "start cannot be inferred and no active environment found.");
    }
    content = PyExprContent::make(Expression(std::move(*env)));
  }
  SumAccumulator sum(std::move(*content), drawn.items.size());
  while (true) {
    if (auto stopped = drawing_stop(drawn); !stopped) [[unlikely]] {
      sum.flush();
      return py_fail(std::move(stopped).error());
    }
    OV_TRY(add_batch(sum, drawn));
    if (drawn.failure) {
      sum.flush();
      return py_fail(std::move(*drawn.failure));
    }
    if (finished) break;
    drawn.clear();
    finished = draw_batch(iterator.get(), drawn, kDrawBatch);
  }
  sum.flush();
  return sum.target();
}

}  // namespace

PyMethodDef* quicksum_definition() {
  static PyMethodDef definition =
      module_function<"quicksum(iterable, start=None)", &quicksum>("", METH_STATIC);
  return &definition;
}

}  // namespace ov::py
