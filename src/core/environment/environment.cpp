// Environment creation, copy, lookups and content equality.
#include "core/environment/environment.hpp"

#include <algorithm>
#include <charconv>

#include "base/panic.hpp"
#include "core/environment/var_ref.hpp"

namespace ov {

// Takes digits off the low end into the buffer, then writes them back reversed. The do-while makes
// an id of zero come out as "0".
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

// The source stays read-locked while its whole environment is copied. The copy then gets a fresh
// id, so operator==, which compares ids, tells it from its source.
EnvHandle Environment::deep_copy(const EnvHandle& env) {
  const Uuid id = new_uuid_v4();
  auto source = env.read();
  EnvHandle copy = EnvHandle::make(*source);
  copy.write()->id_ = id;
  return copy;
}

// Copies the table step by step under the poll. It carries over next_idx_ and the prefix, so new
// indices continue from the source's. An error from the table copy returns before any handle
// exists.
Result<EnvHandle> Environment::deep_copy(const EnvHandle& env, InterruptPoll& poll) {
  const Uuid id = new_uuid_v4();
  auto source = env.read();
  Environment copy(id);
  copy.variables_ = OV_TRY(VariableTable::copy_of(source->variables_, poll));
  copy.next_idx_ = source->next_idx_;
  copy.registered_prefix_ = source->registered_prefix_;
  return EnvHandle::make(std::move(copy));
}

Uuid Environment::id_of(const EnvHandle& env) { return env.read()->id_; }

size_t Environment::len(const EnvHandle& env) { return env.read()->variables_.size(); }

// A never-polling InterruptPoll cannot stop, so the result is dereferenced unchecked.
std::vector<VarRef> Environment::variables(const EnvHandle& env) {
  InterruptPoll never = InterruptPoll::never();
  return *variables(env, never);
}

// Each VarRef pairs the handle with an index, in the table's iteration order. The read lock is
// held for the whole walk.
Result<std::vector<VarRef>> Environment::variables(const EnvHandle& env, InterruptPoll& poll) {
  std::vector<VarRef> out;
  auto guard = env.read();
  out.reserve(guard->variables_.size());
  for (const auto& [idx, variable] : guard->variables_) {
    OV_TRY(poll.step());
    out.emplace_back(env, idx);
  }
  return out;
}

// The read lock lasts only for the name lookup; the VarRef is built after it is released.
Result<VarRef> Environment::get(const EnvHandle& env, std::string_view name) {
  const uint32_t idx = OV_TRY(env.read()->index_of(name));
  return VarRef(env, idx);
}

Result<Vtype> Environment::vtype_of(const EnvHandle& env, std::string_view name) {
  auto guard = env.read();
  const uint32_t idx = OV_TRY(guard->index_of(name));
  return OV_TRY(guard->variable(idx))->vtype;
}

namespace {

// Runs no code of the caller's: `step` only counts, so it may run under the locks.
template <class Step>
Result<bool> environments_equal_in_content(const EnvHandle& a, const EnvHandle& b, Step&& step) {
  // Snapshot a's records first so that only one lock is held at a time.
  std::vector<std::pair<std::string, std::pair<Vtype, Bounds>>> records;
  {
    auto guard = a.read();
    records.reserve(guard->variable_map().size());
    for (const auto& [idx, v] : guard->variable_map()) {
      OV_TRY(step());
      records.push_back({v.name, {v.vtype, v.bounds}});
    }
  }
  auto guard = b.read();
  // A count mismatch answers false before any per-name lookup.
  if (guard->variable_map().size() != records.size()) return false;
  for (const auto& [name, rest] : records) {
    OV_TRY(step());
    const std::optional<uint32_t> idx = guard->variable_map().index_of(name);
    // Matching goes by name alone. Indices, ids and twin links are not compared, so environments
    // that added the same variables in different orders still match.
    if (!idx) return false;
    const Variable* other = guard->find(*idx);
    if (other == nullptr || other->vtype != rest.first || !(other->bounds == rest.second))
      return false;
  }
  return true;
}

}  // namespace

bool Environment::equal_contents(const EnvHandle& a, const EnvHandle& b) {
  // This step never fails, so value() always holds a bool here.
  return environments_equal_in_content(a, b, []() -> Status { return {}; }).value();
}

Result<bool> Environment::equal_contents(const EnvHandle& a, const EnvHandle& b,
                                         InterruptPoll& poll) {
  return environments_equal_in_content(a, b, [&] { return poll.step(); });
}

const Variable* Environment::find(uint32_t idx) const noexcept { return variables_.find(idx); }

Result<uint32_t> Environment::index_of(std::string_view name) const {
  const std::optional<uint32_t> idx = variables_.index_of(name);
  if (!idx) return fail(Error::variable_not_existing(std::string(name)));
  return *idx;
}

Result<const Variable*> Environment::variable(uint32_t idx) const {
  const Variable* v = find(idx);
  // An unknown index is reported in decimal, for example "7".
  if (v == nullptr) return fail(Error::variable_not_existing(decimal(idx)));
  return v;
}

Result<Variable*> Environment::variable_mut(uint32_t idx) {
  Variable* v = variables_.find(idx);
  if (v == nullptr) return fail(Error::variable_not_existing(decimal(idx)));
  return v;
}

// Succeeds only when the name is free; a taken name fails with VariableExists.
Status Environment::find_name(std::string_view name) const {
  if (variables_.contains_name(name)) return fail(Error::variable_exists(std::string(name)));
  return {};
}

// Each name is keyed by its index and stable-sorted, then moved back in place: ["b","a"] with b at
// 3 and a at 1 becomes ["a","b"]. A name that is not registered panics.
void Environment::sort_names_by_index(std::vector<std::string>& names) const {
  std::vector<std::pair<uint32_t, std::string>> keyed;
  keyed.reserve(names.size());
  for (auto& name : names) {
    const std::optional<uint32_t> idx = variables_.index_of(name);
    OV_CHECK(idx.has_value(), "variable name '" + name + "' is not registered");
    keyed.emplace_back(*idx, std::move(name));
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < keyed.size(); ++i) names[i] = std::move(keyed[i].second);
}

void Environment::reserve(size_t count) { variables_.reserve(count); }

// The prefix is published even when insert reports no insertion.
bool Environment::insert_variable(uint32_t idx, Variable&& variable) {
  const bool inserted = variables_.insert(idx, std::move(variable));
  publish_prefix();
  return inserted;
}

// Clears the twin's link only when the twin points back at idx. It must run while idx's record
// still exists, because the link is read from it.
void Environment::unlink_twin(uint32_t idx) noexcept {
  const Variable* v = variables_.find(idx);
  if (v == nullptr || v->vtype != Vtype::InvertedBinary || !v->counterpart) return;
  if (Variable* twin = variables_.find(*v->counterpart); twin && twin->counterpart == idx) {
    twin->counterpart.reset();
  }
}

// The prefix drops to 0 before the table changes, and publish_prefix runs only once the record is
// gone.
void Environment::remove_variable(uint32_t idx) {
  registered_prefix_.store(0);
  unlink_twin(idx);
  variables_.erase(idx);
  publish_prefix();
}

// Unlinks every index from first up to next_idx_, then erases them. next_idx_ itself is not
// changed here.
void Environment::remove_newest(uint32_t first) noexcept {
  registered_prefix_.store(0);
  for (uint32_t idx = first; idx < next_idx_; ++idx) unlink_twin(idx);
  variables_.erase_from(first);
  publish_prefix();
}

void Environment::remove_variables(std::span<const uint32_t> indices) {
  registered_prefix_.store(0);
  for (const uint32_t idx : indices) unlink_twin(idx);
  variables_.erase_all(indices);
  publish_prefix();
}

// The first pass only reads and polls, collecting twins to unlink. An interrupt there leaves the
// table and prefix untouched. The prefix is cleared only once erase_all is about to change the
// table.
Status Environment::remove_variables(std::span<const uint32_t> indices, InterruptPoll& poll,
                                     VariableTable::OnStop on_stop) {
  // The binary variables whose removed twins name them back lose their links in the same pass.
  std::vector<uint32_t> unlinked;
  for (const uint32_t idx : indices) {
    OV_TRY(poll.step());
    const Variable* v = variables_.find(idx);
    if (v == nullptr || v->vtype != Vtype::InvertedBinary || !v->counterpart) continue;
    if (const Variable* twin = variables_.find(*v->counterpart); twin && twin->counterpart == idx) {
      unlinked.push_back(*v->counterpart);
    }
  }
  registered_prefix_.store(0);
  const Status removed = variables_.erase_all(indices, unlinked, poll, on_stop);
  publish_prefix();
  return removed;
}

// registered_prefix_ takes no part in equality.
bool operator==(const Environment& a, const Environment& b) {
  // The name index follows from the records.
  return a.id_ == b.id_ && a.next_idx_ == b.next_idx_ && a.variables_ == b.variables_;
}

// A mismatched id or next_idx_ answers false before any polling. Otherwise the records are
// compared under the poll.
Result<bool> Environment::equal(const Environment& a, const Environment& b, InterruptPoll& poll) {
  if (a.id_ != b.id_ || a.next_idx_ != b.next_idx_) return false;
  return VariableTable::equal(a.variables_, b.variables_, poll);
}

}  // namespace ov
