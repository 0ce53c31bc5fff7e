// The module function `quicksum`: sums expressions, variables and numbers into one accumulating
// expression in place.
#include <algorithm>
#include <bit>
#include <cmath>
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
#include "python/error/interrupt_hook.hpp"
#include "python/error/into_py_err.hpp"
#include "python/expression/operand.hpp"
#include "python/expression/py_expression.hpp"
#include "python/expression/quicksum.hpp"
#include "python/frame/class_builder.hpp"
#include "python/frame/results.hpp"
#include "python/utilities/extract_objects.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {

namespace {

// Held items read without Python code are added a block at a time; Python code (attribute reads
// of wrappers) runs only while reading, with every item before it added and no core lock held.
// Items read as they were drawn are added a block of terms at a time, so the accumulator can
// flush between blocks.
constexpr size_t kBlock = 4096;

// A quadratic store of entries only (at least one, no zero, no empty row): its entries merged
// into an empty store make the store itself.
bool entries_only(const Quadratic& store) {
  bool any = false;
  for (const TwoVarTerm& row : store.adj) {
    if (row.neighborhood.empty()) return false;
    for (const OneVarTerm& t : row.neighborhood) {
      if (t.bias == 0.0) return false;
    }
    any = true;
  }
  return any;
}

// The term or quadratic entry of an expression held by value, appended to `terms` or `pairs`.
void append_small(const SmallExpr& small, std::vector<OneVarTerm>& terms,
                  std::vector<PairTerm>& pairs) {
  if (small.is_linear()) {
    terms.push_back({small.bias, small.first_var().idx()});
  } else {
    const EntryForm form = small.entry_form();
    pairs.push_back({form.row, form.column, form.bias});
  }
}

// Offsets of ±0 or NaN may be summed among themselves first: adding their sum to the running
// offset gives what adding them one after the other gives, so a run of them (the offsets of
// `c * x` and `c * x * y`) is kept as one value.
bool folds(double offset) { return offset == 0.0 || std::isnan(offset); }

// References the drawn list owns, as plain pointers: growing the list copies them without
// touching each.
class HeldItems {
 public:
  HeldItems() = default;
  HeldItems(const HeldItems&) = delete;
  HeldItems& operator=(const HeldItems&) = delete;
  ~HeldItems() {
    for (PyObject* item : items_) Py_DECREF(item);
  }

  /// Lets the items go, the last first, with a poll every few thousand: millions of references
  /// take a while to let go. A stop that a handler raises ends it; the rest go with the list.
  PyResult<void> let_go() {
    AnsweringPoll poll;
    while (!items_.empty()) {
      OV_TRY(poll.step());
      PyObject* item = items_.back();
      items_.pop_back();
      Py_DECREF(item);
    }
    return {};
  }

  /// Takes over the reference `item` once it is stored.
  void push_back(PyObject* item) { items_.push_back(item); }
  void reserve(size_t count) { items_.reserve(count); }
  size_t size() const noexcept { return items_.size(); }
  PyObject* operator[](size_t i) const noexcept { return items_[i]; }
  std::span<PyObject* const> span(size_t begin, size_t end) const noexcept {
    return std::span(items_).subspan(begin, end - begin);
  }

 private:
  std::vector<PyObject*> items_;
};

// Every item drawn, in item order, as runs of three kinds: items held by reference (read once
// every item is drawn), and expressions read as they were drawn because nothing else held them,
// either by their terms or whole (a higher-order store, or a quadratic one with zeros or empty
// rows). An item whose only reference is ours cannot change afterwards; any other may, until the
// last item is drawn. A one-term temporary (`c * x`) thus costs its term alone. The values of a
// numeric array are drawn as numbers.
struct DrawnItems {
  enum class Kind : uint8_t { Held, Terms, Whole };
  // Sizes of the lists, where a run begins; it ends where the next one begins.
  struct Marks {
    size_t held;
    size_t wholes;
    size_t terms;
    size_t pairs;
    size_t offsets;
  };
  struct Run {
    Kind kind;
    uint32_t env_slot;  // of a run of terms
    Marks begin;
  };

