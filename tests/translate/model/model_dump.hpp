// A compact, exact text of a model for the translator tests: variables, stores and sides.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "base/number_text.hpp"
#include "core/model/model.hpp"

namespace ov::translate_testing {

inline std::string bound_text(const Bound& b) {
  return b.is_unbounded() ? "U" : number_text(b.value());
}

/// The stores as stored (zeros included): "offset; x:c ...; x*y:c ...; higher" with "-" for an
/// absent quadratic or higher-order store.
inline std::string dump(const Expression& e) {
  const auto env = e.environment.read();
  const auto name = [&](uint32_t idx) {
    const Variable* v = env->find(idx);
    return v ? v->name : "#" + std::to_string(idx);
  };
  std::string out = number_text(e.offset) + ";";
  for (const auto& t : e.linear.biases) out += " " + name(t.idx) + ":" + number_text(t.bias);
  out += ";";
  if (!e.quadratic) {
    out += " -";
  } else {
    for (const auto& row : e.quadratic->adj)
      for (const auto& t : row.neighborhood)
        out += " " + name(row.idx) + "*" + name(t.idx) + ":" + number_text(t.bias);
  }
  if (e.higher_order) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : e.higher_order->entries)
      keys.push_back(key + ":" + number_text(value));
    std::sort(keys.begin(), keys.end());
    out += ";";
    for (const auto& k : keys) out += " " + k;
  }
  return out;
}

/// One line per item: the model, each variable in index order, the objective, each constraint.
inline std::string dump(const Model& m) {
  std::string out = "model " + m.name + " " + std::string(sense_name(m.sense)) + "\n";
  {
    const auto env = m.environment.read();
    for (const auto& [idx, v] : env->variable_map()) {
      out += "var " + std::to_string(idx) + " " + v.name + " " + std::string(vtype_name(v.vtype)) +
             " [" + bound_text(v.bounds.lower) + ", " + bound_text(v.bounds.upper) + "]\n";
    }
  }
  out += "objective " + dump(m.objective) + "\n";
  for (const auto& [key, c] : m.constraints.data) {
    out += "constraint " + key + " " + dump(c.lhs) + " " +
           std::string(comparator_symbol(c.comparator)) + " " + number_text(c.rhs) + "\n";
  }
  return out;
}

/// The model's dump, or "error: " and the error's text.
inline std::string dumped(const Result<Model>& model) {
  return model ? dump(*model) : "error: " + model.error().display();
}

}  // namespace ov::translate_testing
