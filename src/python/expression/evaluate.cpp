// `PyExpression.evaluate_sample` on one sample of a solution or on a dict of values keyed by
// variable name or variable.
#include <atomic>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/expression/evaluate.hpp"
#include "python/expression/py_expression.hpp"
#include "python/expression/sample_view_hook.hpp"
#include "python/frame/entry.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/utilities/extract_objects.hpp"
#include "python/variable/py_variable.hpp"
#include "python/unwind/panic_bridge.hpp"

namespace ov::py {

namespace {

using SampleKey = std::variant<std::string, VarRef>;
using SampleEntries = std::vector<std::pair<SampleKey, double>>;

// The entries of a dict in its order: str or variable keys, float values.
PyResult<SampleEntries> extract_sample_dict(PyObject* object) {
  if (!PyDict_Check(object)) return py_fail(downcast_error(object, "dict"));
  SampleEntries entries;
  entries.reserve(static_cast<size_t>(PyDict_GET_SIZE(object)));
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(object, &position, &key, &value)) {
    PyRef held_key = PyRef::borrow(key);
    PyRef held_value = PyRef::borrow(value);
    SampleKey sample_key;
    if (PyUnicode_Check(key)) {
      sample_key = std::string(OV_TRY(extract_str(key)));
    } else if (auto var = try_clone_payload<PyVariable>(key)) {
      sample_key = std::move(*var);
    } else {
      return py_fail_fixed(PyExc::TypeError, "keys have to be 'str' or 'Variable'");
    }
    entries.emplace_back(std::move(sample_key), OV_TRY(extract_float(value)));
  }
  return entries;
}

std::atomic<SampleViewExtractor> g_sample_view_extractor{nullptr};

PyResult<SampleRef> extract_sample_view(PyObject* object) {
  if (SampleViewExtractor extract = g_sample_view_extractor.load(std::memory_order_acquire)) {
    return extract(object);
  }
  return py_fail(downcast_error(object, "PySampleView"));
}

using SampleIn = std::variant<SampleRef, SampleEntries>;

PyResult<SampleIn> extract_sample_in(PyObject* object) {
  auto sample = extract_sample_view(object);
  if (sample) return SampleIn(std::move(*sample));
  auto dict = extract_sample_dict(object);
  if (dict) return SampleIn(std::move(*dict));
  PendingPyError failures[] = {
      field_extraction_error("SampleIn::Sample", std::move(sample).error()),
      field_extraction_error("SampleIn::Dict", std::move(dict).error()),
  };
  static constexpr std::string_view kVariants[] = {"Sample", "Dict"};
  return py_fail(enum_extraction_error("SampleIn", kVariants, failures));
}

PyResult<PyRef> float_object(double value) {
  PyObject* result = PyFloat_FromDouble(value);
  if (result == nullptr) return py_fail_fetched();
  return PyRef::steal(result);
}

constexpr const char* kSampleName[] = {"sample"};
constexpr ParameterDescription kEvaluateSample{"evaluate_sample", "PyExpression", kSampleName, 0, 1};

PyResult<PyRef> evaluate_sample(PyObject* self, const Arguments& args) {
  auto borrow = OV_TRY(PyExpression::borrow(self));
  SampleIn sample = OV_TRY(args.get(0, &extract_sample_in));
  const PyExprContent& content = PyExpression::payload(self);
  if (auto* view = std::get_if<SampleRef>(&sample)) {
    double value = OV_TRY(PanicHookScope::run([&] {
      auto solution = view->solution.read();
      return content.read([&](const Expression& e) { return evaluate_view(e, SampleView{&*solution, view->row}); });
    }));
    return float_object(value);
  }
  SampleEntries& entries = std::get<SampleEntries>(sample);
  double value = OV_TRY(PanicHookScope::run([&]() -> Result<double> {
    OrderedStringMap<double> values;
    values.reserve(entries.size());
    for (auto& [key, number] : entries) {
      std::string name = std::holds_alternative<std::string>(key) ? std::move(std::get<std::string>(key))
                                                                  : OV_TRY(std::get<VarRef>(key).name());
      // A name met again keeps its place and takes the later value.
      values[std::move(name)] = number;
    }
    return content.read([&](const Expression& e) { return evaluate_named(e, values); });
  }));
  return float_object(value);
}

const MethodDef kDefs[] = {
    method_fastcall("evaluate_sample", &fastcall_entry<kEvaluateSample, &evaluate_sample>,
                    "evaluate_sample($self, sample)\n--\n\n"),
};
const MethodBlock kBlock{kDefs, {}};

}  // namespace

void set_sample_view_extractor(SampleViewExtractor extractor) noexcept {
  g_sample_view_extractor.store(extractor, std::memory_order_release);
}

OV_PY_METHOD_BLOCK(ClassId::PyExpression, kBlock);

}  // namespace ov::py
