// The LP translator's entry points: a model from a str or a file, and back to a file.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/model/model.hpp"

namespace ov {

/// The model of a str argument: when the file system reports an entry under that name, the
/// file's content (a non-regular entry fails with `Compression`), otherwise the str itself is
/// the LP text. A str with a NUL character is always text. Errors as `read_model_str_file`,
/// then as `read_lp`.
[[nodiscard]] Result<Model> read_lp_str(std::string_view str);

/// The model of the LP file at `path`; reading fails with `Compression`, then as `read_lp`.
[[nodiscard]] Result<Model> read_lp_file(const std::filesystem::path& path);

/// Writes the LP text of `model` to `path`; the text is complete before the file is touched,
/// and the file is replaced whole or not at all. Fails as `write_lp`, or with `Translation`
/// and the operating system's text.
[[nodiscard]] Status write_lp_file(const Model& model, const std::filesystem::path& path);

}  // namespace ov
