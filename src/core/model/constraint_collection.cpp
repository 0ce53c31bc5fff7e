// Adding, bulk adding, removing and the Debug text of constraint collections.
#include "core/model/constraint_collection.hpp"

#include <algorithm>

#include "base/interrupt.hpp"
#include "core/expression/debug_writer.hpp"
#include "core/model/constraint_name.hpp"
#include "core/utils/hole_map_impl.hpp"

namespace ov {

// Explicit instantiation matching the `extern template` declaration in the header, so the map's
// code is compiled once here.
template class HoleMap<Constraint, std::deque<std::pair<std::string, Constraint>>>;

namespace {

// Counting up from the size, so a name freed by a removal cannot make the next automatic name
// collide with a stored one; from `next` when that lies above it (see `add`).
std::string free_auto_name(const ConstraintCollection& cc, uint64_t& next) {
  // With size 5 and "c5" stored, starting from next 0 tries "c5" (taken), then "c6" (free),
  // returns "c6" and sets next to 7.
  for (uint64_t n = std::max<uint64_t>(cc.size(), next);; ++n) {
    std::string name = "c" + std::to_string(n);
    if (!cc.data.contains(name)) {
      next = n + 1;
      return name;
    }
  }
}

}  // namespace

Result<std::string> ConstraintCollection::add(Constraint constraint,
                                              std::optional<std::string> name) {
  // A fresh zero for each single call makes every automatic search start from the current size.
  uint64_t from_size = 0;
  return add(std::move(constraint), std::move(name), from_size);
}

Result<std::string> ConstraintCollection::add(Constraint constraint,
                                              std::optional<std::string> name,
                                              uint64_t& next_auto) {
  std::string key;
  // The key is the explicit name if given, else a new automatic name, else the constraint's own
  // chosen name.
  if (name) {
    key = std::move(*name);
  } else if (constraint.auto_name) {
    key = free_auto_name(*this, next_auto);
  } else {
    key = constraint.name;
  }
  // A taken name is reported before the name rules are checked, and both checks come before any
  // change.
  if (data.contains(key)) return fail(Error::duplicate_constraint_name(std::move(key)));
  OV_TRY(validate_constraint_name(std::string_view(key)));
  // The stored copy carries its key, and clearing `auto_name` keeps a later collection from
  // renaming it.
  constraint.name = key;
  constraint.auto_name = false;
  data.insert({key, std::move(constraint)});
  return key;
}

Result<std::vector<std::string>> ConstraintCollection::from_entries(
    ConstraintCollection other, std::optional<std::string_view> prefix) {
  std::vector<std::string> names;
  names.reserve(other.size());
  data.reserve(size() + other.size());
  InterruptPoll poll;
  // Taken after the reserve, so `take_back` drops only the entries this loop adds.
  const size_t mark = data.mark();
  for (auto it = other.data.begin(); it != other.data.end(); ++it) {
    if (Status go = poll.step(); !go) {
      // Interrupted: the entries this call added go again.
      data.take_back(mark);
      return fail(std::move(go).error());
    }
    // The prefix is joined to the key with no separator. Since a key is always passed, `add` never
    // makes an automatic name here.
    std::string key = prefix ? std::string(*prefix) + it->first : it->first;
    names.push_back(OV_TRY(add(std::move(it.value()), std::move(key))));
  }
  return names;
}

Status ConstraintCollection::remove(std::string_view name) {
  auto it = data.find(name);
  if (it == data.end()) return fail(Error::no_constraint_for_key(std::string(name)));
  data.erase(it);
  return {};
}

void ConstraintCollection::fmt_debug(DebugWriter& w) const {
  w.map([&] {
    // Entries are written in the map's order, one map entry per stored constraint.
    for (const auto& [key, constraint] : data) {
      w.entry(key, [&] { constraint.fmt_debug(w); });
    }
  });
}

std::string ConstraintCollection::fmt_debug(bool pretty) const {
  std::string out;
  DebugWriter writer(out, pretty);
  fmt_debug(writer);
  return out;
}

}  // namespace ov
