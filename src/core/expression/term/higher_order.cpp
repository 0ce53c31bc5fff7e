// Higher-order keys and the higher-order store.
#include "core/expression/term/higher_order.hpp"

#include <algorithm>
#include <charconv>

#include "base/panic.hpp"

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