  std::vector<Run> runs;
  HeldItems held;
  std::vector<std::unique_ptr<Expression>> wholes;
  std::vector<OneVarTerm> terms;
  std::vector<PairTerm> pairs;
  std::vector<double> offsets;
  std::vector<EnvHandle> environments;  // of the runs of terms, each once
  std::vector<double> numbers;
  // The exception that ended the drawing, in the place after the last item.
  std::optional<PendingPyError> failure;
  // Every held item is an exact variable, expression or number: no attribute to read.
  bool plain = true;

  Marks marks() const {
    return {held.size(), wholes.size(), terms.size(), pairs.size(), offsets.size()};
  }
  Marks end_of(size_t run) const { return run + 1 < runs.size() ? runs[run + 1].begin : marks(); }

  /// Draws every item of `iterator`. Ctrl-C (asked every few thousand items) is answered in
  /// place: the drawing goes on when the handlers return, as an iterator cannot give again what
  /// it gave; their exception ends the drawing as a failure that stops the sum.
  void draw_all(PyObject* iterator) {
    PyTypeObject* variable_type = PyVariable::type_object_or_panic();
    PyTypeObject* expression_type = PyExpression::type_object_or_panic();
    AnsweringPoll poll;
    while (PyObject* item = PyIter_Next(iterator)) {
      if (take(item, expression_type)) {
        Py_DECREF(item);
      } else {
        hold(item, variable_type, expression_type);
      }
      if (PyResult<void> go_on = poll.step(); !go_on) [[unlikely]] {
        failure.emplace(std::move(go_on).error());
        return;
      }
    }
    if (PyErr_Occurred()) failure.emplace(PendingPyError::fetch());
  }

  /// Holds the items of a list or tuple, which holds them already. Millions of items take a
  /// while: Ctrl-C (asked every few thousand) stops the sum before anything is added; the items
  /// held so far are let go with the drawn list, which frees none of them.
  PyResult<void> hold_all(std::span<PyObject* const> items) {
    PyTypeObject* variable_type = PyVariable::type_object_or_panic();
    PyTypeObject* expression_type = PyExpression::type_object_or_panic();
    held.reserve(items.size());
    InterruptPoll poll;
    for (PyObject* item : items) {
      OV_TRY(as_py_result(poll.step()));
      hold(Py_NewRef(item), variable_type, expression_type);
    }
    return {};
  }

 private:
  bool fold_open_ = false;  // the last offset is one of a run of folded offsets

  void open(Kind kind, uint32_t env_slot = 0) {
    if (!runs.empty() && runs.back().kind == kind && runs.back().env_slot == env_slot) return;
    runs.push_back({kind, env_slot, marks()});
    fold_open_ = false;
  }

  void open_terms(const EnvHandle& env) {
    if (!runs.empty() && runs.back().kind == Kind::Terms &&
        environments[runs.back().env_slot].same(env)) [[likely]]
      return;
    size_t slot = 0;
    while (slot < environments.size() && !environments[slot].same(env)) ++slot;
    if (slot == environments.size()) environments.push_back(env);
    open(Kind::Terms, static_cast<uint32_t>(slot));
  }

  void add_offset(double offset) {
    if (fold_open_ && folds(offset)) {
      offsets.back() += offset;
      return;
    }
    offsets.push_back(offset);
    fold_open_ = folds(offset);
  }

  // Holds `item`, whose reference is taken over.
  void hold(PyObject* item, PyTypeObject* variable_type, PyTypeObject* expression_type) {
    PyTypeObject* type = Py_TYPE(item);
    if (type != variable_type && type != expression_type && type != &PyFloat_Type &&
        type != &PyLong_Type && type != &PyBool_Type) {
      plain = false;
    }
    try {
      open(Kind::Held);
      held.push_back(item);
    } catch (...) {
      Py_DECREF(item);
      throw;
    }
  }

  // Reads an expression whose only reference is the one just drawn, so that it is released at
  // once; false (nothing read) for any other item.
  bool take(PyObject* item, PyTypeObject* expression_type) {
#ifdef Py_GIL_DISABLED
    (void)item;
    (void)expression_type;
    return false;  // reference counts are not exact here
#else
    if (Py_TYPE(item) != expression_type || Py_REFCNT(item) != 1) return false;
    if (const SmallExpr* small = PyExpression::storage(item).small()) {
      take_small(*small);
      return true;
    }
    return take_unshared(item);
#endif
  }

