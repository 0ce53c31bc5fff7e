// Sample keys and the ordered sample map.
#include "core/solution/sample_key.hpp"

#include <functional>

namespace ov {

Result<std::string> SampleKey::name() const {
  if (const std::string* name = as_name()) return *name;
  return std::get<VarRef>(key_).name();
}

bool operator==(const SampleKey& a, const SampleKey& b) {
  const std::string* an = a.as_name();
  const std::string* bn = b.as_name();
  if (an != nullptr || bn != nullptr) return an != nullptr && bn != nullptr && *an == *bn;
  const VarRef& av = *a.as_variable();
  const VarRef& bv = *b.as_variable();
  if (av.idx() != bv.idx()) return false;
  return av.env().same(bv.env()) || Environment::equal_contents(av.env(), bv.env());
}

Status SampleDict::insert(SampleKey key, double value) {
  std::string name = OV_TRY(key.name());
  const auto same = [&](const Entry& entry) { return entry.name == name && entry.key == key; };
  if (entries_.size() < kScanLimit) {
    for (Entry& entry : entries_) {
      if (same(entry)) {
        entry.value = value;
        return {};
      }
    }
  } else {
    const size_t hash = std::hash<std::string_view>{}(name);
    for (auto [it, end] = by_hash_.equal_range(hash); it != end; ++it) {
      if (same(entries_[it->second])) {
        entries_[it->second].value = value;
        return {};
      }
    }
  }
  entries_.push_back({std::move(key), std::move(name), value});
  if (entries_.size() == kScanLimit) {
    by_hash_.reserve(2 * kScanLimit);
    for (uint32_t i = 0; i < kScanLimit; ++i)
      by_hash_.emplace(std::hash<std::string_view>{}(entries_[i].name), i);
  } else if (entries_.size() > kScanLimit) {
    by_hash_.emplace(std::hash<std::string_view>{}(entries_.back().name),
                     static_cast<uint32_t>(entries_.size() - 1));
  }
  return {};
}

}  // namespace ov
