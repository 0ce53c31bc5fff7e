// The LP translator's entry points over text and files.
#include "translate/model/lp/translator.hpp"

#include "translate/model/lp/back_translate.hpp"
#include "translate/model/lp/reader.hpp"
#include "translate/model/model_file.hpp"

namespace ov {

Result<Model> read_lp_str(std::string_view str) {
  // An existing entry's content is read here, and a failure reading it is returned rather than
  // falling back to treating the name as text.
  const std::optional<std::string> file = OV_TRY(read_model_str_file(str));
  if (file) return read_lp(*file);
  return read_lp(str, str);
}

Result<Model> read_lp_file(const std::filesystem::path& path) {
  const std::string text = OV_TRY(read_model_file(path));
  return read_lp(text);
}

Status write_lp_file(const Model& model, const std::filesystem::path& path) {
  // A failing write_lp returns before write_model_file runs, so the target path is never opened.
  const std::string text = OV_TRY(write_lp(model));
  return write_model_file(path, text);
}

}  // namespace ov
