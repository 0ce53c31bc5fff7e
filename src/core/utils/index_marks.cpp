// The per-thread pool of stamped index arrays behind `IndexMarks`.
#include "core/utils/index_marks.hpp"

#include <memory>

namespace ov {
namespace {

struct Pooled {
  std::vector<uint32_t> stamps;
  uint32_t epoch = 0;
};

// Arrays not in use by a walk of this thread, with the last epoch each used.
thread_local std::vector<std::unique_ptr<Pooled>> t_pool;

}  // namespace

IndexMarks::IndexMarks() {
  std::unique_ptr<Pooled> p;
  if (t_pool.empty()) {
    p = std::make_unique<Pooled>();
  } else {
    p = std::move(t_pool.back());
    t_pool.pop_back();
  }
  if (++p->epoch == 0) {
    // The stamps wrapped around: old stamps could read as current.
    std::fill(p->stamps.begin(), p->stamps.end(), 0u);
    p->epoch = 1;
  }
  epoch_ = p->epoch;
  stamps_ = &p.release()->stamps;
}

IndexMarks::~IndexMarks() { release(); }

void IndexMarks::release() noexcept {
  if (stamps_ == nullptr) return;
  // `stamps` is the first member of its `Pooled`.
  std::unique_ptr<Pooled> p(reinterpret_cast<Pooled*>(stamps_));
  p->epoch = epoch_;
  stamps_ = nullptr;
  try {
    t_pool.push_back(std::move(p));
  } catch (...) {
    // Out of memory for the pool's list: the array is simply freed.
  }
}

IndexMarks::IndexMarks(IndexMarks&& other) noexcept
    : stamps_(other.stamps_), epoch_(other.epoch_), far_(std::move(other.far_)) {
  other.stamps_ = nullptr;
}

IndexMarks& IndexMarks::operator=(IndexMarks&& other) noexcept {
  if (this != &other) {
    release();
    stamps_ = other.stamps_;
    epoch_ = other.epoch_;
    far_ = std::move(other.far_);
    other.stamps_ = nullptr;
  }
  return *this;
}

void IndexMarks::grow(uint32_t idx) {
  const size_t wanted = static_cast<size_t>(idx) + 1;
  stamps_->resize(
      std::min<size_t>(kDirectLimit, std::max(wanted, stamps_->size() + stamps_->size() / 2)), 0u);
}

}  // namespace ov
