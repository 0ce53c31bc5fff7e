// How the readers' refusals quote the names they read and note what their lines hold.
#include "translate/model/text_quote.hpp"

#include <string>

#include "core/model/constraint_name.hpp"
#include "translate/model/text_scan.hpp"

namespace ov {

// Gives the note unless the refusal stands at the note's character and its words already show that
// character's code. For example, with `code_here` "{U+200B}" and words that quote "{U+200B}x", the
// note is dropped. An empty `code_here` means the refusal stands elsewhere, so the note is always
// kept.
std::string_view TextPlace::note_after(std::string_view words) const {
  if (!code_here.empty() && words.find(code_here) != std::string_view::npos) return {};
  return note;
}

std::string TextPlace::ended(std::string words) const {
  const std::string_view end = note_after(words);
  words += end;
  return words;
}

TextPlace place_in_line(std::string where, std::string_view text, std::string_view line,
                        const char* at) {
  const char* hidden = first_hidden(line);
  // A line where every character shows gives an empty note and code, so `note_after` returns
  // nothing.
  if (hidden == nullptr) return {std::move(where), {}, {}};
  const std::string_view rest = line.substr(static_cast<size_t>(hidden - line.data()));
  // `rest` starts at the hidden character, so its first character, quoted, is that character's
  // code as a refusal's quote would show it.
  std::string code = quoted(first_char(rest));
  std::string note = "; the line holds '" + code + "' at " + text_place(text, hidden);
  // The code is kept only when the refusal stands at exactly that character; otherwise
  // `note_after` never drops the note.
  if (hidden != at) code.clear();
  return {std::move(where), std::move(note), std::move(code)};
}

Error with_quoted_name(Error error, const TextPlace& place) {
  switch (error.kind()) {
    case ErrorKind::VariableNameInvalid: {
      // The message shows the quoted name before the detail.
      std::string detail = error.detail() + place.where;
      // The note is tested against the quoted name and the detail together, because both appear in
      // the message before its end.
      detail += place.note_after(error.text() + detail);
      return Error::variable_name_invalid(error.text(), std::move(detail));
    }
    case ErrorKind::ConstraintNameInvalid:
      // This text comes already quoted from the core, so only the place and the note are added.
      return Error::constraint_name_invalid(place.ended(error.text() + place.where));
    case ErrorKind::DuplicateConstraintName:
      return Error::duplicate_constraint_name(place.ended(quoted(error.text()) + place.where));
    case ErrorKind::VariableNotExisting:
      return Error::variable_not_existing(place.ended(quoted(error.text()) + place.where));
    default:
      return error;
  }
}

const char* name_error_place(const Error& error, std::string_view name) {
  // When the start rule refuses the name's first character, the refusal names that character, so
  // the place is the name's first byte.
  if (error.kind() == ErrorKind::ConstraintNameInvalid && !refused_first_character(name).empty())
    return name.data();
  return quoted_place({name}, name.data());
}

const char* quoted_place(std::initializer_list<std::string_view> quotes, const char* otherwise) {
  // The quotes are tried in the order given, and the first one holding a hidden character decides
  // the place.
  for (const std::string_view quote : quotes) {
    if (const char* hidden = first_hidden(quote)) return hidden;
  }
  return otherwise;
}

ShownAlike::ShownAlike(std::string_view name) : name_(name), shown_(shown_text(name)) {}

bool ShownAlike::operator()(std::string_view candidate) const {
  // A candidate equal to the refused name is excluded, and one with fewer bytes than the shown
  // text is refused without decoding it.
  if (candidate == name_ || candidate.size() < shown_.size()) return false;
  // For example, the refused "{U+200B}COST" shows as "COST", so the candidate "COST" matches
  // directly.
  if (candidate == shown_) return true;
  // Only a candidate that holds a character that does not show can show otherwise than it is.
  return first_hidden(candidate) != nullptr && shown_text(candidate) == shown_;
}

}  // namespace ov
