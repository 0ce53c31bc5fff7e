// Constraint construction and Debug text.
#include "core/model/constraint.hpp"

#include <atomic>
#include <cstdint>

#include "core/expression/debug_writer.hpp"
#include "core/model/constraint_name.hpp"

namespace ov {

namespace {
// Numbers the constraints built without a name, across the whole process; never goes back.
std::atomic<uint64_t> auto_name_counter{0};
}  // namespace

Result<Constraint> Constraint::create(Expression lhs, Comparator comparator, double rhs,
                                      std::optional<std::string> name) {
  if (name) OV_TRY(validate_constraint_name(std::string_view(*name)));
  const double offset = lhs.offset;
  // 0.0, which is o - o for every finite o. An infinite or NaN o moves whole as well: o - o
  // would leave a NaN on the left, and decoding, which moves the constant again, would turn
  // the right side into NaN. With nothing left on the left, moving again changes no bit.
  lhs.offset = 0.0;
  Constraint c{std::move(lhs), rhs - offset, comparator, {}, false};
  if (name) {
    c.name = std::move(*name);
  } else {
    const uint64_t n = auto_name_counter.fetch_add(1, std::memory_order_relaxed);
    c.name = "c" + std::to_string(n);
    c.auto_name = true;
  }
  return c;
}

void Constraint::fmt_debug(DebugWriter& w) const {
  w.record("Constraint", [&] {
    w.field("lhs", [&] { lhs.fmt_debug(w); });
    w.field("rhs", [&] { w.number(rhs); });
    w.field("comparator", [&] { w.raw(comparator_name(comparator)); });
    w.field("name", [&] { w.quoted(name); });
    w.field("auto_name", [&] { w.boolean(auto_name); });
  });
}

std::string Constraint::fmt_debug(bool pretty) const {
  std::string out;
  DebugWriter writer(out, pretty);
  fmt_debug(writer);
  return out;
}

}  // namespace ov
