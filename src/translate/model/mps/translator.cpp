// The MPS translator's entry points over text and files.
#include "translate/model/mps/translator.hpp"

#include "translate/model/model_file.hpp"
#include "translate/model/mps/back_translate.hpp"
#include "translate/model/mps/reader.hpp"

namespace ov {

Result<Model> read_mps_str(std::string_view str) {
  // read_model_str_file gives the file's content when str names a file system entry, or nothing,
  // in which case str itself is parsed as the MPS text.
  const std::optional<std::string> file = OV_TRY(read_model_str_file(str));
  return read_mps(file ? std::string_view(*file) : str);
}

Result<Model> read_mps_file(const std::filesystem::path& path) {
  const std::string text = OV_TRY(read_model_file(path));
  return read_mps(text);
}

Status write_mps_file(const Model& model, const std::filesystem::path& path) {
  // The whole text is built before the file is opened, so a failing write_mps leaves the file at
  // path untouched.
  const std::string text = OV_TRY(write_mps(model));
  return write_model_file(path, text);
}

}  // namespace ov
