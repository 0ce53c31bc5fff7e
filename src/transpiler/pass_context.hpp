// The pass context: analysis results by analysis id, carried from the step that computes them to
// the steps that use them.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>

#include "core/utils/ordered_map.hpp"
#include "transpiler/pass_error.hpp"

namespace ov {

// Results are shared, immutable values of any type; a lookup names the type it expects. A copy
// (`snapshot`) shares every result and nothing else: later inserts into either do not show in
// the other. A context is used by one thread at a time and does not lock.
class PassContext {
 public:
  /// Stores `result` under `id`, releasing an earlier result under that id.
  template <class T>
  void insert(std::string id, std::shared_ptr<const T> result) {
    entries_.insert_or_assign(std::move(id), Entry{std::move(result), &typeid(T)});
  }
  template <class T>
  void insert_value(std::string id, T value) {
    insert<T>(std::move(id), std::make_shared<const T>(std::move(value)));
  }

  /// The result under `id` when it has type `T`; null when absent or of another type.
  template <class T>
  std::shared_ptr<const T> find(std::string_view id) const {
    const auto it = entries_.find(id);
    if (it == entries_.end() || *it->second.type != typeid(T)) return nullptr;
    return std::static_pointer_cast<const T>(it->second.value);
  }

  /// The result under `id` that the transformation `reader` reads: `MissingAnalysis` (the id)
  /// when there is none. A result of another type than `T`, which only a pass other than the
  /// id's analysis can have stored (one defined in Python, say), is refused in `reader`'s name.
  template <class T>
  [[nodiscard]] PassResult<std::shared_ptr<const T>> get(std::string_view id,
                                                         std::string_view reader) const {
    const auto it = entries_.find(id);
    if (it == entries_.end()) return fail(TranspileError::missing_analysis(std::string(id)));
    if (*it->second.type != typeid(T)) return fail(analysis_result_of_another_kind(reader, id));
    return std::static_pointer_cast<const T>(it->second.value);
  }

  /// A copy sharing every result.
  PassContext snapshot() const { return *this; }

  /// Removes each listed id that is present, in list order; absent ids are skipped.
  void invalidate(std::span<const std::string> ids) {
    for (const auto& id : ids) {
      const auto it = entries_.find(std::string_view(id));
      if (it != entries_.end()) entries_.erase(it);
    }
  }

  bool contains(std::string_view id) const { return entries_.find(id) != entries_.end(); }
  size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }

 private:
  struct Entry {
    std::shared_ptr<const void> value;
    const std::type_info* type;
  };
  std::unordered_map<std::string, Entry, StringHash, std::equal_to<>> entries_;
};

// The stored result of an analysis whose presence alone counts (check-specs and the check of
// infeasible constraints).
struct AnalysisMarker {};

}  // namespace ov
