// Marks on variable indices for one walk: which indices a walk has met already.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace ov {

// A set of indices backed by an array stamped with the walk's number, taken from a per-thread
// pool and handed back when the walk ends: starting a walk clears nothing, a mark is one array
// access, and a thread allocates only when it meets a larger index than ever before. Indices
// from `kDirectLimit` on (sparse environments, decoded ones among them) go to a hash set, so
// the array never grows past 64 MiB. Walks may nest (each takes its own array). Not for sharing
// between threads.
class IndexMarks {
 public:
  IndexMarks();
  ~IndexMarks();
  IndexMarks(const IndexMarks&) = delete;
  IndexMarks& operator=(const IndexMarks&) = delete;
  IndexMarks(IndexMarks&& other) noexcept;
  IndexMarks& operator=(IndexMarks&& other) noexcept;

  static constexpr uint32_t kDirectLimit = uint32_t{1} << 24;

  /// Marks `idx`; true when it was not marked yet in this walk.
  bool insert(uint32_t idx) {
    if (idx >= kDirectLimit) [[unlikely]]
      return far_.insert(idx).second;
    if (idx >= stamps_->size()) [[unlikely]]
      grow(idx);
    uint32_t& s = (*stamps_)[idx];
    if (s == epoch_) return false;
    s = epoch_;
    return true;
  }
  bool contains(uint32_t idx) const noexcept {
    if (idx >= kDirectLimit) return far_.contains(idx);
    return idx < stamps_->size() && (*stamps_)[idx] == epoch_;
  }

 private:
  void grow(uint32_t idx);
  /// Hands the array back to the thread's pool.
  void release() noexcept;
  std::vector<uint32_t>* stamps_ = nullptr;
  uint32_t epoch_ = 0;
  std::unordered_set<uint32_t> far_;
};

}  // namespace ov
