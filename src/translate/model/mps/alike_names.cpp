// Declared rows and columns that show as a refused name does, for the refusal to name.
#include "base/interrupt.hpp"
#include "translate/model/mps/reader.hpp"
#include "translate/model/text_quote.hpp"
#include "translate/model/text_scan.hpp"

namespace ov {
namespace {

// "; a {what} '{name}' is declared at {line}:{column}", placed at the name's first character
// that does not show, as every quoted code is.
[[gnu::cold, gnu::noinline]] std::string declared_at(std::string_view what, std::string_view name,
                                                     std::string_view text) {
  return "; a " + std::string(what) + " '" + quoted(name) + "' is declared at " +
         text_place(text, quoted_place({name}, name.data()));
}

}  // namespace

Result<std::string> declared_row_alike(const MpsProblem& p, std::string_view text,
                                       std::string_view row) {
  const ShownAlike alike(row);
  InterruptPoll poll;
  for (const uint32_t id : p.declared) {
    const std::string_view name = p.rows.name(id);
    OV_TRY(poll.step(1 + name.size() / 16));
    if (alike(name)) return declared_at("row", name, text);
  }
  return std::string();
}

Result<std::string> declared_column_alike(const MpsProblem& p, std::string_view text,
                                          std::string_view column) {
  const ShownAlike alike(column);
  InterruptPoll poll;
  for (uint32_t id = 0; id < p.marks.size(); ++id) {
    const std::string_view name = p.columns.name(id);
    OV_TRY(poll.step(1 + name.size() / 16));
    if ((p.marks[id] & MpsProblem::kInColumns) && alike(name))
      return declared_at("column", name, text);
  }
  return std::string();
}

}  // namespace ov
