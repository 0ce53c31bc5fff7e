// `PyLpTranslator`: models read from LP text or files and written back.
#include <optional>
#include <string>
#include <utility>

#include "python/frame/class_builder.hpp"
#include "python/model/py_model.hpp"
#include "python/translate/file_args.hpp"
#include "python/translate/model_arg.hpp"
#include "python/translate/py_translators.hpp"
#include "python/utilities/long_text.hpp"
#include "translate/model/lp/back_translate.hpp"
#include "translate/model/lp/translator.hpp"

namespace ov::py {

namespace {

using LpInput = ModelFileInput<"PyLpTranslatorToOvInput">;

Result<PyModelPayload> to_ov(LpInput file) {
  Model model = OV_TRY(std::visit(
      [](const auto& source) {
        if constexpr (std::is_same_v<std::decay_t<decltype(source)>, std::string_view>) {
          return read_lp_str(source);
        } else {
          return read_lp_file(source);
        }
      },
      file.source));
  return PyModel::from_model(std::move(model));
}

// The text is complete before a file is touched, and the file is replaced whole. The str is
// made once the model's lock is released.
Result<std::optional<LongText>> from_ov(ModelInPlace model, Optional<PathArg> filepath) {
  const auto locked = model.model.read();
  if (!filepath) return std::optional<LongText>(LongText{OV_TRY(write_lp(*locked))});
  OV_TRY(write_lp_file(*locked, filepath->path));
  return std::optional<LongText>();
}

}  // namespace

void PyLpTranslator::define(ClassBuilder<PyLpTranslator>& c) {
  c.static_method<"to_ov(file)", &to_ov>(
      "Translate an LP string or LP file into a Orvela model.\n"
      "\n"
      "String inputs are interpreted as paths first when they resolve to an\n"
      "existing file. This keeps the Python API compact but means callers should\n"
      "pass explicit file-like objects when a model string could also name a path.");
  c.static_method<"from_ov(model, filepath=None)", &from_ov>(
      "Serialize a Orvela model back to LP text or write it to a file.");
}

}  // namespace ov::py
