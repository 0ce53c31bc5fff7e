// Batch addition in order, with the environment check of a model's collection first.
#include "core/model/constraint_batch.hpp"

#include <array>

namespace ov {

Status check_entering(const EnvHandle* model_env, const Constraint& constraint) {
  if (model_env == nullptr) return {};
  return check_same_environment(*model_env, constraint.lhs.environment);
}

Result<std::vector<std::string>> add_batch(ConstraintCollection& target, const EnvHandle* model_env,
                                           ConstraintBatch batch) {
  for (const auto& item : batch.items) OV_TRY(check_entering(model_env, item.first));
  std::vector<std::string> names;
  names.reserve(batch.items.size());
  for (auto& [constraint, name] : batch.items) {
    names.push_back(OV_TRY(target.add(std::move(constraint), std::move(name))));
  }
  return names;
}

std::vector<Comparator> comparators_in_order(const ConstraintCollection& collection) {
  std::vector<Comparator> out;
  std::array<bool, 3> met{};
  for (const auto& [key, constraint] : collection.data) {
    auto n = static_cast<size_t>(constraint.comparator);
    if (met[n]) continue;
    met[n] = true;
    out.push_back(constraint.comparator);
    if (out.size() == met.size()) break;
  }
  return out;
}

}  // namespace ov
