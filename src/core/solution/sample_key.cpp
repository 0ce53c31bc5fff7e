// Sample keys and the ordered sample map.
#include "core/solution/sample_key.hpp"

#include <algorithm>
#include <bit>
#include <functional>

namespace ov {

// A variable key asks its handle for the current name, which fails when the variable is gone.
Result<std::string> SampleKey::name() const {
  if (const std::string* name = as_name()) return *name;
  return std::get<VarRef>(key_).name();
}

bool operator==(const SampleKey& a, const SampleKey& b) {
  const std::string* an = a.as_name();
  const std::string* bn = b.as_name();
  // If either side is a name, both must be names with the same text.
  if (an != nullptr || bn != nullptr) return an != nullptr && bn != nullptr && *an == *bn;
  const VarRef& av = *a.as_variable();
  const VarRef& bv = *b.as_variable();
  if (av.idx() != bv.idx()) return false;
  // The same environment needs no comparison of contents.
  return av.env().same(bv.env()) || Environment::equal_contents(av.env(), bv.env());
}

Status SampleDict::insert(SampleKey key, double value) {
  std::string name = OV_TRY(key.name());
  // The cheap name comparison runs first, so equality of the keys themselves, which may compare
  // environments, runs only on a name match.
  const auto same = [&](const Entry& entry) { return entry.name == name && entry.key == key; };
  if (entries_.size() < kScanLimit) {
    for (Entry& entry : entries_) {
      if (same(entry)) {
        entry.value = value;
        return {};
      }
    }
  } else {
    const size_t mask = slots_.size() - 1;
    // The table is at most half full, so probing always reaches an empty slot.
    for (size_t i = std::hash<std::string_view>{}(name)&mask; slots_[i] != 0; i = (i + 1) & mask) {
      Entry& entry = entries_[slots_[i] - 1];
      if (same(entry)) {
        entry.value = value;
        return {};
      }
    }
  }
  entries_.push_back({std::move(key), std::move(name), value});
  // The table is built once entries reach kScanLimit. With capacity 32, this gives max(128, 64) =
  // 128 slots.
  if (entries_.size() == kScanLimit) {
    reindex(std::bit_ceil(std::max(4 * kScanLimit, 2 * entries_.capacity())));
  } else if (entries_.size() > kScanLimit) {
    // Doubling keeps the load at most half. With 128 slots, the 65th entry gives 130 > 128 and
    // triggers a reindex to 256.
    if (2 * entries_.size() > slots_.size()) {
      reindex(2 * slots_.size());
    } else {
      place(static_cast<uint32_t>(entries_.size() - 1));
    }
  }
  return {};
}

void SampleDict::place(uint32_t position) noexcept {
  const size_t mask = slots_.size() - 1;
  size_t i = std::hash<std::string_view>{}(entries_[position].name) & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  // Positions are stored plus one, so 0 marks an empty slot.
  slots_[i] = position + 1;
}

void SampleDict::reindex(size_t size) {
  slots_.assign(size, 0);
  for (uint32_t k = 0; k < entries_.size(); ++k) place(k);
}

}  // namespace ov
