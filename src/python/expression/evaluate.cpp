// `PyExpression.evaluate_sample` on one sample of a solution or on a dict of values keyed by
// variable name or variable.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/interrupt.hpp"
#include "core/expression/evaluate.hpp"
#include "python/expression/expression_bodies.hpp"
#include "python/frame/extract.hpp"
#include "python/frame/extract_forms.hpp"
#include "python/sol/solution_views.hpp"
#include "python/utilities/extract_objects.hpp"
#include "python/utilities/list_args.hpp"

namespace ov::py {

namespace {

// The entries of a dict in its order: str or variable keys, float values.
PyResult<SampleArg::Entries> extract_sample_dict(PyObject* object) {
  OV_TRY(check_dict_argument(object));
  SampleArg::Entries entries;
  entries.reserve(static_cast<size_t>(PyDict_GET_SIZE(object)));
  OV_TRY(for_each_dict_entry(object, [&](PyObject* key, PyObject* value) -> PyResult<void> {
    SampleArg::Key sample_key;
    if (PyUnicode_Check(key)) {
      sample_key = std::string(OV_TRY(extract_str(key)));
    } else if (auto var = try_clone_payload<PyVariable>(key)) {
      sample_key = std::move(*var);
    } else {
      return py_fail_fixed(PyExc::TypeError, "keys have to be 'str' or 'Variable'");
    }
    entries.emplace_back(std::move(sample_key), OV_TRY(extract_float(value)));
    return {};
  }));
  return entries;
}

}  // namespace

PyResult<SampleArg> SampleArg::extract(PyObject* object) {
  auto sample = PySampleView::extract(object);
  if (sample) return SampleArg{std::move(*sample)};
  OV_TRY(propagate_stop(sample));
  auto dict = extract_sample_dict(object);
  if (dict) return SampleArg{std::move(*dict)};
  PendingPyError failures[] = {
      field_extraction_error("SampleIn::Sample", std::move(sample).error()),
      field_extraction_error("SampleIn::Dict", std::move(dict).error()),
  };
  static constexpr std::string_view kVariants[] = {"Sample", "Dict"};
  return py_fail(enum_extraction_error("SampleIn", kVariants, failures));
}

Result<double> expression_body::evaluate_sample(const PyExprContent& source, SampleArg sample) {
  if (auto* view = std::get_if<SampleRef>(&sample.value)) {
    auto solution = view->solution.read();
    return source.read([&](const Expression& e) {
      return evaluate_view(e, SampleView{&*solution, view->row});
    });
  }
  auto& entries = std::get<SampleArg::Entries>(sample.value);
  // Variable keys become their names first: a removed one fails before anything is read. A
  // dict may hold millions of entries: a step each.
  InterruptPoll poll;
  for (auto& [key, number] : entries) {
    OV_TRY(poll.step());
    if (const VarRef* var = std::get_if<VarRef>(&key)) key = OV_TRY(var->name());
  }
  std::vector<NamedValue> values;
  values.reserve(entries.size());
  for (const auto& [key, number] : entries) {
    OV_TRY(poll.step());
    values.push_back({std::get<std::string>(key), number});
  }
  return source.read([&](const Expression& e) { return evaluate_values(e, values); });
}

}  // namespace ov::py
