// How the readers' refusals quote the names they read.
#include "translate/model/text_quote.hpp"

#include <string>

namespace ov {

Error with_quoted_name(Error error, std::string_view where) {
  switch (error.kind()) {
    case ErrorKind::VariableNameInvalid:
      return Error::variable_name_invalid(error.text(), error.detail() + std::string(where));
    case ErrorKind::ConstraintNameInvalid:
      return Error::constraint_name_invalid(error.text() + std::string(where));
    case ErrorKind::DuplicateConstraintName:
      return Error::duplicate_constraint_name(quoted(error.text()) + std::string(where));
    case ErrorKind::VariableNotExisting:
      return Error::variable_not_existing(quoted(error.text()) + std::string(where));
    default:
      return error;
  }
}

const char* quoted_place(std::initializer_list<std::string_view> quotes, const char* otherwise) {
  for (const std::string_view quote : quotes) {
    if (const char* hidden = first_hidden(quote)) return hidden;
  }
  return otherwise;
}

ShownAlike::ShownAlike(std::string_view name) : name_(name), shown_(shown_text(name)) {}

bool ShownAlike::operator()(std::string_view candidate) const {
  if (candidate == name_ || candidate.size() < shown_.size()) return false;
  if (candidate == shown_) return true;
  // Only a candidate that holds a character that does not show can show otherwise than it is.
  return first_hidden(candidate) != nullptr && shown_text(candidate) == shown_;
}

}  // namespace ov
