// The writers' refusal of a number that their format's reader would not read back.
#include "translate/model/unwritable_number.hpp"

#include <string>

#include "base/number_text.hpp"

namespace ov {

[[gnu::cold, gnu::noinline]] Error unwritable_number(std::string_view format, double value,
                                                     std::optional<std::string_view> constraint) {
  std::string message(format);
  message += " files cannot carry the number ";
  // The exponent form keeps a huge coefficient readable ("1e308").
  append_debug_number_text(message, value);
  if (constraint) {
    message += " in constraint '";
    message += *constraint;
    message += "'";
  } else {
    message += " in the objective";
  }
  return Error::translation(std::move(message));
}

}  // namespace ov
