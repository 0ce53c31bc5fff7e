// Environment creation, copy, lookups and content equality.
#include "core/environment/environment.hpp"

#include <algorithm>
#include <charconv>

#include "core/environment/var_ref.hpp"
#include "base/panic.hpp"

namespace ov {

std::string uuid_decimal_text(Uuid id) {
  char digits[40];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(id % 10));
    id /= 10;
  } while (id != 0);
  std::string out;
  out.reserve(n);
  while (n > 0) out.push_back(digits[--n]);
  return out;
}

namespace {

std::string decimal(uint32_t value) {
  char buf[16];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  return std::string(buf, end);
}

}  // namespace

EnvHandle Environment::create() { return EnvHandle::make(new_uuid_v4()); }

EnvHandle Environment::deep_copy(const EnvHandle& env) {
  const Uuid id = new_uuid_v4();
  auto source = env.read();
  EnvHandle copy = EnvHandle::make(*source);
  copy.write()->id_ = id;
  return copy;
}

Uuid Environment::id_of(const EnvHandle& env) { return env.read()->id_; }

size_t Environment::len(const EnvHandle& env) { return env.read()->variables_.size(); }

std::vector<VarRef> Environment::variables(const EnvHandle& env) {
  std::vector<VarRef> out;
  auto guard = env.read();
  out.reserve(guard->variables_.size());
  for (const auto& [idx, variable] : guard->variables_) out.emplace_back(env, idx);
  return out;
}

Result<VarRef> Environment::get(const EnvHandle& env, std::string_view name) {
  const uint32_t idx = OV_TRY(env.read()->index_of(name));
  return VarRef(env, idx);
}

Result<Vtype> Environment::vtype_of(const EnvHandle& env, std::string_view name) {
  auto guard = env.read();
  const uint32_t idx = OV_TRY(guard->index_of(name));
  return OV_TRY(guard->variable(idx))->vtype;
}

bool Environment::equal_contents(const EnvHandle& a, const EnvHandle& b) {
  // Snapshot a's records first so that only one lock is held at a time.
  std::vector<std::pair<std::string, std::pair<Vtype, Bounds>>> records;
  {
    auto guard = a.read();
    records.reserve(guard->variables_.size());
    for (const auto& [idx, v] : guard->variables_) records.push_back({v.name, {v.vtype, v.bounds}});
  }
  auto guard = b.read();
  if (guard->variables_.size() != records.size()) return false;
  for (const auto& [name, rest] : records) {
    const auto it = guard->names_.find(name);
    if (it == guard->names_.end()) return false;
    const Variable* other = guard->find(it->second);
    if (other == nullptr || other->vtype != rest.first || !(other->bounds == rest.second)) return false;
  }
  return true;
}

const Variable* Environment::find(uint32_t idx) const noexcept {
  const auto it = variables_.find(idx);
  return it == variables_.end() ? nullptr : &it->second;
}

Result<uint32_t> Environment::index_of(std::string_view name) const {
  const auto it = names_.find(name);
  if (it == names_.end()) return fail(Error::variable_not_existing(std::string(name)));
  return it->second;
}

Result<const Variable*> Environment::variable(uint32_t idx) const {
  const Variable* v = find(idx);
  if (v == nullptr) return fail(Error::variable_not_existing(decimal(idx)));
  return v;
}

Result<Variable*> Environment::variable_mut(uint32_t idx) {
  auto it = variables_.find(idx);
  if (it == variables_.end()) return fail(Error::variable_not_existing(decimal(idx)));
  return &it.value();
}

Status Environment::find_name(std::string_view name) const {
  if (names_.find(name) != names_.end()) return fail(Error::variable_exists(std::string(name)));
  return {};
}

void Environment::sort_names_by_index(std::vector<std::string>& names) const {
  std::vector<std::pair<uint32_t, std::string>> keyed;
  keyed.reserve(names.size());
  for (auto& name : names) {
    const auto it = names_.find(name);
    OV_CHECK(it != names_.end(), "variable name '" + name + "' is not registered");
    keyed.emplace_back(it->second, std::move(name));
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < keyed.size(); ++i) names[i] = std::move(keyed[i].second);
}

void Environment::reserve(size_t count) {
  variables_.reserve(count);
  names_.reserve(count);
}

void Environment::insert_variable(uint32_t idx, Variable variable) {
  variables_.insert_or_assign(idx, std::move(variable));
}

void Environment::insert_name(std::string name, uint32_t idx) {
  names_.insert_or_assign(std::move(name), idx);
}

void Environment::insert_names(std::span<const std::pair<std::string_view, uint32_t>> entries) {
  names_.reserve(names_.size() + entries.size());
  // In input order every insert probes a random bucket and node. Sorted (stably, so repeats
  // keep their order) by bucket, the probes walk the bucket array and the newest nodes; the
  // names are first copied back to back so that reading them in that order stays cheap too.
  // The bucket formula is libstdc++'s (hash modulo count); only the speed depends on it.
  struct Slot {
    size_t bucket, offset;
    uint32_t length, idx;
  };
  const size_t buckets = names_.bucket_count();
  std::string text;
  std::vector<Slot> slots;
  slots.reserve(entries.size());
  std::vector<uint32_t> start(buckets + 1, 0);
  for (const auto& [name, idx] : entries) {
    const size_t bucket = names_.hash_function()(name) % buckets;
    slots.push_back({bucket, text.size(), static_cast<uint32_t>(name.size()), idx});
    text.append(name);
    ++start[bucket + 1];
  }
  for (size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
  std::vector<Slot> sorted(slots.size());
  for (const Slot& slot : slots) sorted[start[slot.bucket]++] = slot;
  for (const Slot& slot : sorted)
    names_.insert_or_assign(std::string(text, slot.offset, slot.length), slot.idx);
}

void Environment::remove_variable(uint32_t idx) {
  const auto it = variables_.find(idx);
  if (it == variables_.end()) return;
  names_.erase(it->second.name);
  variables_.erase(it);
}

void Environment::remove_variables(std::span<const uint32_t> indices) {
  if (indices.empty()) return;
  std::vector<bool> removed(next_idx_, false);
  size_t count = 0;
  for (const uint32_t idx : indices) {
    if (idx < removed.size() && !removed[idx] && variables_.find(idx) != variables_.end()) {
      removed[idx] = true;
      ++count;
    }
  }
  if (count == 0) return;
  VariableMap kept;
  kept.reserve(variables_.size() - count);
  for (auto it = variables_.begin(); it != variables_.end(); ++it) {
    if (removed[it->first]) {
      names_.erase(it->second.name);
    } else {
      kept.insert({it->first, std::move(it.value())});
    }
  }
  variables_ = std::move(kept);
}

bool operator==(const Environment& a, const Environment& b) {
  if (a.id_ != b.id_ || a.next_idx_ != b.next_idx_ || a.names_ != b.names_) return false;
  if (a.variables_.size() != b.variables_.size()) return false;
  return std::equal(a.variables_.begin(), a.variables_.end(), b.variables_.begin(),
                    [](const auto& x, const auto& y) { return x.first == y.first && x.second == y.second; });
}

}  // namespace ov
