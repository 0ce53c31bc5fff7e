// Variable name rules and the adding routine with its plain and fallback forms.
#include <string>

#include "core/environment/environment.hpp"
#include "core/environment/var_ref.hpp"
#include "base/panic.hpp"
#include "core/utils/sqids.hpp"

namespace ov {
namespace {

constexpr std::string_view kFirstCharacterReason = "must start with an alphabetic character.";

const std::string& invalid_name_message() {
  static const std::string message = [] {
    constexpr std::string_view kAllowed[] = {"_", ".", ",", ";", "(", ")", "{", "}", "\"", "\u2018",
                                             "\u2019", "'", "@", "#", "!", "$", "%", "&", "?"};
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
    case '_': case '.': case ',': case ';': case '(': case ')': case '{': case '}': case '"':
    case '\'': case '@': case '#': case '!': case '$': case '%': case '&': case '?':
      return true;
    default:
      return false;
  }
}

// One pass over the characters, stopping at the first refused one. The only non-ASCII characters
// allowed are U+2018 and U+2019 (E2 80 98 and E2 80 99 in UTF-8).
Status check_name(std::string_view name) {
  if (name.empty() || !is_ascii_letter(static_cast<unsigned char>(name[0]))) {
    return fail(Error::variable_name_invalid(std::string(name), std::string(kFirstCharacterReason)));
  }
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      if (!is_allowed_ascii(c)) {
        return fail(Error::variable_name_invalid(std::string(name), invalid_name_message()));
      }
      ++i;
      continue;
    }
    if (c == 0xE2 && i + 2 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0x80) {
      const auto last = static_cast<unsigned char>(name[i + 2]);
      if (last == 0x98 || last == 0x99) {
        i += 3;
        continue;
      }
    }
    return fail(Error::variable_name_invalid(std::string(name), invalid_name_message()));
  }
  return {};
}

}  // namespace

Result<uint32_t> Environment::add_variable_unlocked(std::string_view name, Vtype vtype,
                                                    const std::optional<LazyBounds>& bounds) {
  // A twinless InvertedBinary variable could never be evaluated; twins come from `invert`.
  if (vtype == Vtype::InvertedBinary) return fail(Error::inverted_binary_not_addable());
  OV_TRY(check_name(name));
  OV_TRY(find_name(name));
  const Bounds checked = OV_TRY(Bounds::for_vtype(bounds, vtype));
  const uint32_t idx = next_idx_;
  variables_.insert({idx, Variable{checked, std::string(name), std::nullopt, vtype}});
  try {
    names_.emplace(std::string(name), idx);
  } catch (...) {
    variables_.erase(idx);  // the last entry: nothing moves
    throw;
  }
  ++next_idx_;
  return idx;
}

Result<VarRef> Environment::add_variable(const EnvHandle& env, std::string_view name, Vtype vtype,
                                         const std::optional<LazyBounds>& bounds) {
  const uint32_t idx = OV_TRY(env.write()->add_variable_unlocked(name, vtype, bounds));
  return VarRef(env, idx);
}

Result<VarRef> Environment::add_variable_with_fallback(const EnvHandle& env, std::string_view name,
                                                       Vtype vtype,
                                                       const std::optional<LazyBounds>& bounds) {
  auto guard = env.write();
  auto first = guard->add_variable_unlocked(name, vtype, bounds);
  // Refused before the name is looked at, so no fallback name is tried.
  if (first) return VarRef(env, *first);
  if (first.error().kind() != ErrorKind::VariableExists) return fail(std::move(first).error());
  const auto holder = guard->names_.find(name);
  OV_CHECK(holder != guard->names_.end(), "taken variable name has no index");
  std::string fallback(name);
  fallback += '_';
  fallback += sqids_encode(static_cast<uint64_t>(holder->second));
  const uint32_t idx = OV_TRY(guard->add_variable_unlocked(fallback, vtype, bounds));
  return VarRef(env, idx);
}

}  // namespace ov
