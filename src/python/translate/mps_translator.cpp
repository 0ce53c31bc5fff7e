// `PyMpsTranslator`: models read from MPS text or files and written back.
#include <optional>
#include <string>
#include <utility>

#include "python/frame/class_builder.hpp"
#include "python/model/py_model.hpp"
#include "python/translate/file_args.hpp"
#include "python/translate/model_arg.hpp"
#include "python/translate/py_translators.hpp"
#include "python/utilities/long_text.hpp"
#include "translate/model/mps/back_translate.hpp"
#include "translate/model/mps/translator.hpp"

namespace ov::py {

namespace {

using MpsInput = ModelFileInput<"PyMpsTranslatorToOvInput">;

Result<PyModelPayload> to_ov(MpsInput file) {
  Model model = OV_TRY(std::visit(
      [](const auto& source) {
        if constexpr (std::is_same_v<std::decay_t<decltype(source)>, std::string_view>) {
          return read_mps_str(source);
        } else {
          return read_mps_file(source);
        }
      },
      file.source));
  return PyModel::from_model(std::move(model));
}

// The text is complete before a file is touched, and the file is replaced whole. The str is
// made once the model's lock is released.
Result<std::optional<LongText>> from_ov(ModelInPlace model, Optional<PathArg> filepath) {
  const auto locked = model.model.read();
  if (!filepath) return std::optional<LongText>(LongText{OV_TRY(write_mps(*locked))});
  OV_TRY(write_mps_file(*locked, filepath->path));
  return std::optional<LongText>();
}

}  // namespace

void PyMpsTranslator::define(ClassBuilder<PyMpsTranslator>& c) {
  c.static_method<"to_ov(file)", &to_ov>("Translate an MPS string or file into a Orvela model.");
  c.static_method<"from_ov(model, filepath=None)", &from_ov>(
      "Serialize a Orvela model back to MPS text or write it to a file.");
}

}  // namespace ov::py
