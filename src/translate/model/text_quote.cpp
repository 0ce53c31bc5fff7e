// How the readers' refusals quote the names they read and note what their lines hold.
#include "translate/model/text_quote.hpp"

#include <string>

#include "translate/model/text_scan.hpp"

namespace ov {

std::string hidden_in_line(std::string_view text, std::string_view line, const char* at) {
  const char* hidden = first_hidden(line);
  if (hidden == nullptr || hidden == at) return {};
  const std::string_view rest = line.substr(static_cast<size_t>(hidden - line.data()));
  return "; the line holds '" + quoted(first_char(rest)) + "' at " + text_place(text, hidden);
}

Error with_quoted_name(Error error, const TextPlace& place) {
  const std::string where = place.where + place.note;
  switch (error.kind()) {
    case ErrorKind::VariableNameInvalid:
      return Error::variable_name_invalid(error.text(), error.detail() + where);
    case ErrorKind::ConstraintNameInvalid:
      return Error::constraint_name_invalid(error.text() + where);
    case ErrorKind::DuplicateConstraintName:
      return Error::duplicate_constraint_name(quoted(error.text()) + where);
    case ErrorKind::VariableNotExisting:
      return Error::variable_not_existing(quoted(error.text()) + where);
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