  void take_small(const SmallExpr& small) {
    open_terms(small.first_var().env());
    append_small(small, terms, pairs);
    add_offset(small.offset);
  }

  // Takes the stored expression over when no other object shares its core object either. The
  // object is held exclusively meanwhile, as an edit would hold it.
  bool take_unshared(PyObject* item) {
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
    if (e.higher_order || (e.quadratic && !entries_only(*e.quadratic))) {
      open(Kind::Whole);
      wholes.push_back(std::make_unique<Expression>(std::move(e)));
      return true;
    }
    open_terms(e.environment);
    for (const OneVarTerm& t : e.linear.biases) terms.push_back(t);
    if (e.quadratic) {
      for (const TwoVarTerm& row : e.quadratic->adj) {
        for (const OneVarTerm& t : row.neighborhood) pairs.push_back({row.idx, t.idx, t.bias});
      }
    }
    add_offset(e.offset);
    return true;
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

// Draws every item of the source: the values of a numeric array, the items of a list or tuple
// (held already), or those its iterator gives.
PyResult<void> draw(PyObject* source, bool array_like, DrawnItems& drawn) {
  if (array_like) {
    if (auto numbers = OV_TRY(numeric_values(source))) {
      drawn.numbers = std::move(*numbers);
      return {};
    }
  }
  if (PyList_CheckExact(source) || PyTuple_CheckExact(source)) {
    PyRef fast = PyRef::steal(PySequence_Fast(source, ""));
    if (!fast) return py_fail_fetched();
    return drawn.hold_all({PySequence_Fast_ITEMS(fast.get()),
                           static_cast<size_t>(PySequence_Fast_GET_SIZE(fast.get()))});
  }
  PyRef iterator = PyRef::steal(PyObject_GetIter(source));
  if (!iterator) return py_fail_fetched();
  Py_ssize_t hint = PyObject_LengthHint(source, 0);
  if (hint < 0) {
    OV_TRY(discard_ordinary_error());
    hint = 0;
  }
  drawn.held.reserve(std::min<size_t>(static_cast<size_t>(hint) + 1, kBlock));
  drawn.draw_all(iterator.get());
  return {};
}

// The environment of an expression object, read without storing an expression it holds by
// value.
EnvHandle expression_environment(PyObject* object) {
  if (const SmallExpr* small = PyExpression::storage(object).small())
    return small->first_var().env();
  return PyExpression::payload(object).environment();
}

// A failure that ended the drawing and is not discardable (a stop, a RecursionError, a
// MemoryError), taken out of `drawn`: it ends the sum before anything is added, where an ordinary
// one would stand after every item, behind a bad item's error.
PyResult<void> drawing_stop(DrawnItems& drawn) {
  if (!drawn.failure || drawn.failure->is_discardable()) [[likely]]
    return {};
  PendingPyError stop = std::move(*drawn.failure);
  drawn.failure.reset();
  return py_fail(std::move(stop));
}

// The environment of the last item that names one; nullopt when none does. Plain items are looked
// at from the end; any other list is gone through in order, as its attribute reads may fail.
PyResult<std::optional<EnvHandle>> infer_environment(DrawnItems& drawn) {
  using Kind = DrawnItems::Kind;
  OV_TRY(drawing_stop(drawn));
  if (drawn.plain && !drawn.failure) {
    for (size_t r = drawn.runs.size(); r-- > 0;) {
      const DrawnItems::Run& run = drawn.runs[r];
      const DrawnItems::Marks end = drawn.end_of(r);
      if (run.kind == Kind::Terms) return std::optional(drawn.environments[run.env_slot]);
      if (run.kind == Kind::Whole) return std::optional(drawn.wholes[end.wholes - 1]->environment);
      for (size_t i = end.held; i-- > run.begin.held;) {
        PyObject* item = drawn.held[i];
        if (PyVariable::is_exact(item)) return std::optional(PyVariable::payload(item).env());
        if (PyExpression::is_exact(item)) return std::optional(expression_environment(item));
      }
    }
    return std::optional<EnvHandle>();
  }
  std::optional<EnvHandle> found;
  const EnvHandle* last = nullptr;  // copied once, at the end or when overtaken
  PyTypeObject* variable_type = PyVariable::type_object_or_panic();
  for (size_t r = 0; r < drawn.runs.size(); ++r) {
    const DrawnItems::Run& run = drawn.runs[r];
    const DrawnItems::Marks end = drawn.end_of(r);
    if (run.kind == Kind::Terms) {
      last = &drawn.environments[run.env_slot];
      continue;
    }
    if (run.kind == Kind::Whole) {
      last = &drawn.wholes[end.wholes - 1]->environment;
      continue;
    }
    for (size_t i = run.begin.held; i < end.held; ++i) {
      PyObject* item = drawn.held[i];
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
  }
  if (last != nullptr) found = *last;
  // The exception that ended the drawing stands after every item.
  if (drawn.failure) return py_fail(std::move(*drawn.failure));
  return found;
}

// Reads held items into operands; the classes are looked up once per call. A variable is read in
// place: its object (kept alive by the drawn list) or `owned_` holds the handle, and a variable's
// handle never changes after creation. The operands hold no Python object, so dropping them runs
// no Python code.
class ItemReader {
 public:
  ItemReader()
      : variable_type_(PyVariable::type_object_or_panic()),
        expression_type_(PyExpression::type_object_or_panic()) {
    operands_.reserve(kBlock);
  }

  /// Reads an item whose reading runs no Python code: a variable, number or expression of the
  /// exact classes, or an expression of a subclass (read as itself, as the operators read it);
  /// false, nothing read, for any other item.
  PyResult<bool> read_plain(PyObject* item) {
    PyTypeObject* type = Py_TYPE(item);
    if (type == variable_type_) {
      operands_.emplace_back(&PyVariable::payload(item));
      return true;
    }
    if (type == &PyFloat_Type) {
      operands_.emplace_back(PyFloat_AS_DOUBLE(item));
      return true;
    }
    if (type == expression_type_) {
      if (const SmallExpr* small = PyExpression::storage(item).small()) {
        read_small(*small);
        return true;
      }
    } else if (type == &PyLong_Type || type == &PyBool_Type) {
      // The built-in conversion; one out of float range fails as the operand conversion says.
      double number = PyFloat_AsDouble(item);
      if (number != -1.0 || !PyErr_Occurred()) {
        operands_.emplace_back(number);
        return true;
      }
      OV_TRY(discard_ordinary_error());
    } else if (!PyExpression::is_instance(item)) {
      return false;
    }
    add_operand(OV_TRY(OpsOther::extract(item)));
    return true;
  }

  /// Reads any other item, which runs Python code: a variable of a subclass as the operators read
  /// it; else the item's `_expr`, else its `_v`, else the item itself as an operand.
  PyResult<void> read_with_code(PyObject* item) {
    if (PyVariable::is_instance(item)) {
      add_operand(OV_TRY(OpsOther::extract(item)));
      return {};
    }
    if (PyRef held = OV_TRY(optional_attribute(item, "_expr"))) {
      PyExprContent content = OV_TRY(PyExpression::extract(held.get()));
      operands_.emplace_back(std::move(content));
      return {};
    }
    if (PyRef held = OV_TRY(optional_attribute(item, "_v"))) {
      VarRef var = OV_TRY(PyVariable::extract(held.get()));
      operands_.emplace_back(&owned_.emplace_back(std::move(var)));
      return {};
    }
    // Neither attribute: a number.
    double number = PyFloat_AsDouble(item);
    if (number != -1.0 || !PyErr_Occurred()) {
      operands_.emplace_back(number);
      return {};
    }
    OV_TRY(discard_ordinary_error());
    add_operand(OV_TRY(OpsOther::extract(item)));
    return {};
  }

  /// A block is read: it is added before more is read.
  bool full() const noexcept { return operands_.size() >= kBlock; }
  std::span<const SumItem> operands() const noexcept { return operands_; }

  /// Drops the operands and what they point to (after they were added).
  void clear() {
    operands_.clear();
    owned_.clear();
    small_terms_.clear();
    small_pairs_.clear();
    small_offsets_.clear();
    small_environments_.clear();
  }

 private:
  // An expression held by value in an item the list holds: its term and environment live here
  // until the block is added. Room for a block is made first, so nothing read moves meanwhile.
  void read_small(const SmallExpr& small) {
    if (small_offsets_.capacity() == 0) {
      small_terms_.reserve(kBlock);
      small_pairs_.reserve(kBlock);
      small_offsets_.reserve(kBlock);
      small_environments_.reserve(kBlock);
    }
    const EnvHandle& env = small.first_var().env();
    if (small_environments_.empty() || !small_environments_.back().same(env))
      small_environments_.push_back(env);
    const size_t term = small_terms_.size();
    const size_t pair = small_pairs_.size();
    append_small(small, small_terms_, small_pairs_);
    small_offsets_.push_back(small.offset);
    operands_.emplace_back(
        TermRun{&small_environments_.back(), std::span(small_terms_).subspan(term),
                std::span(small_pairs_).subspan(pair), std::span(small_offsets_).last(1)});
  }

  void add_operand(OpsOther operand) {
    if (auto* content = std::get_if<PyExprContent>(&operand.value)) {
      operands_.emplace_back(std::move(*content));
    } else if (auto* var = std::get_if<VarRef>(&operand.value)) {
      operands_.emplace_back(&owned_.emplace_back(std::move(*var)));
    } else {
      operands_.emplace_back(std::get<double>(operand.value));
    }
  }

  PyTypeObject* variable_type_;
  PyTypeObject* expression_type_;
  std::vector<SumItem> operands_;
  std::deque<VarRef> owned_;
  std::vector<OneVarTerm> small_terms_;
  std::vector<PairTerm> small_pairs_;
  std::vector<double> small_offsets_;
  std::vector<EnvHandle> small_environments_;  // of the terms in order, each run once
};

// Adds what `reader` read; the first failure is returned after the items before it are added.
PyResult<void> add_read(SumAccumulator& sum, ItemReader& reader) {
  Status added = sum.add(reader.operands());
  reader.clear();
  return as_py_result(std::move(added));
}

// Adds the held items of one run in item order. Items read without running Python code are added
// a block at a time. Before Python code reads an item (its `_expr` or `_v` attribute, its
// `__float__`), every item before it is added, as that code may look at or edit the sum, so it
// sees what adding the items one by one shows; a failure it raises, a stop too, comes after them.
PyResult<void> add_held(SumAccumulator& sum, std::optional<ItemReader>& reader,
                        std::span<PyObject* const> items) {
  if (!reader) reader.emplace();
  for (PyObject* item : items) {
    if (reader->full()) {
      OV_TRY(add_read(sum, *reader));
      OV_TRY(as_py_result(sum.flush_if_large()));
    }
    PyResult<bool> plain = reader->read_plain(item);
    if (plain && *plain) [[likely]]
      continue;
    if (!plain) {
      OV_TRY(add_read(sum, *reader));
      return py_fail(std::move(plain).error());
    }
    OV_TRY(add_read(sum, *reader));
    OV_TRY(as_py_result(sum.settle()));
    OV_TRY(reader->read_with_code(item));
  }
  OV_TRY(add_read(sum, *reader));
  return as_py_result(sum.flush_if_large());
}

// Adds the terms of one run, a block of each list at a time.
PyResult<void> add_terms(SumAccumulator& sum, const DrawnItems& drawn, size_t run) {
  const DrawnItems::Marks begin = drawn.runs[run].begin;
  const DrawnItems::Marks end = drawn.end_of(run);
  const std::span<const OneVarTerm> terms =
      std::span(drawn.terms).subspan(begin.terms, end.terms - begin.terms);
  const std::span<const PairTerm> pairs =
      std::span(drawn.pairs).subspan(begin.pairs, end.pairs - begin.pairs);
  const std::span<const double> offsets =
      std::span(drawn.offsets).subspan(begin.offsets, end.offsets - begin.offsets);
  const size_t longest = std::max({terms.size(), pairs.size(), offsets.size()});
  for (size_t at = 0; at < longest; at += kBlock) {
    auto block = [&](auto list) {
      return list.subspan(std::min(at, list.size()),
                          std::min(kBlock, list.size() - std::min(at, list.size())));
    };
    const SumItem item = TermRun{&drawn.environments[drawn.runs[run].env_slot], block(terms),
                                 block(pairs), block(offsets)};
    OV_TRY(as_py_result(sum.add({&item, 1})));
    OV_TRY(as_py_result(sum.flush_if_large()));
  }
  return {};
}

// Adds the drawn items in item order. The first failure is returned after the items before it
// are added.
PyResult<void> add_drawn(SumAccumulator& sum, const DrawnItems& drawn) {
  using Kind = DrawnItems::Kind;
  sum.add_numbers(drawn.numbers);
  std::optional<ItemReader> reader;
  for (size_t r = 0; r < drawn.runs.size(); ++r) {
    const DrawnItems::Run& run = drawn.runs[r];
    const DrawnItems::Marks end = drawn.end_of(r);
    if (run.kind == Kind::Terms) {
      OV_TRY(add_terms(sum, drawn, r));
    } else if (run.kind == Kind::Whole) {
      for (size_t i = run.begin.wholes; i < end.wholes; ++i) {
        const SumItem item = static_cast<const Expression*>(drawn.wholes[i].get());
        OV_TRY(as_py_result(sum.add({&item, 1})));
      }
      OV_TRY(as_py_result(sum.flush_if_large()));
    } else {
      OV_TRY(add_held(sum, reader, drawn.held.span(run.begin.held, end.held)));
    }
  }
  return {};
}

// The sum of the drawn items into `target`: the first failure is returned after the items
// before it are added. A stop of the hook sets `stopped` and adds nothing: `start` is left as it
// was, a target of the sum's own is dropped.
PyResult<PyExprContent> sum_drawn(PyExprContent target, SumAccumulator::Target whose,
                                  const DrawnItems& drawn, bool& stopped) {
  SumAccumulator sum(std::move(target), drawn.held.size() + drawn.terms.size(), whose);
  PyResult<void> added = add_drawn(sum, drawn);
  if (!added && sum.stopped()) {
    stopped = true;
    return py_fail(std::move(added).error());
  }
  if (Status finished = sum.finish(); !finished) {
    stopped = sum.stopped();
    return py_fail(into_py_err(finished.error()));
  }
  if (!added) return py_fail(std::move(added).error());
  return sum.target();
}

// The frame has parsed both arguments and taken `start`. Every item is drawn before anything is
// read that Python code run by the drawing could change (`start`, an item held elsewhere too);
// then nothing is locked while items are read, and only the accumulator's calls lock the target.
// A stop while adding is answered here, once the sum is dropped: when the handlers return, the
// drawn items are added again, never drawn again.
PyResult<PyExprContent> quicksum(PyObject* iterable, Optional<PyExprContent> start) {
  DrawnItems drawn;
  {
    Source source = OV_TRY(source_of(iterable));
    OV_TRY(draw(source.object.get(), source.array_like, drawn));
  }
  std::optional<EnvHandle> env;
  if (!start) {
    env = peek_active_environment();
    if (!env) env = OV_TRY(infer_environment(drawn));
    if (!env) {
      return py_fail_fixed(PyExc::StartCannotBeInferredError,
                           "start cannot be inferred and no active environment found.");
    }
  }
  OV_TRY(drawing_stop(drawn));
  while (true) {
    bool stopped = false;
    PyResult<PyExprContent> summed =
        start ? sum_drawn(*start, SumAccumulator::Target::Caller, drawn, stopped)
              : sum_drawn(PyExprContent::make(Expression(*env)), SumAccumulator::Target::Own, drawn,
                          stopped);
    if (!summed) [[unlikely]] {
      if (stopped && answer_interrupt(summed.error())) continue;
      return summed;
    }
    if (drawn.failure) return py_fail(std::move(*drawn.failure));
    // A sum of its own lets the items go between polls; one into `start` has changed it, and a
    // stop now would leave it changed.
    if (!start) OV_TRY(drawn.held.let_go());
    return summed;
  }
}

}  // namespace

PyMethodDef* quicksum_definition() {
  static PyMethodDef definition =
      module_function<"quicksum(iterable, start=None)", &quicksum>("", METH_STATIC);
  return &definition;
}

}  // namespace ov::py
