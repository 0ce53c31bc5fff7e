// Variable name rules and the adding routine with its plain and fallback forms.
#include <algorithm>
#include <charconv>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/interrupt.hpp"
#include "base/panic.hpp"
#include "core/environment/environment.hpp"
#include "core/environment/var_ref.hpp"
#include "core/utils/sqids.hpp"
#include "core/utils/text_quote.hpp"
#include "core/utils/unicode.hpp"

namespace ov {
namespace {

constexpr std::string_view kFirstCharacterReason = "must start with an alphabetic character.";

const std::string& invalid_name_message() {
  static const std::string message = [] {
    constexpr std::string_view kAllowed[] = {"_", ".",  ",",      ";",      "(", ")", "{",
                                             "}", "\"", "\u2018", "\u2019", "'", "@", "#",
                                             "!", "$",  "%",      "&",      "?"};
    std::string text = "must only contain alphanumeric characters or one of:\n  ";
    for (size_t i = 0; i < std::size(kAllowed); ++i) {
      if (i != 0) text += ", ";
      text += '\'';
      text += kAllowed[i];
      text += '\'';
    }
    return text;
  }();
  return message;
}

bool is_ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_allowed_ascii(unsigned char c) {
  if (is_ascii_letter(c) || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '_':
    case '.':
    case ',':
    case ';':
    case '(':
    case ')':
    case '{':
    case '}':
    case '"':
    case '\'':
    case '@':
    case '#':
    case '!':
    case '$':
    case '%':
    case '&':
    case '?':
      return true;
    default:
      return false;
  }
}

// The byte length of the allowed character that starts at `name[i]`, or 0 when the name rules
// refuse it. The only non-ASCII characters allowed are U+2018 and U+2019 (E2 80 98 and E2 80 99
// in UTF-8).
size_t allowed_character_length(std::string_view name, size_t i) noexcept {
  const auto c = static_cast<unsigned char>(name[i]);
  if (c < 0x80) return is_allowed_ascii(c) ? 1 : 0;
  if (c == 0xE2 && i + 2 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0x80) {
    const auto last = static_cast<unsigned char>(name[i + 2]);
    if (last == 0x98 || last == 0x99) return 3;
  }
  return 0;
}

// The position of the first character the character rule refuses, or `npos`.
size_t first_refused_character(std::string_view name) noexcept {
  for (size_t i = 0; i < name.size();) {
    const size_t length = allowed_character_length(name, i);
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

// The refusal quotes the name as every refusal does: a character that does not show stands as
// its code, so that a name that looks valid says why it is not.
[[gnu::cold, gnu::noinline]] Error invalid_name(std::string_view name, std::string reason) {
  return Error::variable_name_invalid(quoted(name), std::move(reason));
}

// One pass over the characters, stopping at the first refused one.
Status check_name(std::string_view name) {
  if (name.empty() || !is_ascii_letter(static_cast<unsigned char>(name[0]))) {
    return fail(invalid_name(name, std::string(kFirstCharacterReason)));
  }
  if (first_refused_character(name) != std::string_view::npos) {
    return fail(invalid_name(name, invalid_name_message()));
  }
  return {};
}

}  // namespace

std::string replace_refused_name_characters(std::string name) {
  size_t i = first_refused_character(name);
  if (i == std::string_view::npos) return name;
  std::string replaced(name, 0, i);
  replaced.reserve(name.size());
  while (i < name.size()) {
    if (const size_t length = allowed_character_length(name, i); length != 0) {
      replaced.append(name, i, length);
      i += length;
      continue;
    }
    // A whole character, or one byte of a broken sequence.
    size_t length = 1;
    (void)decode_utf8(std::string_view(name).substr(i), length);
    replaced += '_';
    i += length;
  }
  return replaced;
}

Result<uint32_t> Environment::add_variable_unlocked(std::string_view name, Vtype vtype,
                                                    const std::optional<LazyBounds>& bounds) {
  // A twinless InvertedBinary variable could never be evaluated; twins come from `invert`.
  if (vtype == Vtype::InvertedBinary) return fail(Error::inverted_binary_not_addable());
  OV_TRY(check_name(name));
  const std::optional<VariableTable::NameSlot> slot = variables_.free_name_slot(name);
  if (!slot) return fail(Error::variable_exists(std::string(name)));
  const Bounds checked = OV_TRY(Bounds::for_vtype(bounds, vtype));
  const uint32_t idx = next_idx_;
  variables_.insert_new(idx, Variable{checked, std::string(name), std::nullopt, vtype}, *slot);
  ++next_idx_;
  publish_prefix();
  return idx;
}

Result<VarRef> Environment::add_variable(const EnvHandle& env, std::string_view name, Vtype vtype,
                                         const std::optional<LazyBounds>& bounds) {
  const uint32_t idx = OV_TRY(env.write()->add_variable_unlocked(name, vtype, bounds));
  return VarRef(env, idx);
}

Result<uint32_t> Environment::add_variable_with_fallback_unlocked(
    std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds) {
  auto first = add_variable_unlocked(name, vtype, bounds);
  if (first) return *first;
  // Only a taken name is retried (an InvertedBinary type is refused before the name is read).
  if (first.error().kind() != ErrorKind::VariableExists) return fail(std::move(first).error());
  const std::optional<uint32_t> holder = variables_.index_of(name);
  OV_CHECK(holder.has_value(), "taken variable name has no index");
  std::string fallback(name);
  fallback += '_';
  fallback += sqids_encode(static_cast<uint64_t>(*holder));
  return add_variable_unlocked(fallback, vtype, bounds);
}

Result<VarRef> Environment::add_variable_with_fallback(const EnvHandle& env, std::string_view name,
                                                       Vtype vtype,
                                                       const std::optional<LazyBounds>& bounds) {
  const uint32_t idx =
      OV_TRY(env.write()->add_variable_with_fallback_unlocked(name, vtype, bounds));
  return VarRef(env, idx);
}

Result<std::vector<uint32_t>> Environment::add_variables(const EnvHandle& env,
                                                         std::string_view prefix,
                                                         std::span<const uint64_t> shape,
                                                         std::string_view delimiter, Vtype vtype,
                                                         const std::optional<LazyBounds>& bounds,
                                                         bool with_fallback) {
  // Refused even for an empty shape, as the single adds refuse it.
  if (vtype == Vtype::InvertedBinary) return fail(Error::inverted_binary_not_addable());
  uint64_t count = 1;
  for (const uint64_t axis : shape)
    count = axis == 0 || count == 0 ? 0 : (axis > UINT64_MAX / count ? UINT64_MAX : count * axis);
  std::vector<uint32_t> added;
  // The count comes from the caller: reserve no more than a bounded amount up front.
  added.reserve(static_cast<size_t>(std::min<uint64_t>(count, uint64_t{1} << 20)));
  auto guard = env.write();
  InterruptPoll poll;
  // Room in the name index first, between polls: growing it on the way would rehash every name
  // already there with no poll (a bounded amount, as above).
  OV_TRY(guard->variables_.reserve(
      guard->variables_.size() + static_cast<size_t>(std::min<uint64_t>(count, uint64_t{1} << 24)),
      poll));
  const uint32_t next_before = guard->next_idx_;
  // The batch's variables hold the indices from `next_before` on (a fallback name takes the
  // next index too): the newest records, which go without allocating.
  const auto take_back = [&]() noexcept {
    guard->remove_newest(next_before);
    guard->set_next_idx(next_before);
  };
  std::vector<uint64_t> index(shape.size(), 0);
  std::string name;
  // A failed allocation takes the batch back too, so the memory it held is free again.
  try {
    for (uint64_t n = 0; n < count; ++n) {
      if (Status go = poll.step(); !go) {
        take_back();
        return fail(std::move(go).error());
      }
      name.assign(prefix);
      char digits[24];
      for (size_t axis = 0; axis < index.size(); ++axis) {
        if (axis > 0) name += delimiter;
        name.append(digits, std::to_chars(digits, digits + sizeof digits, index[axis]).ptr);
      }
      added.push_back(OV_TRY(with_fallback
                                 ? guard->add_variable_with_fallback_unlocked(name, vtype, bounds)
                                 : guard->add_variable_unlocked(name, vtype, bounds)));
      for (size_t axis = index.size(); axis-- > 0;) {
        if (++index[axis] < shape[axis]) break;
        index[axis] = 0;
      }
    }
  } catch (const std::bad_alloc&) {
    take_back();
    throw;
  } catch (const std::length_error&) {
    take_back();
    throw;
  }
  return added;
}

}  // namespace ov
