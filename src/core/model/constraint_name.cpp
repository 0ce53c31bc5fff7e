// Constraint name rules.
#include "core/model/constraint_name.hpp"

#include <string>

#include "core/utils/text_quote.hpp"
#include "core/utils/unicode.hpp"

namespace ov {

Status validate_constraint_name(std::optional<std::string_view> name) {
  if (!name) return {};
  const std::string_view text = *name;
  if (text.empty()) {
    return fail(Error::constraint_name_invalid("constraint names cannot be empty strings"));
  }
  // A non-empty result is the refused first character, and only then is it quoted; digits, '_' and
  // other ASCII non-letters end here.
  if (const std::string_view first = refused_first_character(text); !first.empty()) {
    std::string message = "constraint names must start with an alphabetical character, is ";
    message += quoted(first);
    return fail(Error::constraint_name_invalid(std::move(message)));
  }
  const std::string lower = to_lower(text);
  // Compared lower-cased, so "Infinity" becomes "infinity" and is refused, as is "NaNx"; the
  // message quotes the whole name.
  if (lower.starts_with("inf") || lower.starts_with("nan")) {
    std::string message = "constraint names cannot start with one of 'inf, nan', is ";
    message += quoted(text);
    return fail(Error::constraint_name_invalid(std::move(message)));
  }
  return {};
}

std::string_view refused_first_character(std::string_view name) {
  if (name.empty()) return {};
  size_t length = 0;
  const char32_t first = decode_utf8(name, length);
  const bool ascii_letter = (first >= U'a' && first <= U'z') || (first >= U'A' && first <= U'Z');
  // Below 0x80 only ASCII letters pass; from 0x80 up, Unicode Alphabetic decides.
  if (ascii_letter || (first >= 0x80 && is_alphabetic(first))) return {};
  // `length` is the byte count of the decoded character, so a multibyte character is quoted whole.
  return name.substr(0, length);
}

}  // namespace ov
