// Higher-order keys and the higher-order store.
#include "core/expression/term/higher_order.hpp"

#include <algorithm>
#include <charconv>

#include "base/panic.hpp"
#include "core/utils/hash_layout.hpp"
#include "core/utils/polled_fill.hpp"

namespace ov {

std::string HigherOrderKey::from_indices(std::span<const uint32_t> indices) {
  std::vector<uint32_t> sorted(indices.begin(), indices.end());
  std::sort(sorted.begin(), sorted.end());
  std::string key;
  format_sorted(sorted, key);
  return key;
}

void HigherOrderKey::format_sorted(std::span<const uint32_t> sorted, std::string& key) {
  // Written in place into room for the longest text (ten digits and a dash each), then cut:
  // an append per index would cost a copy call each.
  key.resize(sorted.size() * 11);
  char* const begin = key.data();
  char* const end = begin + key.size();
  char* out = begin;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i != 0) *out++ = '-';
    out = std::to_chars(out, end, sorted[i]).ptr;
  }
  key.resize(static_cast<size_t>(out - begin));
}

std::string HigherOrderKey::repeated(uint32_t idx, uint64_t count) {
  std::string key;
  if (count == 0) return key;
  char buf[16];
  buf[0] = '-';
  const auto end = std::to_chars(buf + 1, buf + sizeof buf, idx).ptr;
  const std::string_view part(buf, static_cast<size_t>(end - buf));  // "-idx"
  key.reserve(count * part.size() - 1);
  key.append(part.substr(1));
  // Doubling copies of the "-idx" tail: about log2(count) appends.
  uint64_t factors = 1;
  if (count > 1) {
    key.append(part);
    factors = 2;
  }
  while (factors < count) {
    const uint64_t take = std::min(factors - 1, count - factors);
    key.append(key, key.size() - take * part.size(), take * part.size());
    factors += take;
  }
  return key;
}

namespace {

// The reading of `parse_into` with its failures told apart; run only on a key the fast reading
// refused.
[[gnu::cold]] void parse_checked(std::string_view key, std::vector<uint32_t>& out) {
  out.clear();
  size_t start = 0;
  while (true) {
    const size_t dash = key.find('-', start);
    std::string_view part =
        key.substr(start, dash == std::string_view::npos ? key.npos : dash - start);
    if (part.empty()) panic("cannot parse integer from empty string");
    if (part[0] == '+') part.remove_prefix(1);
    uint64_t value = 0;
    bool digits = !part.empty();
    for (const char c : part) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
    }
    if (!digits) panic("invalid digit found in string");
    for (const char c : part) {
      value = value * 10 + static_cast<uint64_t>(c - '0');
      if (value > UINT32_MAX) panic("number too large to fit in target type");
    }
    out.push_back(static_cast<uint32_t>(value));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
}

}  // namespace

void HigherOrderKey::parse_into(std::string_view key, std::vector<uint32_t>& out) {
  // One pass over the characters for keys as `format_sorted` writes them (digits and single
  // dashes). Anything else, a "+" included, is read again by the checked reading, which also
  // accepts it or names the fault.
  out.clear();
  uint64_t value = 0;
  size_t digits = 0;
  bool plain = true;
  for (const char c : key) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<uint64_t>(c - '0');
      ++digits;
      plain = plain && digits <= 10;
    } else if (c == '-' && digits != 0) {
      plain = plain && value <= UINT32_MAX;
      out.push_back(static_cast<uint32_t>(value));
      value = 0;
      digits = 0;
    } else {
      plain = false;
      break;
    }
  }
  plain = plain && digits != 0 && value <= UINT32_MAX;
  if (!plain) return parse_checked(key, out);
  out.push_back(static_cast<uint32_t>(value));
}

std::vector<uint32_t> HigherOrderKey::parse(std::string_view key) {
  std::vector<uint32_t> out;
  parse_into(key, out);
  return out;
}

double HigherOrder::get(std::span<const uint32_t> indices) const {
  return get_by_key(HigherOrderKey::from_indices(indices));
}

double HigherOrder::get_by_key(std::string_view key) const {
  const auto it = entries.find(key);
  return it == entries.end() ? 0.0 : it->second;
}

double& HigherOrder::entry_by_key(std::string_view key) {
  auto it = entries.find(key);
  if (it == entries.end()) it = entries.emplace(std::string(key), 0.0).first;
  return it->second;
}

double& HigherOrder::entry(std::span<const uint32_t> indices) {
  return entry_by_key(HigherOrderKey::from_indices(indices));
}

Status HigherOrder::add_in_order(std::span<const std::string_view> keys,
                                 std::span<const double> coefficients, InterruptPoll& poll,
                                 Keys which) {
  // Below this many entries in all, growing costs little: the adds are made one at a time.
  constexpr size_t kFewEntries = size_t{1} << 14;
  const auto one_at_a_time = [&]() -> Status {
    for (size_t k = 0; k < keys.size(); ++k) {
      OV_TRY(poll.step());
      entry_by_key(keys[k]) += coefficients[k];
    }
    return {};
  };
#if defined(__GLIBCXX__)
  constexpr uint32_t kEnd = HashLayout::kEnd;
  const size_t held = entries.size();
  const size_t n = held + keys.size();
  if (keys.empty() || n < kFewEntries || n >= HashLayout::kHead) return one_at_a_time();
  // Positions 0 to held - 1 are the entries held, in the map's order, then one per add.
  HashLayout layout = OV_TRY(HashLayout::of_new_map(entries.max_load_factor(), n, poll));
  std::vector<std::string_view> names;
  OV_TRY(polled_assign(names, n, std::string_view(), poll));
  std::vector<double> values;
  OV_TRY(polled_assign(values, n, 0.0, poll));
  size_t k = 0;
  for (const auto& [key, value] : entries) {
    OV_TRY(poll.step());
    layout.codes[k] = entries.hash_function()(key);
    names[k] = key;
    values[k] = value;
    ++k;
  }
  OV_TRY(layout.start_from(entries.bucket_count(), held, poll));
  const auto same = [&](uint32_t p, uint32_t q) { return names[p] == names[q]; };
  for (size_t a = 0; a < keys.size(); ++a) {
    OV_TRY(poll.step());
    const auto node = static_cast<uint32_t>(held + a);
    layout.codes[node] = entries.hash_function()(keys[a]);
    names[node] = keys[a];
    uint32_t slot = which == Keys::New ? kEnd : layout.find(node, same);
    if (slot == kEnd) {
      OV_TRY(layout.insert(node, poll));
      slot = node;
    }
    values[slot] += coefficients[a];
  }
  const uint32_t last = OV_TRY(layout.reversed(poll));
  Map out;
  out.rehash(layout.count);
  // The list meets the positions in no order: the ones a few nodes ahead are fetched early.
  constexpr int kAhead = 8;
  uint32_t ahead = last;
  for (int k = 0; k < kAhead && ahead != kEnd; ++k) ahead = layout.next[ahead];
  for (uint32_t p = last; p != kEnd; p = layout.next[p]) {
    OV_TRY(poll.step());
    if (ahead != kEnd) {
      __builtin_prefetch(names[ahead].data());
      __builtin_prefetch(&values[ahead]);
      ahead = layout.next[ahead];
    }
    out.emplace(std::string(names[p]), values[p]);
  }
  if (out.bucket_count() != layout.count) [[unlikely]]
    return one_at_a_time();
  entries.swap(out);
  return {};
#else
  return one_at_a_time();
#endif
}

Result<bool> HigherOrder::equal(const HigherOrder& other, InterruptPoll& poll) const {
  for (const auto& [key, value] : entries) {
    OV_TRY(poll.step());
    if (value != other.get_by_key(key)) return false;
  }
  for (const auto& [key, value] : other.entries) {
    OV_TRY(poll.step());
    if (get_by_key(key) != value) return false;
  }
  return true;
}

Result<bool> HigherOrder::equal(const HigherOrder& other) const {
  InterruptPoll poll;
  return equal(other, poll);
}

}  // namespace ov
